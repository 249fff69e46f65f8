#include "hostmedia/audio/audio_vorbis.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "hostmedia/audio/audio_ogg_packets.h"
#include "hostmedia/audio/plain_sse.h"
#include "hostmedia/audio/ogg_states.h"
#include "hostmedia/audio/vorbis_setup.h"

namespace hostmedia::audio {

namespace {

// What libvorbis's header and packet results mean, for a failure's text.
const char* VorbisError(int code) {
  switch (code) {
    case OV_ENOTVORBIS: return "not a Vorbis header";
    case OV_EBADHEADER: return "a malformed header";
    case OV_EVERSION: return "a Vorbis version it does not know";
    case OV_EFAULT: return "an internal fault";
    case OV_EIMPL: return "a feature it does not implement";
    default: return "an invalid header";
  }
}

// One stream's decoder: the headers read, then synthesis and its block.
class VorbisStream {
 public:
  VorbisStream() {
    vorbis_info_init(&info_);
    vorbis_comment_init(&comment_);
  }
  ~VorbisStream() {
    if (synthesis_) {
      vorbis_block_clear(&block_);
      vorbis_dsp_clear(&dsp_);
    }
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
  }
  VorbisStream(const VorbisStream&) = delete;
  VorbisStream& operator=(const VorbisStream&) = delete;

  bool Ready() const { return ready_; }

  // A header packet; false (with the reason) when libvorbis refuses it.
  bool Header(ogg_packet* packet, std::string* why) {
    const int r = vorbis_synthesis_headerin(&info_, &comment_, packet);
    if (r != 0) {
      *why = std::string("libvorbis refused header ") + std::to_string(headers_ + 1) + " of the Vorbis stream: " +
             VorbisError(r);
      return false;
    }
    if (++headers_ < 3) return true;
    if (info_.channels < 1 || info_.channels > kMaxChannels || info_.rate < 1 ||
        info_.rate > static_cast<long>(kMaxSampleRate)) {
      *why = "the Vorbis stream's channels or sample rate are out of range";
      return false;
    }
    layout_.Default(info_.channels);
    ready_ = true;
    return true;
  }

  int Channels() const { return info_.channels; }
  int Rate() const { return static_cast<int>(info_.rate); }

  // Sets libvorbis's own synthesis up, for a stream libavcodec refuses.
  bool StartSynthesis(std::string* why) {
    if (synthesis_) return true;
    if (vorbis_synthesis_init(&dsp_, &info_) != 0) {
      *why = "libvorbis could not set the Vorbis decoder up";
      return false;
    }
    if (vorbis_block_init(&dsp_, &block_) != 0) {
      vorbis_dsp_clear(&dsp_);
      *why = "libvorbis could not set the Vorbis decoder up";
      return false;
    }
    synthesis_ = true;
    return true;
  }

  // An audio packet; a packet libvorbis cannot read is skipped, as its own
  // players skip it.
  // The block size of an audio packet; 0 for one that is not.
  long BlockSize(ogg_packet* packet) {
    const long n = vorbis_packet_blocksize(&info_, packet);
    return n > 0 ? n : 0;
  }

  void Audio(ogg_packet* packet, PcmSink& sink, GranuleTrim& trim) {
    BeforePlainSse();
    if (vorbis_synthesis(&block_, packet) == 0) vorbis_synthesis_blockin(&dsp_, &block_);
    float** pcm = nullptr;
    int samples = 0;
    while ((samples = vorbis_synthesis_pcmout(&dsp_, &pcm)) > 0) {
      const uint8_t* planes[8] = {};
      const uint8_t* const* in = nullptr;
      std::array<const uint8_t*, kMaxChannels> all{};
      const int channels = info_.channels;
      if (channels >= 3 && channels <= 8) {
        const auto& order = kWaveFromVorbis[static_cast<size_t>(channels - 1)];
        for (int c = 0; c < channels; ++c) planes[c] = reinterpret_cast<const uint8_t*>(pcm[order[static_cast<size_t>(c)]]);
        in = planes;
      } else {
        for (int c = 0; c < channels; ++c) all[static_cast<size_t>(c)] = reinterpret_cast<const uint8_t*>(pcm[c]);
        in = all.data();
      }
      const GranuleTrim::Part part = trim.Cut(samples);
      PushPart(sink, in, part.first, part.count, AV_SAMPLE_FMT_FLTP, layout_.Get(), static_cast<int>(info_.rate));
      vorbis_synthesis_read(&dsp_, samples);
    }
  }

