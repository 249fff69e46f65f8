#include "hostmedia/audio/audio_pcm.h"

#include <climits>
#include <cstring>

namespace hostmedia::audio {

namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(Get16(p)) | (static_cast<uint32_t>(Get16(p + 2)) << 16);
}
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

// KSDATAFORMAT_SUBTYPE_PCM as laid out in memory.
constexpr uint8_t kSubtypePcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                     0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

}  // namespace

bool ReadWaveFormat(const uint8_t* bytes, size_t n, WaveFormat* format) {
  if (bytes == nullptr || format == nullptr || n < kWaveFormatSize) return false;
  WaveFormat f;
  f.formatTag = Get16(bytes);
  f.channels = Get16(bytes + 2);
  f.samplesPerSec = Get32(bytes + 4);
  f.avgBytesPerSec = Get32(bytes + 8);
  f.blockAlign = Get16(bytes + 12);
  f.bitsPerSample = Get16(bytes + 14);
  f.cbSize = Get16(bytes + 16);
  if (n - kWaveFormatSize < f.cbSize) return false;
  *format = f;
  return true;
}

uint32_t DefaultChannelMask(uint32_t channels) {
  switch (channels) {
    case 1: return 0x1;
    case 2: return 0x3;
    case 3: return 0xB;
    case 4: return 0x33;
    case 5: return 0x37;
    case 6: return 0x3F;
    case 7: return 0x637;
    case 8: return 0x63F;
    default: return 0;
  }
}

std::vector<uint8_t> PcmRecord(uint16_t channels, uint32_t sampleRate) {
  constexpr uint16_t kBits = 16;
  const bool extensible = channels > 2;
  std::vector<uint8_t> r(extensible ? sizeof(platform::WAVEFORMATEXTENSIBLE) : kWaveFormatSize, 0);
  const uint16_t blockAlign = static_cast<uint16_t>(channels * kBits / 8);
  Put16(&r[0], extensible ? 0xFFFE : 0x0001);
  Put16(&r[2], channels);
  Put32(&r[4], sampleRate);
  Put32(&r[8], static_cast<uint32_t>(blockAlign) * sampleRate);
  Put16(&r[12], blockAlign);
  Put16(&r[14], kBits);
  Put16(&r[16], extensible ? 22 : 0);
  if (extensible) {
    Put16(&r[18], kBits);
    Put32(&r[20], DefaultChannelMask(channels));
    std::memcpy(&r[24], kSubtypePcm, sizeof kSubtypePcm);
  }
  return r;
}

void PcmSink::SetTarget(uint32_t sampleRate, int channels) {
  wantRate_ = sampleRate <= kMaxSampleRate ? sampleRate : 0;
  wantChannels_ = channels > 0 && channels <= kMaxChannels ? channels : 0;
  Reset();
}

void PcmSink::Reset() {
  swr_.reset();
  inFormat_ = AV_SAMPLE_FMT_NONE;
  inRate_ = 0;
  passThrough_ = false;
  outChannels_ = 0;
  outRate_ = 0;
  bytes_.clear();
}

std::vector<uint8_t> PcmSink::Take() {
  std::vector<uint8_t> out;
  out.swap(bytes_);
  return out;
}

bool PcmSink::Configure(AVSampleFormat format, const AVChannelLayout& layout, int sampleRate) {
  ChannelLayout in;
  in.Assign(layout);
  if (swr_ || passThrough_) {
    if (format == inFormat_ && sampleRate == inRate_ && in == inLayout_) return true;
    // The stream changed under way: convert the new one to the same output.
    swr_.reset();
    passThrough_ = false;
  }
  if (outChannels_ == 0) {
    // The output is fixed by the first audio and kept for the stream's life.
    outChannels_ = wantChannels_ > 0 ? wantChannels_ : in.Channels();
    outRate_ = wantRate_ > 0 ? static_cast<int>(wantRate_) : sampleRate;
    // The same channel count is never remixed, only converted.
    if (outChannels_ == in.Channels()) {
      outLayout_ = in;
    } else {
      outLayout_.Default(outChannels_);
    }
  }
  ChannelLayout out = outLayout_;
  if (out.Channels() == in.Channels()) out = in;

  inFormat_ = format;
  inLayout_ = in;
  inRate_ = sampleRate;
  if (format == AV_SAMPLE_FMT_S16 && sampleRate == outRate_ && in.Channels() == outChannels_) {
    passThrough_ = true;
    return true;
  }
  SwrContext* raw = nullptr;
  // FFmpeg 5 takes the layouts through non-const pointers but only reads them.
  if (swr_alloc_set_opts2(&raw, const_cast<AVChannelLayout*>(&out.Get()), AV_SAMPLE_FMT_S16,
                          outRate_, const_cast<AVChannelLayout*>(&in.Get()), format, sampleRate,
                          0, nullptr) < 0 ||
      raw == nullptr) {
    swr_free(&raw);
    return false;
  }
  SwrPtr swr(raw);
  if (swr_init(swr.get()) < 0) return false;
  swr_ = std::move(swr);
  return true;
}

bool PcmSink::Push(const uint8_t* const* planes, int samples, AVSampleFormat format,
                   const AVChannelLayout& layout, int sampleRate) {
  if (planes == nullptr || samples <= 0) return samples == 0;
  if (layout.nb_channels <= 0 || layout.nb_channels > kMaxChannels || sampleRate <= 0 ||
      static_cast<uint32_t>(sampleRate) > kMaxSampleRate) {
    return false;
  }
  if (!Configure(format, layout, sampleRate)) {
    swr_.reset();
    passThrough_ = false;
    return false;
  }
  if (passThrough_) {
    const size_t n = static_cast<size_t>(samples) * static_cast<size_t>(outChannels_) * 2;
    bytes_.insert(bytes_.end(), planes[0], planes[0] + n);
    return true;
  }
  return Convert(planes, samples) >= 0;
}

int PcmSink::Convert(const uint8_t* const* planes, int samples) {
  const int bound = swr_get_out_samples(swr_.get(), samples);
  if (bound < 0) return bound;
  if (bound == 0) {
    // Everything went into the resampler's delay.
    return swr_convert(swr_.get(), nullptr, 0, const_cast<const uint8_t**>(planes), samples);
  }
  const size_t frameBytes = static_cast<size_t>(outChannels_) * 2;
  const size_t old = bytes_.size();
  bytes_.resize(old + static_cast<size_t>(bound) * frameBytes);
  uint8_t* out = bytes_.data() + old;
  const int made = swr_convert(swr_.get(), &out, bound, const_cast<const uint8_t**>(planes), samples);
  bytes_.resize(old + static_cast<size_t>(made > 0 ? made : 0) * frameBytes);
  return made;
}

void PcmSink::Flush() {
  if (!swr_) return;
  // No input drains the resampler's delay; a few rounds at the most.
  for (int i = 0; i < 8; ++i) {
    if (Convert(nullptr, 0) <= 0) return;
  }
}

}  // namespace hostmedia::audio
