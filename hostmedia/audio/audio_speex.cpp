// Speex through libspeex, as its reference decoder speexdec plays it: the
// perceptual enhancer on, stereo from the in-band stereo data, and a first
// page whose granule position is below the samples it holds (the encoder's
// lookahead) cut by the difference and by the decoder's own lookahead.
#include <speex/speex.h>
#include <speex/speex_callbacks.h>
#include <speex/speex_header.h>
#include <speex/speex_stereo.h>

#include <algorithm>
#include <vector>

#include "hostmedia/audio/audio_ogg_packets.h"
#include "hostmedia/audio/plain_sse.h"

namespace hostmedia::audio {

namespace {

constexpr int kMostFrameSize = 2048;
constexpr int kMostFrames = 10;

struct StereoFree {
  void operator()(SpeexStereoState* s) const noexcept { speex_stereo_state_destroy(s); }
};

class SpeexEngine final : public OggPacketEngine {
 public:
  ~SpeexEngine() override { Close(); }

 protected:
  void Restart() override {
    Close();
    packets_ = 0;
  }

  void OnPackets(const std::vector<ogg_packet>& packets, int64_t granule, bool last, PcmSink& sink) override {
    if (state_ != nullptr && audioPages_ == 0) {
      // The first audio page: what its granule position says is before the
      // stream's start.
      int64_t samples = 0;
      int64_t k = packets_;
      for (const ogg_packet& p : packets) {
        if (k++ >= headers_ && p.bytes > 0) samples += static_cast<int64_t>(frameSize_) * frames_;
      }
      // Where the granule position cuts samples there, the decoder's own
      // lookahead is dropped with them (speexdec's rule): a decoder
      // started part way hands out the samples of its first packet on.
      const int64_t trim = samples > 0 && !last ? FirstPageTrim(samples, granule) : 0;
      if (trim > 0) skip_ = trim + lookahead_;
    }
    bool audio = false;
    for (const ogg_packet& p : packets) {
      const int64_t n = packets_++;
      if (n == 0) {
        if (!Setup(p)) {
          Fail("the Speex header is refused");
          return;
        }
        ClearFailure();
        continue;
      }
      if (state_ == nullptr || n < headers_) continue;
      audio = true;
      Decode(p, sink);
    }
    if (audio) ++audioPages_;
  }

 private:
  void Close() {
    if (state_ != nullptr) {
      speex_decoder_destroy(state_);
      speex_bits_destroy(&bits_);
    }
    state_ = nullptr;
    stereo_.reset();
    audioPages_ = 0;
    skip_ = 0;
  }

  bool Setup(const ogg_packet& p) {
    if (p.bytes <= 0 || p.bytes > (1 << 16)) return false;
    SpeexHeader* header = speex_packet_to_header(reinterpret_cast<char*>(p.packet), static_cast<int>(p.bytes));
    if (header == nullptr) return false;
    const int modeId = header->mode;
    const int rate = header->rate;
    const int channels = header->nb_channels;
    int frames = header->frames_per_packet;
    const int extra = header->extra_headers;
    speex_header_free(header);
    if (modeId < 0 || modeId >= SPEEX_NB_MODES || channels < 1 || channels > 2 || rate < 1000 || rate > 192000) {
      return false;
    }
    if (frames == 0) frames = 1;
    if (frames < 0 || frames > kMostFrames || extra < 0 || extra > 1000) return false;
    const SpeexMode* mode = speex_lib_get_mode(modeId);
    if (mode == nullptr) return false;
    void* state = speex_decoder_init(mode);
    if (state == nullptr) return false;
    int frameSize = 0;
    int on = 1;
    int r = rate;
    int lookahead = 0;
    speex_decoder_ctl(state, SPEEX_GET_FRAME_SIZE, &frameSize);
    speex_decoder_ctl(state, SPEEX_SET_ENH, &on);
    speex_decoder_ctl(state, SPEEX_SET_SAMPLING_RATE, &r);
    speex_decoder_ctl(state, SPEEX_GET_LOOKAHEAD, &lookahead);
    if (frameSize < 1 || frameSize > kMostFrameSize) {
      speex_decoder_destroy(state);
      return false;
    }
    state_ = state;
    speex_bits_init(&bits_);
    if (channels == 2) {
      stereo_.reset(speex_stereo_state_init());
      if (!stereo_) return false;
      SpeexCallback callback{};
      callback.callback_id = SPEEX_INBAND_STEREO;
      callback.func = speex_std_stereo_request_handler;
      callback.data = stereo_.get();
      speex_decoder_ctl(state_, SPEEX_SET_HANDLER, &callback);
    }
    channels_ = channels;
    rate_ = rate;
    frames_ = frames;
    frameSize_ = frameSize;
    headers_ = 2 + extra;
    lookahead_ = lookahead > 0 ? lookahead : 0;
    layout_.Default(channels);
    pcm_.assign(static_cast<size_t>(frameSize) * 2, 0);
    return true;
  }

  void Decode(const ogg_packet& p, PcmSink& sink) {
    if (p.bytes <= 0 || p.bytes > (1 << 20)) return;
    speex_bits_read_from(&bits_, reinterpret_cast<char*>(p.packet), static_cast<int>(p.bytes));
    BeforePlainSse();
    for (int j = 0; j < frames_; ++j) {
      const int ret = speex_decode_int(state_, &bits_, pcm_.data());
      // -1: the stream ends here; -2: a damaged frame.
      if (ret < 0 || speex_bits_remaining(&bits_) < 0) return;
      if (stereo_) speex_decode_stereo_int(pcm_.data(), frameSize_, stereo_.get());
      int from = 0;
      if (skip_ > 0) {
        from = static_cast<int>(std::min<int64_t>(skip_, frameSize_));
        skip_ -= from;
      }
      const int kept = frameSize_ - from;
      if (kept <= 0) continue;
      const uint8_t* planes[1] = {
          reinterpret_cast<const uint8_t*>(pcm_.data() + static_cast<size_t>(from) * static_cast<size_t>(channels_))};
      sink.Push(planes, kept, AV_SAMPLE_FMT_S16, layout_.Get(), rate_);
    }
  }

  void* state_ = nullptr;
  SpeexBits bits_{};
  std::unique_ptr<SpeexStereoState, StereoFree> stereo_;
  int64_t packets_ = 0;
  int64_t headers_ = 2;
  int64_t audioPages_ = 0;
  int64_t skip_ = 0;
  int64_t lookahead_ = 0;
  int channels_ = 1;
  int rate_ = 8000;
  int frames_ = 1;
  int frameSize_ = 160;
  ChannelLayout layout_;
  std::vector<spx_int16_t> pcm_;
};

}  // namespace

std::unique_ptr<Engine> CreateSpeexEngine() { return std::make_unique<SpeexEngine>(); }

}  // namespace hostmedia::audio