 private:
  vorbis_info info_;
  vorbis_comment comment_;
  vorbis_dsp_state dsp_{};
  vorbis_block block_{};
  int headers_ = 0;
  bool ready_ = false;
  bool synthesis_ = false;
  ChannelLayout layout_;
};


// libavcodec's Vorbis decoder, set up by the three headers in Xiph lacing:
// several times faster than libvorbis's, and within a step of its values.
class LavcVorbis {
 public:
  // false when libavcodec refuses the headers.
  bool Open(const std::array<std::vector<uint8_t>, 3>& headers) {
    std::vector<uint8_t> extra{2};
    for (size_t i = 0; i < 2; ++i) {
      size_t n = headers[i].size();
      for (; n >= 255; n -= 255) extra.push_back(255);
      extra.push_back(static_cast<uint8_t>(n));
    }
    for (const auto& h : headers) extra.insert(extra.end(), h.begin(), h.end());
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_VORBIS);
    if (codec == nullptr || extra.size() > (size_t{1} << 24)) return false;
    CodecContextPtr c(avcodec_alloc_context3(codec));
    if (!c) return false;
    if (!SetExtradata(c.get(), extra.data(), extra.size())) return false;
    c->thread_count = 1;
    if (avcodec_open2(c.get(), codec, nullptr) < 0) return false;
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_) return false;
    context_ = std::move(c);
    return true;
  }

  void Audio(const ogg_packet* packet, PcmSink& sink, GranuleTrim& trim) {
    if (packet->bytes > (long{1} << 24)) return;
    // The packet is copied with the padding libavcodec reads past its end;
    // it carries no time (the re-packaged stream's granules say nothing).
    if (av_new_packet(packet_.get(), static_cast<int>(packet->bytes)) < 0) return;
    std::memcpy(packet_->data, packet->packet, static_cast<size_t>(packet->bytes));
    const int sent = avcodec_send_packet(context_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (sent < 0 && sent != AVERROR(EAGAIN)) return;
    while (avcodec_receive_frame(context_.get(), frame_.get()) == 0) {
      const AVFrame* f = frame_.get();
      const int rate = f->sample_rate > 0 ? f->sample_rate : context_->sample_rate;
      if (f->nb_samples > 0 && f->ch_layout.nb_channels > 0 && rate > 0) {
        const GranuleTrim::Part part = trim.Cut(f->nb_samples);
        PushPart(sink, f->extended_data, part.first, part.count, static_cast<AVSampleFormat>(f->format), f->ch_layout,
                 rate);
      }
      av_frame_unref(frame_.get());
    }
  }

 private:
  CodecContextPtr context_;
  PacketPtr packet_;
  FramePtr frame_;
};

class VorbisEngine final : public Engine {
 public:
  void Feed(const uint8_t* bytes, size_t n, PcmSink& sink) override {
    FeedPages(sync_, bytes, n, [&](ogg_page* page) { OnPage(page, sink); });
  }

  const std::string& Failure() const override { return failure_; }

