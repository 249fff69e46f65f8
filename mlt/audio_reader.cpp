#include "audio_reader.h"

#include <algorithm>
#include <cstring>

namespace norvmlt {

namespace {

// Samples dropped at a time where a file without video reads up to a sample.
constexpr int kDropChunk = 65536;

}  // namespace

AudioReader::AudioReader(File file, bool seekable) : file_(std::move(file)), seekable_(seekable) {}

bool AudioReader::SelectTrack(int32_t track, int* rate, int* channels) {
  std::lock_guard<std::mutex> lock(mutex_);
  file_->put_audioTrackNumber(track);
  track_ = track;
  rate_ = 0;
  channels_ = 0;
  platform::ComPtr<platform::IUnknown> object;
  platform::ComPtr<host::AudioFormatInfo> format;
  platform::WAVEFORMATEX w{};
  if (track >= 0 && platform::SUCCEEDED(file_->get_audioFormat(object.Put())) && object &&
      platform::SUCCEEDED(object->QueryInterface(host::IID_AudioFormatInfo, format.PutVoid())) && format &&
      platform::SUCCEEDED(format->GetWaveFormat(&w))) {
    rate_ = static_cast<int>(w.nSamplesPerSec);
    channels_ = static_cast<int>(w.nChannels);
  }
  // put_audioTrackNumber puts the audio at the video's time: the next read
  // seeks.
  next_ = -1;
  *rate = rate_;
  *channels = channels_;
  return rate_ > 0 && channels_ > 0;
}

int AudioReader::ReadInto(int16_t* out, int count) {
  int done = 0;
  while (done < count) {
    platform::ComPtr<platform::IUnknown> buffer;
    ++counts_.reads;
    if (platform::FAILED(file_->ReadAudioSamples(count - done, buffer.Put())) || !buffer) break;
    platform::ComPtr<host::PcmSampleInfo> pcm;
    const uint8_t* data = nullptr;
    int32_t bytes = 0;
    platform::WAVEFORMATEX w{};
    if (platform::FAILED(buffer->QueryInterface(host::IID_PcmSampleInfo, pcm.PutVoid())) || !pcm ||
        platform::FAILED(pcm->GetWaveFormat(&w)) || platform::FAILED(pcm->GetData(&data, &bytes)) ||
        w.nChannels != channels_ || w.wBitsPerSample != 16) {
      break;
    }
    const int frameBytes = 2 * channels_;
    const int got = std::min(bytes / frameBytes, count - done);
    if (got <= 0) break;
    if (out != nullptr) std::memcpy(out + static_cast<ptrdiff_t>(done) * channels_, data, got * frameBytes);
    done += got;
  }
  return done;
}

bool AudioReader::MoveTo(int64_t first) {
  ++counts_.seeks;
  if (seekable_) {
    next_ = first;
    return platform::SUCCEEDED(file_->Seek(static_cast<double>(first) * 1000.0 / rate_));
  }
  if (next_ < 0 || first < next_) {
    // Back to the track's start.
    file_->put_audioTrackNumber(track_);
    next_ = 0;
  }
  while (next_ < first) {
    const int n = static_cast<int>(std::min<int64_t>(kDropChunk, first - next_));
    const int got = ReadInto(nullptr, n);
    next_ += n;
    if (got < n) break;  // past the track's end: silence from here on
  }
  next_ = first;
  return true;
}

std::vector<int16_t> AudioReader::Read(int64_t first, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<int16_t> out(static_cast<size_t>(std::max(count, 0)) * std::max(channels_, 0), 0);
  if (rate_ <= 0 || channels_ <= 0 || count <= 0 || first < 0) return out;
  if (first != next_) MoveTo(first);
  ReadInto(out.data(), count);
  next_ = first + count;
  return out;
}

AudioReader::Counts AudioReader::counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

}  // namespace norvmlt
