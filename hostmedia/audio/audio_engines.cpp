#include "hostmedia/audio/audio_engines.h"

#include "hostmedia/audio/audio_ogg_packets.h"
#include "hostmedia/audio/audio_vorbis.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace hostmedia::audio {

namespace {

// Every frame the decoder has ready, into the sink.
void ReceiveFrames(AVCodecContext* c, AVFrame* f, PcmSink& sink) {
  while (avcodec_receive_frame(c, f) == 0) {
    const int rate = f->sample_rate > 0 ? f->sample_rate : c->sample_rate;
    if (f->nb_samples > 0 && f->ch_layout.nb_channels > 0 && rate > 0) {
      sink.Push(f->extended_data, f->nb_samples, static_cast<AVSampleFormat>(f->format), f->ch_layout, rate);
    }
    av_frame_unref(f);
  }
}

// ---------------------------------------------------------------------------
// Uncompressed PCM: 8-bit unsigned, 16, 24 and 32-bit signed little-endian.

class PcmEngine final : public Engine {
 public:
  PcmEngine(int channels, int bits, int rate) : bits_(bits), rate_(rate) {
    layout_.Default(channels);
    frameBytes_ = static_cast<size_t>(channels) * static_cast<size_t>(bits / 8);
  }

  void Feed(const uint8_t* bytes, size_t n, PcmSink& sink) override {
    held_.insert(held_.end(), bytes, bytes + n);
    const size_t frames = held_.size() / frameBytes_;
    if (frames == 0) return;
    const int samples = static_cast<int>(std::min<size_t>(frames, INT_MAX / 4));
    const size_t used = static_cast<size_t>(samples) * frameBytes_;
    const uint8_t* plane = held_.data();
    AVSampleFormat format = AV_SAMPLE_FMT_S16;
    switch (bits_) {
      case 8: format = AV_SAMPLE_FMT_U8; break;
      case 16: format = AV_SAMPLE_FMT_S16; break;
      case 32: format = AV_SAMPLE_FMT_S32; break;
      case 24: {
        // Widened to 32 bits, the low byte zero.
        const size_t values = used / 3;
        wide_.resize(values * 4);
        for (size_t i = 0; i < values; ++i) {
          wide_[4 * i] = 0;
          std::memcpy(&wide_[4 * i + 1], &held_[3 * i], 3);
        }
        plane = wide_.data();
        format = AV_SAMPLE_FMT_S32;
        break;
      }
      default: return;
    }
    const uint8_t* planes[1] = {plane};
    sink.Push(planes, samples, format, layout_.Get(), rate_);
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(used));
  }

 private:
  int bits_;
  int rate_;
  size_t frameBytes_ = 0;
  ChannelLayout layout_;
  std::vector<uint8_t> held_;
  std::vector<uint8_t> wide_;
};

// ---------------------------------------------------------------------------
// libavcodec: byte streams go through the codec's parser, block codecs are
// cut into the blocks the format record gives.

bool IsMpegAudio(AVCodecID id) {
  return id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3;
}

// Codecs whose blocks may be handed over several at a time.
bool TakesManyBlocks(AVCodecID id) {
  return id == AV_CODEC_ID_PCM_ALAW || id == AV_CODEC_ID_PCM_MULAW ||
         id == AV_CODEC_ID_ADPCM_G726 || id == AV_CODEC_ID_ADPCM_G726LE;
}

constexpr size_t kMaxPacket = 1 << 16;

class LavcEngine final : public Engine {
 public:
  LavcEngine(AVCodecID id, const WaveFormat& format, const uint8_t* extra, size_t extraSize)
      : id_(id), format_(format), extra_(extra, extra + extraSize) {}

