// The decoding engines behind the host audio decoder, one per kind of byte
// stream: uncompressed PCM, a re-packaged Ogg Vorbis stream (libvorbis,
// audio_vorbis.h), and everything
// libavcodec knows by its RIFF format tag. Each keeps whatever it needs
// across pieces (parser state, partial blocks, partial pages), since a
// piece may end anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "hostmedia/audio/audio_pcm.h"
#include "norvogmfile3/media_records.h"

namespace hostmedia::audio {

inline constexpr uint16_t kTagPcm = platform::WAVE_FORMAT_PCM;
inline constexpr uint16_t kTagVorbis = platform::WAVE_FORMAT_VORBIS;

class Engine {
 public:
  virtual ~Engine() = default;
  // Decodes what the bytes complete; the audio goes to sink.
  virtual void Feed(const uint8_t* bytes, size_t n, PcmSink& sink) = 0;
  // At the end of the stream: decodes what is still held back (a parser's
  // last frame, a decoder's delay). No more is fed afterwards.
  virtual void Finish(PcmSink& /*sink*/) {}
  // Why the stream cannot be decoded (its headers refused, no decoder
  // opens for it); empty while it decodes.
  virtual const std::string& Failure() const {
    static const std::string none;
    return none;
  }
};

// The engine the format record (and its extra bytes) calls for; null for a
// format nothing here decodes or a record that cannot describe a stream.
std::unique_ptr<Engine> CreateEngine(const WaveFormat& format, const uint8_t* extra,
                                     size_t extraSize);

// The libavcodec decoder a format tag stands for (AV_CODEC_ID_NONE if none).
AVCodecID CodecForTag(uint16_t tag);

}  // namespace hostmedia::audio
