#include "producer.h"

#include "audio_reader.h"
#include "frame_rate.h"
#include "media_info.h"
#include "producer_properties.h"
#include "video_reader.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace norvmlt {

namespace {

constexpr const char* kPrefix = "norvogm:";

File OpenFile(const std::string& path, std::string* why) {
  File file = CreateComponent(why);
  if (!file) return file;
  platform::BStr name(platform::WideFromUtf8(path));
  const platform::HRESULT hr = file->OpenFile(name.Get());
  if (platform::FAILED(hr)) {
    *why = DescribeError(hr);
    file.Reset();
  }
  return file;
}

class Producer {
 public:
  Producer(mlt_producer parent, std::string path, MediaInfo info, File videoFile)
      : parent_(parent), path_(std::move(path)), info_(std::move(info)), fileRate_(ExactRate(info_.fps)) {
    if (videoFile) {
      video_ = std::make_unique<VideoReader>(std::move(videoFile), info_.fps, info_.videoMs, info_.width, info_.height);
    }
  }

  static int GetFrame(mlt_producer parent, mlt_frame_ptr frame, int index);
  static int GetImage(mlt_frame frame, uint8_t** buffer, mlt_image_format* format, int* width, int* height,
                      int writable);
  static int GetAudio(mlt_frame frame, void** buffer, mlt_audio_format* format, int* frequency, int* channels,
                      int* samples);
  static void Close(mlt_producer parent);

 private:
  mlt_properties Properties() const { return MLT_PRODUCER_PROPERTIES(parent_); }
  Rate ProfileRate() const {
    mlt_profile profile = mlt_service_profile(MLT_PRODUCER_SERVICE(parent_));
    return profile != nullptr ? Rate{profile->frame_rate_num, profile->frame_rate_den} : fileRate_;
  }
  // The track the properties ask for; -1 for none.
  int WantedAudioTrack() const {
    return info_.AudioTrackOfStream(mlt_properties_get_int(Properties(), "audio_index"));
  }
  int WantedTextTrack() const {
    return info_.TextTrackOfStream(mlt_properties_get_int(Properties(), "subtitle_index"));
  }
  bool VideoWanted() const { return video_ && mlt_properties_get_int(Properties(), "video_index") >= 0; }
  // The audio reader on the wanted track, opened on first use; false when
  // there is no audio to give.
  bool PrepareAudio(int track, int* rate, int* channels);
  void PrepareSubtitles(int track);
  int Image(mlt_frame frame, uint8_t** buffer, mlt_image_format* format, int* width, int* height);
  int Audio(mlt_frame frame, void** buffer, mlt_audio_format* format, int* frequency, int* channels, int* samples);

  mlt_producer parent_;
  std::string path_;
  MediaInfo info_;
  Rate fileRate_;
  std::unique_ptr<VideoReader> video_;
  int subtitleTrack_ = -1;