 private:
  void OnPage(ogg_page* page, PcmSink& sink) {
    const int serial = ogg_page_serialno(page);
    if (ogg_page_bos(page) != 0) {
      // A stream (re)starts here with its headers.
      stream_ = std::make_unique<OggStream>(serial);
      decoder_ = std::make_unique<VorbisStream>();
      lavc_.reset();
      synthesis_ = false;
      headerCount_ = 0;
      lastBlock_ = 0;
      trim_.Restart();
      // A new link may decode where the last one could not.
      failure_.clear();
    } else if (!stream_ || stream_->state.serialno != serial) {
      return;
    }
    if (!PagePackets(*stream_, page, &packets_)) return;
    // The headers first; then what the page's audio packets decode to, for
    // the cuts its granule position makes (each packet gives the samples
    // from its block's centre back to the centre of the block before).
    size_t k = 0;
    for (; k < packets_.size() && stream_ && !decoder_->Ready(); ++k) OnPacket(&packets_[k], sink);
    if (!stream_ || k == packets_.size()) return;
    int64_t samples = 0;
    long last = lastBlock_;
    for (size_t i = k; i < packets_.size(); ++i) {
      const long block = decoder_->BlockSize(&packets_[i]);
      if (block == 0) continue;
      if (last > 0) samples += last / 4 + block / 4;
      last = block;
    }
    lastBlock_ = last;
    trim_.BeginPage(samples, ogg_page_granulepos(page), ogg_page_eos(page) != 0);
    for (; k < packets_.size() && stream_; ++k) OnPacket(&packets_[k], sink);
  }

  void OnPacket(ogg_packet* packet, PcmSink& sink) {
    if (packet->bytes <= 0) return;
    if (!decoder_->Ready()) {
      std::string why;
      const size_t at = static_cast<size_t>(headerCount_);
      if (decoder_->Header(packet, &why)) {
        headers_[at].assign(packet->packet, packet->packet + packet->bytes);
        ++headerCount_;
        if (decoder_->Ready()) Begin();
        return;
      }
      // Broken headers: nothing of this stream decodes; a later start (the
      // next link) may.
      failure_ = why;
      stream_.reset();
      decoder_.reset();
      return;
    }
    if (lavc_ && walk_.RunsOut(packet->packet, static_cast<size_t>(packet->bytes))) ToReference(sink);
    if (lavc_) {
      lavc_->Audio(packet, sink, trim_);
      previous_.assign(packet->packet, packet->packet + packet->bytes);
    } else if (synthesis_) {
      decoder_->Audio(packet, sink, trim_);
    }
  }

  // libvorbis has read the three headers: libavcodec decodes unless it
  // refuses them (codebooks of lookup type 2, which the 1.0 beta encoders
  // wrote) or they ask for what it decodes otherwise than libvorbis
  // (vorbis_setup.h), and then libvorbis does.
  void Begin() {
    failure_.clear();
    previous_.clear();
    if (LavcVorbisDiffers(headers_[0], headers_[2]).empty() && walk_.Open(headers_[0], headers_[2])) {
      lavc_ = std::make_unique<LavcVorbis>();
      if (lavc_->Open(headers_)) return;
      lavc_.reset();
    }
    std::string why;
    synthesis_ = decoder_->StartSynthesis(&why);
    if (!synthesis_) failure_ = why;
  }

  // A packet ends before its codewords do (VorbisPacketWalk): libvorbis
  // decodes the stream from here on. It starts with the packet before,
  // whose block only sets the overlap up and gives no samples, so that its
  // first samples are the very ones libavcodec would have given next.
  void ToReference(PcmSink& sink) {
    lavc_.reset();
    std::string why;
    synthesis_ = decoder_->StartSynthesis(&why);
    if (!synthesis_) {
      failure_ = why;
      return;
    }
    if (previous_.empty()) return;
    ogg_packet before{};
    before.packet = previous_.data();
    before.bytes = static_cast<long>(previous_.size());
    before.granulepos = -1;
    decoder_->Audio(&before, sink, trim_);
  }

  OggSync sync_;
  std::unique_ptr<OggStream> stream_;
  std::vector<ogg_packet> packets_;
  long lastBlock_ = 0;
  GranuleTrim trim_;
  std::unique_ptr<VorbisStream> decoder_;
  std::array<std::vector<uint8_t>, 3> headers_;
  int headerCount_ = 0;
  std::unique_ptr<LavcVorbis> lavc_;
  VorbisPacketWalk walk_;
  std::vector<uint8_t> previous_;  // the last packet libavcodec decoded
  bool synthesis_ = false;
  std::string failure_;
};

}  // namespace

std::unique_ptr<Engine> CreateVorbisEngine() { return std::make_unique<VorbisEngine>(); }

}  // namespace hostmedia::audio