  bool Init() {
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_) return false;
    ParserPtr parser(av_parser_init(id_));
    if (parser) {
      parseContext_.reset(avcodec_alloc_context3(nullptr));
      if (!parseContext_ || !Describe(parseContext_.get(), id_)) return false;
      parser_ = std::move(parser);
      // MPEG audio picks its decoder by the layer of the first frame.
      if (IsMpegAudio(id_)) return true;
      return OpenDecoder(id_);
    }
    unit_ = format_.blockAlign;
    if (unit_ == 0 && (id_ == AV_CODEC_ID_PCM_ALAW || id_ == AV_CODEC_ID_PCM_MULAW)) {
      unit_ = format_.channels;
    }
    if (unit_ == 0) return false;
    return OpenDecoder(id_);
  }

  void Feed(const uint8_t* bytes, size_t n, PcmSink& sink) override {
    if (parser_) {
      FeedParser(bytes, n, sink);
    } else {
      FeedBlocks(bytes, n, sink);
    }
  }

  void Finish(PcmSink& sink) override {
    if (parser_) {
      // No input flushes the parser: it hands over the frame it holds.
      for (int i = 0; i < 4; ++i) {
        uint8_t* out = nullptr;
        int outSize = 0;
        av_parser_parse2(parser_.get(), parseContext_.get(), &out, &outSize, nullptr, 0, AV_NOPTS_VALUE,
                         AV_NOPTS_VALUE, 0);
        if (outSize <= 0) break;
        DecodeFrame(out, outSize, sink);
      }
    }
    // A part of a block at the end cannot be decoded and is left.
    if (!decoder_) return;
    if (avcodec_send_packet(decoder_.get(), nullptr) == 0) Receive(sink);
  }

 private:
  // The stream's description as a WAVE file's header would give it.
  bool Describe(AVCodecContext* c, AVCodecID id) const {
    c->codec_type = AVMEDIA_TYPE_AUDIO;
    c->codec_id = id;
    if (format_.samplesPerSec <= static_cast<uint32_t>(INT_MAX)) {
      c->sample_rate = static_cast<int>(format_.samplesPerSec);
    }
    if (format_.channels > 0) {
      av_channel_layout_uninit(&c->ch_layout);
      av_channel_layout_default(&c->ch_layout, format_.channels);
    }
    c->block_align = format_.blockAlign;
    c->bits_per_coded_sample = format_.bitsPerSample;
    c->bit_rate = static_cast<int64_t>(format_.avgBytesPerSec) * 8;
    return extra_.empty() || SetExtradata(c, extra_.data(), extra_.size());
  }

  bool OpenDecoder(AVCodecID id) {
    decoder_.reset();
    const AVCodec* codec = avcodec_find_decoder(id);
    if (codec == nullptr) return false;
    CodecContextPtr c(avcodec_alloc_context3(codec));
    if (!c || !Describe(c.get(), id)) return false;
    c->thread_count = 1;
    if (avcodec_open2(c.get(), codec, nullptr) < 0) return false;
    decoder_ = std::move(c);
    openId_ = id;
    return true;
  }

  void FeedParser(const uint8_t* input, size_t n, PcmSink& sink) {
    if (n == 0 || n > (size_t{1} << 30)) return;
    // Parsers read a little past the end of what they are given.
    padded_.assign(n + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(padded_.data(), input, n);
    const uint8_t* bytes = padded_.data();
    while (n > 0) {
      const int piece = static_cast<int>(std::min<size_t>(n, kMaxPacket));
      uint8_t* out = nullptr;
      int outSize = 0;
      const int used = av_parser_parse2(parser_.get(), parseContext_.get(), &out, &outSize, bytes,
                                        piece, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (used < 0) return;
      bytes += used;
      n -= static_cast<size_t>(used);
      if (outSize > 0) DecodeFrame(out, outSize, sink);
      if (used == 0 && outSize == 0) return;
    }
  }

  // One frame from the parser.
  void DecodeFrame(const uint8_t* data, int size, PcmSink& sink) {
    if (IsMpegAudio(id_)) {
      if (size < 4 || data[0] != 0xFF || (data[1] & 0xE0) != 0xE0) return;
      const int layer = 4 - ((data[1] >> 1) & 3);
      const AVCodecID want = layer == 1   ? AV_CODEC_ID_MP1
                             : layer == 2 ? AV_CODEC_ID_MP2
                             : layer == 3 ? AV_CODEC_ID_MP3
                                          : AV_CODEC_ID_NONE;
      if (want == AV_CODEC_ID_NONE) return;
      if (!decoder_ || openId_ != want) {
        if (!OpenDecoder(want)) return;
      }
    }
    Decode(data, size, sink);
  }

  void FeedBlocks(const uint8_t* bytes, size_t n, PcmSink& sink) {
    held_.insert(held_.end(), bytes, bytes + n);
    size_t at = 0;
    const size_t many = std::max<size_t>(1, kMaxPacket / unit_);
    while (held_.size() - at >= unit_) {
      size_t blocks = 1;
      if (TakesManyBlocks(id_)) blocks = std::min((held_.size() - at) / unit_, many);
      const size_t size = blocks * unit_;
      Decode(held_.data() + at, static_cast<int>(size), sink);
      at += size;
    }
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(at));
  }

  void Decode(const uint8_t* data, int size, PcmSink& sink) {
    if (!decoder_) return;
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = size;
    int r = avcodec_send_packet(decoder_.get(), packet_.get());
    Receive(sink);
    if (r == AVERROR(EAGAIN)) {
      avcodec_send_packet(decoder_.get(), packet_.get());
      Receive(sink);
    }
    packet_->data = nullptr;
    packet_->size = 0;
  }

  void Receive(PcmSink& sink) { ReceiveFrames(decoder_.get(), frame_.get(), sink); }

  AVCodecID id_;
  AVCodecID openId_ = AV_CODEC_ID_NONE;
  WaveFormat format_;
  std::vector<uint8_t> extra_;
  PacketPtr packet_;
  FramePtr frame_;
  CodecContextPtr decoder_;
  ParserPtr parser_;
  CodecContextPtr parseContext_;
  size_t unit_ = 0;
  std::vector<uint8_t> held_;
  std::vector<uint8_t> padded_;
};

}  // namespace

