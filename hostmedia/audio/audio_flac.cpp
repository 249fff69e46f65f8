// FLAC through libavcodec's decoder (FLAC is lossless: every decoder gives
// the reference decoder's samples): the STREAMINFO block of the Ogg FLAC
// mapping header sets it up, metadata blocks are passed over, and each
// audio packet is one frame.
#include <algorithm>
#include <cstring>
#include <vector>

#include "hostmedia/audio/audio_ogg_packets.h"

namespace hostmedia::audio {

namespace {

// The mapping header: 0x7F "FLAC", version, header count, "fLaC", then the
// STREAMINFO block's 4-byte header and its 34 bytes.
constexpr long kMappingSize = 51;
constexpr size_t kStreamInfoAt = 17;
constexpr size_t kStreamInfoSize = 34;

class FlacEngine final : public OggPacketEngine {
 protected:
  void Restart() override {
    context_.reset();
    first_ = true;
  }

  void OnPackets(const std::vector<ogg_packet>& packets, int64_t /*granule*/, bool /*last*/,
                 PcmSink& sink) override {
    for (const ogg_packet& p : packets) {
      if (first_) {
        first_ = false;
        if (!Setup(p)) {
          Fail("the FLAC stream's STREAMINFO header is refused");
          return;
        }
        ClearFailure();
        continue;
      }
      // Metadata blocks; frames start with their sync code.
      if (!context_ || p.bytes < 2 || p.packet[0] != 0xFF) continue;
      Decode(p, sink);
    }
  }

 private:
  bool Setup(const ogg_packet& p) {
    if (p.bytes < kMappingSize || std::memcmp(p.packet, "\x7F" "FLAC", 5) != 0 ||
        std::memcmp(p.packet + 9, "fLaC", 4) != 0) {
      return false;
    }
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLAC);
    if (codec == nullptr) return false;
    CodecContextPtr c(avcodec_alloc_context3(codec));
    if (!c) return false;
    if (!SetExtradata(c.get(), p.packet + kStreamInfoAt, kStreamInfoSize)) return false;
    c->thread_count = 1;
    if (avcodec_open2(c.get(), codec, nullptr) < 0) return false;
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_) return false;
    context_ = std::move(c);
    return true;
  }

  void Decode(const ogg_packet& p, PcmSink& sink) {
    if (p.bytes > (1 << 24)) return;
    if (av_new_packet(packet_.get(), static_cast<int>(p.bytes)) < 0) return;
    std::memcpy(packet_->data, p.packet, static_cast<size_t>(p.bytes));
    const int sent = avcodec_send_packet(context_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (sent < 0 && sent != AVERROR(EAGAIN)) return;
    while (avcodec_receive_frame(context_.get(), frame_.get()) == 0) {
      const int rate = frame_->sample_rate > 0 ? frame_->sample_rate : context_->sample_rate;
      if (frame_->nb_samples > 0 && frame_->ch_layout.nb_channels > 0 && rate > 0) {
        sink.Push(frame_->extended_data, frame_->nb_samples, static_cast<AVSampleFormat>(frame_->format),
                  frame_->ch_layout, rate);
      }
      av_frame_unref(frame_.get());
    }
  }

  CodecContextPtr context_;
  PacketPtr packet_;
  FramePtr frame_;
  bool first_ = true;
};

}  // namespace

std::unique_ptr<Engine> CreateFlacEngine() { return std::make_unique<FlacEngine>(); }

}  // namespace hostmedia::audio
