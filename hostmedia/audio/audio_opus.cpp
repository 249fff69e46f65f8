// Opus through libopus, the reference decoder: OpusHead sets up a
// multistream decoder (mono and stereo, or channel mapping family 1 up to
// 7.1) at 48 kHz with the header's output gain; its pre-skip is dropped from
// the start of the decoded audio. Channels come out in the WAVE order
// (family 1 codes them in the Vorbis order).
#include <opus/opus_multistream.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "hostmedia/audio/audio_ogg_packets.h"
#include "hostmedia/audio/plain_sse.h"
#include "hostmedia/audio/audio_vorbis.h"

namespace hostmedia::audio {

namespace {

constexpr int kOpusRate = 48000;
constexpr int kMostSamples = 5760;  // 120 ms
constexpr int kMostChannelsHere = 8;

struct DecoderFree {
  void operator()(OpusMSDecoder* d) const noexcept { opus_multistream_decoder_destroy(d); }
};

class OpusEngine final : public OggPacketEngine {
 protected:
  void Restart() override {
    decoder_.reset();
    headers_ = 0;
    skip_ = 0;
    trim_.Restart();
  }

  void OnPackets(const std::vector<ogg_packet>& packets, int64_t granule, bool last, PcmSink& sink) override {
    if (decoder_ && headers_ == 2) {
      // What the page's packets decode to, for the cuts its granule
      // position makes.
      int64_t samples = 0;
      for (const ogg_packet& p : packets) {
        const int n = p.bytes > 0 ? opus_packet_get_nb_samples(p.packet, static_cast<opus_int32>(p.bytes), kOpusRate) : 0;
        if (n > 0) samples += n;
      }
      trim_.BeginPage(samples, granule, last);
    }
    for (const ogg_packet& p : packets) {
      if (headers_ == 0) {
        if (!Setup(p)) {
          Fail(why_);
          return;
        }
        ClearFailure();
        headers_ = 1;
        continue;
      }
      if (headers_ == 1) {
        // OpusTags: nothing the audio needs.
        headers_ = 2;
        continue;
      }
      if (decoder_) Decode(p, sink);
    }
  }

 private:
  bool Setup(const ogg_packet& p) {
    const auto* b = p.packet;
    const long n = p.bytes;
    why_ = "the Opus identification header is refused";
    if (b == nullptr || n < 19 || std::memcmp(b, "OpusHead", 8) != 0 || (b[8] >> 4) != 0) return false;
    const int channels = b[9];
    const int family = b[18];
    why_ = "Opus with " + std::to_string(channels) + " channels in mapping family " + std::to_string(family) +
               " is not supported";
    if (channels < 1 || channels > kMostChannelsHere) return false;
    int streams = 1;
    int coupled = channels == 2 ? 1 : 0;
    std::array<unsigned char, 255> mapping{};
    mapping[0] = 0;
    mapping[1] = 1;
    if (family == 0) {
      if (channels > 2) return false;
    } else if (family == 1) {
      if (n < 21 + channels) return false;
      streams = b[19];
      coupled = b[20];
      std::memcpy(mapping.data(), b + 21, static_cast<size_t>(channels));
    } else {
      return false;
    }
    int error = OPUS_OK;
    DecoderPtr d(opus_multistream_decoder_create(kOpusRate, channels, streams, coupled, mapping.data(), &error));
    if (!d || error != OPUS_OK) {
      why_ = std::string("libopus refuses the stream: ") + opus_strerror(error);
      return false;
    }
    const int gain = static_cast<int16_t>(b[16] | (b[17] << 8));
    if (gain != 0 && opus_multistream_decoder_ctl(d.get(), OPUS_SET_GAIN(gain)) != OPUS_OK) return false;
    decoder_ = std::move(d);
    channels_ = channels;
    family_ = family;
    skip_ = b[10] | (b[11] << 8);
    layout_.Default(channels);
    pcm_.assign(static_cast<size_t>(kMostSamples) * static_cast<size_t>(channels), 0);
    wave_.assign(pcm_.size(), 0);
    return true;
  }

  void Decode(const ogg_packet& p, PcmSink& sink) {
    if (p.bytes <= 0 || p.bytes > (1 << 20)) return;
    BeforePlainSse();
    const int samples = opus_multistream_decode(decoder_.get(), p.packet, static_cast<opus_int32>(p.bytes),
                                                pcm_.data(), kMostSamples, 0);
    if (samples <= 0) return;
    // The pre-skip and the granule positions' cuts, on the decoded samples.
    const GranuleTrim::Part part = trim_.Cut(samples);
    const int skipped = static_cast<int>(std::min<int64_t>(skip_, samples));
    skip_ -= skipped;
    const int dropped = std::max(part.first, skipped);
    const int kept = part.first + part.count - dropped;
    if (kept <= 0) return;
    const int16_t* from = pcm_.data() + static_cast<size_t>(dropped) * static_cast<size_t>(channels_);
    if (family_ == 1 && channels_ > 2) {
      const auto& order = kWaveFromVorbis[static_cast<size_t>(channels_ - 1)];
      for (int s = 0; s < kept; ++s) {
        for (int c = 0; c < channels_; ++c) {
          wave_[static_cast<size_t>(s * channels_ + c)] = from[s * channels_ + order[static_cast<size_t>(c)]];
        }
      }
      from = wave_.data();
    }
    const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(from)};
    sink.Push(planes, kept, AV_SAMPLE_FMT_S16, layout_.Get(), kOpusRate);
  }

  using DecoderPtr = std::unique_ptr<OpusMSDecoder, DecoderFree>;
  DecoderPtr decoder_;
  GranuleTrim trim_;
  int headers_ = 0;
  int channels_ = 0;
  int family_ = 0;
  int64_t skip_ = 0;
  std::string why_;
  ChannelLayout layout_;
  std::vector<int16_t> pcm_;
  std::vector<int16_t> wave_;
};

}  // namespace

std::unique_ptr<Engine> CreateOpusEngine() { return std::make_unique<OpusEngine>(); }

}  // namespace hostmedia::audio