AVCodecID CodecForTag(uint16_t tag) {
  switch (tag) {
    // Tags the RIFF table lacks: AC-3 over S/PDIF, DTS, and G.729 as the
    // component stores it.
    case 0x0092: return AV_CODEC_ID_AC3;
    case 0x0008: return AV_CODEC_ID_DTS;
    case 0x0777: return AV_CODEC_ID_G729;
    default: break;
  }
  const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
  return av_codec_get_id(tables, tag);
}

std::unique_ptr<Engine> CreateEngine(const WaveFormat& format, const uint8_t* extra,
                                     size_t extraSize) {
  if (format.channels > kMaxChannels) return nullptr;
  if (format.formatTag == kTagPcm) {
    const int bits = format.bitsPerSample;
    if (format.channels == 0 || format.samplesPerSec == 0 ||
        format.samplesPerSec > static_cast<uint32_t>(INT_MAX) ||
        (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
      return nullptr;
    }
    return std::make_unique<PcmEngine>(format.channels, bits,
                                       static_cast<int>(format.samplesPerSec));
  }
  if (format.formatTag == kTagVorbis) return CreateVorbisEngine();
  if (format.formatTag == platform::WAVE_FORMAT_OGG_OPUS) return CreateOpusEngine();
  if (format.formatTag == platform::WAVE_FORMAT_OGG_FLAC) return CreateFlacEngine();
  if (format.formatTag == platform::WAVE_FORMAT_OGG_SPEEX) return CreateSpeexEngine();
  const AVCodecID id = CodecForTag(format.formatTag);
  if (id == AV_CODEC_ID_NONE || avcodec_find_decoder(id) == nullptr) return nullptr;
  auto engine = std::make_unique<LavcEngine>(id, format, extraSize > 0 ? extra : nullptr,
                                             extraSize);
  if (!engine->Init()) return nullptr;
  return engine;
}

}  // namespace hostmedia::audio