  std::mutex audioMutex_;
  std::unique_ptr<AudioReader> audio_;
  bool audioOpenFailed_ = false;
  int audioTrack_ = -1;
  int audioRate_ = 0;
  int audioChannels_ = 0;
};

void Producer::PrepareSubtitles(int track) {
  if (!video_ || track == subtitleTrack_) return;
  video_->SelectSubtitles(track);
  subtitleTrack_ = track;
}

bool Producer::PrepareAudio(int track, int* rate, int* channels) {
  std::lock_guard<std::mutex> lock(audioMutex_);
  if (track < 0) return false;
  if (!audio_ && !audioOpenFailed_) {
    std::string why;
    File file = OpenFile(path_, &why);
    if (!file) {
      audioOpenFailed_ = true;
      mlt_log_error(MLT_PRODUCER_SERVICE(parent_), "%s: %s\n", path_.c_str(), why.c_str());
      return false;
    }
    // This object reads audio alone: its seeks read the video's packets
    // without decoding them, and it draws no subtitles.
    file->put_CompressedVideo(platform::VARIANT_TRUE);
    file->put_dataTrackNumber(-1);
    audio_ = std::make_unique<AudioReader>(std::move(file), info_.hasVideo);
    audioTrack_ = -1;
  }
  if (!audio_) return false;
  if (track != audioTrack_) {
    audio_->SelectTrack(track, &audioRate_, &audioChannels_);
    audioTrack_ = track;
  }
  *rate = audioRate_;
  *channels = audioChannels_;
  return audioRate_ > 0 && audioChannels_ > 0;
}

int Producer::GetFrame(mlt_producer parent, mlt_frame_ptr frame, int) {
  auto* self = static_cast<Producer*>(parent->child);
  *frame = mlt_frame_init(MLT_PRODUCER_SERVICE(parent));
  if (*frame == nullptr) return 1;
  mlt_properties fp = MLT_FRAME_PROPERTIES(*frame);
  mlt_frame_set_position(*frame, mlt_producer_position(parent));
  mlt_properties_set_position(fp, "original_position", mlt_producer_frame(parent));
  SetFrameProperties(fp, self->Properties());

  if (self->VideoWanted()) {
    self->PrepareSubtitles(self->WantedTextTrack());
    mlt_frame_push_service(*frame, self);
    mlt_frame_push_get_image(*frame, GetImage);
  }
  int rate = 0, channels = 0;
  if (self->PrepareAudio(self->WantedAudioTrack(), &rate, &channels)) {
    mlt_properties_set_int(fp, "audio_frequency", rate);
    mlt_properties_set_int(fp, "audio_channels", channels);
    mlt_frame_push_audio(*frame, self);
    mlt_frame_push_audio(*frame, reinterpret_cast<void*>(GetAudio));
  }
  mlt_producer_prepare_next(parent);
  return 0;
}

int Producer::GetImage(mlt_frame frame, uint8_t** buffer, mlt_image_format* format, int* width, int* height, int) {
  auto* self = static_cast<Producer*>(mlt_frame_pop_service(frame));
  return self->Image(frame, buffer, format, width, height);
}

int Producer::Image(mlt_frame frame, uint8_t** buffer, mlt_image_format* format, int* width, int* height) {
  const mlt_position position = mlt_frame_original_position(frame);
  const int64_t slot = SlotOfPosition(position, ProfileRate(), fileRate_);
  const Picture picture = video_->PictureAt(position, slot);
  const int size = static_cast<int>(picture.bytes.size());
  auto* image = static_cast<uint8_t*>(mlt_pool_alloc(size));
  if (image == nullptr) return 1;
  std::memcpy(image, picture.bytes.data(), picture.bytes.size());
  mlt_frame_set_image(frame, image, size, mlt_pool_release);
  *buffer = image;
  *format = picture.format == PictureFormat::Yuv420p ? mlt_image_yuv420p : mlt_image_rgb;
  *width = picture.width;
  *height = picture.height;
  mlt_properties fp = MLT_FRAME_PROPERTIES(frame);
  mlt_properties_set_int(fp, "format", *format);
  mlt_properties_set_int(fp, "width", *width);
  mlt_properties_set_int(fp, "height", *height);
  return 0;
}

int Producer::GetAudio(mlt_frame frame, void** buffer, mlt_audio_format* format, int* frequency, int* channels,
                       int* samples) {
  auto* self = static_cast<Producer*>(mlt_frame_pop_audio(frame));
  return self->Audio(frame, buffer, format, frequency, channels, samples);
}

int Producer::Audio(mlt_frame frame, void** buffer, mlt_audio_format* format, int* frequency, int* channels,
                    int* samples) {
  int rate = 0, chans = 0;
  {
    std::lock_guard<std::mutex> lock(audioMutex_);
    rate = audioRate_;
    chans = audioChannels_;
  }
  if (rate <= 0 || chans <= 0 || !audio_) return 1;
  // The samples MLT gives each position at the track's own rate: the
  // resampler after us turns them into what the consumer asked for.
  const mlt_position position = mlt_frame_original_position(frame);
  const auto fps = static_cast<float>(mlt_producer_get_fps(parent_));
  const int n = mlt_audio_calculate_frame_samples(fps, rate, position);
  const int64_t first = mlt_audio_calculate_samples_to_position(fps, rate, position);
  const std::vector<int16_t> pcm = audio_->Read(first, n);

  const mlt_audio_format out =
      *format == mlt_audio_float || *format == mlt_audio_f32le ? *format : mlt_audio_s16;
  const int size = mlt_audio_format_size(out, n, chans);
  void* data = mlt_pool_alloc(size);
  if (data == nullptr) return 1;
  if (out == mlt_audio_s16) {
    std::memcpy(data, pcm.data(), pcm.size() * sizeof(int16_t));
  } else {
    auto* f = static_cast<float*>(data);
    for (int s = 0; s < n; ++s) {
      for (int c = 0; c < chans; ++c) {
        const float v = static_cast<float>(pcm[static_cast<size_t>(s) * chans + c]) / 32768.0f;
        // float is planar, f32le interleaved.
        if (out == mlt_audio_float) {
          f[static_cast<size_t>(c) * n + s] = v;
        } else {
          f[static_cast<size_t>(s) * chans + c] = v;
        }
      }
    }
  }
  mlt_frame_set_audio(frame, data, out, size, mlt_pool_release);
  *buffer = data;
  *format = out;
  *frequency = rate;
  *channels = chans;
  *samples = n;
  return 0;
}

void Producer::Close(mlt_producer parent) {
  std::unique_ptr<Producer> self(static_cast<Producer*>(parent->child));
  parent->child = nullptr;
  parent->close = nullptr;
  mlt_producer_close(parent);
  self.reset();
  std::free(parent);
}

}  // namespace

mlt_producer CreateProducer(mlt_profile profile, const char* resource) {
  if (resource == nullptr || *resource == '\0') return nullptr;
  std::string path = resource;
  if (path.rfind(kPrefix, 0) == 0) path.erase(0, std::strlen(kPrefix));

  std::string why;
  File file = OpenFile(path, &why);
  if (!file) {
    mlt_log_error(nullptr, "[producer norvogm] %s: %s\n", path.c_str(), why.c_str());
    return nullptr;
  }
  MediaInfo info = ReadMediaInfo(file.Get());
  if (!info.hasVideo && info.audio.empty()) {
    mlt_log_error(nullptr, "[producer norvogm] %s: no video or audio\n", path.c_str());
    return nullptr;
  }
  // The pictures' object draws the chosen subtitles and decodes no audio.
  file->put_audioTrackNumber(-1);
  file->put_dataTrackNumber(-1);
  if (!info.hasVideo) file.Reset();

  auto* parent = static_cast<mlt_producer>(std::calloc(1, sizeof(struct mlt_producer_s)));
  if (parent == nullptr) return nullptr;
  if (mlt_producer_init(parent, nullptr) != 0) {
    std::free(parent);
    return nullptr;
  }
  auto self = std::make_unique<Producer>(parent, path, info, std::move(file));
  mlt_properties p = MLT_PRODUCER_PROPERTIES(parent);
  mlt_properties_set(p, "resource", path.c_str());
  SetProducerProperties(p, info, profile);
  parent->child = self.release();
  parent->get_frame = Producer::GetFrame;
  parent->close = reinterpret_cast<mlt_destructor>(Producer::Close);
  parent->close_object = parent;
  return parent;
}

}  // namespace norvmlt
