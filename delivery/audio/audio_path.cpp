// The audio path's track, controls and seeks.
#include "delivery/audio/audio_path.h"

#include <algorithm>
#include <cmath>

#include "container/time_math.h"
#include "delivery/host_objects.h"

namespace component {

namespace {

// How far before the target an audio seek starts decoding.
constexpr double kAudioPreRollSeconds = 0.25;

}  // namespace

bool AudioPath::CreateControls() {
  decoder_ = CreateHostObject<host::AudioDecoder>(host::CLSID_AudioDecoder, host::IID_AudioDecoder);
  if (!decoder_) return false;
  format_ = CreateHostObject<host::AudioFormat>(host::CLSID_AudioFormat, host::IID_AudioFormat);
  return static_cast<bool>(format_);
}

void AudioPath::ReleaseControls() {
  decoder_.Reset();
  format_.Reset();
}

void AudioPath::Open() {
  active_ = false;
  trackCount_ = reader_ != nullptr ? reader_->AudioTrackCount() : 0;
  track_ = 0;
  ApplyTrack();
}

void AudioPath::ForgetTracks() {
  active_ = false;
  track_ = 0;
  trackCount_ = 0;
  channels_ = 0;
  sampleRate_ = 0;
  bitsPerSample_ = 0;
  duration_ = 0.0;
  decodedSample_ = 0;
  endSample_ = -1;
  heldCompressed_ = false;
}

void AudioPath::ForgetFormat() {
  format_->SetFormatTag(0);
  format_->SetSampleRate(0);
  format_->SetBitRate(0);
  format_->SetChannels(0);
  format_->SetBitsPerSample(0);
}

void AudioPath::ForgetHeld() {
  std::vector<uint8_t>().swap(pcmBuffer_);
  pcmCapacity_ = 0;
  pcmLength_ = 0;
  drained_ = false;
  decodeFailed_ = false;
  decodeFailure_.Reset();
}

void AudioPath::FreeBuffers() {
  ForgetHeld();
  silenceOwed_ = 0;
}

void AudioPath::Close() {
  seek_.Clear();
  FreeBuffers();
  track_ = 0;
  time_ = 0.0;
}

void AudioPath::SelectTrack(int32_t track, double at) {
  if (track < trackCount_) track_ = track;
  ApplyTrack();
  Seek(at);
}

void AudioPath::ApplyTrack() {
  if (reader_ == nullptr || !reader_->HasAudio()) return;
  const uint32_t t = static_cast<uint32_t>(track_);
  const container::AudioTrackInfo none{};
  const container::AudioTrackInfo* found = catalogue_.AudioTrack(t);
  const container::AudioTrackInfo& info = found != nullptr ? *found : none;
  // The header's count is signed 16 bits: a negative one is no count, not
  // tens of thousands of channels (each read would then ask for 128 KiB a
  // sample frame).
  channels_ = info.channels > 0 ? static_cast<uint16_t>(info.channels) : uint16_t{0};
  sampleRate_ = info.sampleRate;
  bitsPerSample_ = info.bitsPerSample == 0 ? uint16_t{16} : static_cast<uint16_t>(info.bitsPerSample);

  // As for the video format: the setters' results are not looked at.
  format_->SetFormatTag(info.formatTag);
  format_->SetSampleRate(info.sampleRate);
  format_->SetBitRate(info.bitRate);
  format_->SetChannels(info.channels);
  format_->SetBitsPerSample(bitsPerSample_);
  format_->SetModeA(1);
  format_->SetModeB(3);

  decoder_->SetOutputFormat(sampleRate_, channels_, 16, 0);
  // SelectAudioTrack's false is no failure of the caller's: an index
  // outside the tracks (a negative one, set through audioTrackNumber)
  // leaves the selection as it was, and a tag without a format block
  // selects the track and leaves the block as it was.
  if (platform::SUCCEEDED(decoder_->Restart(host::kAudioRestartMode))) reader_->SelectAudioTrack(track_);
  ForgetHeld();
  active_ = true;
  duration_ = container::UnitsToMs(info.duration);
  // The silence before a track that starts late comes first and counts on
  // the file's time line; of a track whose beginning is cut, the decoded
  // samples before its first one are dropped.
  const int64_t first = reader_->AudioFirstSample();
  decodedSample_ = first < 0 ? first : 0;
  HoldSilence(first);
  endSample_ = reader_->AudioEndSample();
}

void AudioPath::SetCompressed(platform::VARIANT_BOOL value) {
  const bool wasCompressed = Compressed();
  compressed_ = value;
  // A Vorbis, Opus, FLAC or Speex decoder cannot start on the bytes that
  // follow compressed reads: it needs the headers first. It starts again,
  // by a seek, at the time the compressed reads reached, so that PCM
  // follows at once.
  if (wasCompressed && value == platform::VARIANT_FALSE && reader_ != nullptr && reader_->AudioStartsWithHeaders()) {
    Seek(time_);
  }
}

void AudioPath::Seek(double x) {
  if (!active_) return;
  seek_.Set(x);
}

void AudioPath::Settle() {
  if (!seek_.pending) return;
  seek_.pending = false;
  double x = seek_.ms;
  if (!active_) return;
  // A decoder that cannot restart is fed from the new position all the
  // same: the seek does not fail for it.
  decoder_->Restart(host::kAudioRestartMode);
  ForgetHeld();
  silenceOwed_ = 0;
  if (reader_ == nullptr || sampleRate_ == 0) return;
  const double rate = static_cast<double>(sampleRate_);
  if (!(x > 0)) x = 0;
  // The sample the host asked for, and a start early enough before it
  // that the decoder has settled (an MP3 frame's bits may lie in the
  // frames before it, and every codec but PCM overlaps its frames).
  const int64_t target = container::TruncateToInt64(std::floor(x * rate / 1000.0 + 0.5));
  // Compressed bytes other than PCM cannot be cut at a sample: they start
  // again with the page that holds the target, at that page's own time.
  const bool whole = Compressed() && !reader_->AudioIsPcm();
  const int64_t preRoll = reader_->AudioIsPcm() || whole ? 0 : static_cast<int64_t>(rate * kAudioPreRollSeconds);
  const int64_t from = target > preRoll ? target - preRoll : 0;
  if (!reader_->SeekAudioTo(container::CountToUnits(static_cast<double>(from), rate, container::kUnitsPerMs))) {
    return;
  }
  // The first sample a decoder restarted on that page hands out.
  const int64_t first = container::TruncateToInt64(std::floor(
      static_cast<double>(reader_->GetAudioTime()) * rate / static_cast<double>(container::kUnitsPerSecond) + 0.5));
  time_ = static_cast<double>(first) * 1000.0 / rate;
  decodedSample_ = first;
  if (whole) return;
  // Decoded samples before the track's first one never come out.
  if (target > first) DropSamples(target - std::max<int64_t>(first, 0));
  // Before a track that starts late: silence up to its first sample.
  if (target < first) {
    decodedSample_ = target;
    HoldSilence(first - target);
  }
  time_ = static_cast<double>(target) * 1000.0 / rate;
}

}  // namespace component
