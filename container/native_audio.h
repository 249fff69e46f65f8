// Opus, FLAC and Speex in Ogg: what their identification headers say, which
// of a stream's packets are headers, and how many samples an audio packet
// decodes to, read from the packet itself.
#pragma once

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>

namespace container {

enum class NativeCodec : uint8_t { None, Opus, Flac, Speex };

struct NativeAudioHeader {
  NativeCodec codec = NativeCodec::None;
  int32_t channels = 0;
  // The rate the stream decodes at (Opus: always 48 kHz).
  uint32_t sampleRate = 0;
  // The rate of the recording the encoder was given (Opus only; what
  // decoders play at is sampleRate).
  uint32_t inputRate = 0;
  // Samples a decoder's output starts with that belong before the stream's
  // first one (Opus's pre-skip).
  int64_t preSkip = 0;
  // Samples a decoder hands out before its first one that holds the
  // encoder's input (Speex's decoder lookahead, which its decoders drop);
  // granule positions do not count them.
  int64_t decoderDelay = 0;
  // Header packets the stream starts with, the identification header
  // included; 0 where the header does not say (FLAC: until the first frame).
  int32_t headerPackets = 0;
  // Speex: the samples of every packet (frames a packet times frame size).
  int64_t samplesPerPacket = 0;
  // Bits per sample of the source (FLAC), 16 otherwise.
  int32_t bitsPerSample = 16;
  // Nominal bits per second where the header gives one; 0 otherwise.
  int32_t nominalBitRate = 0;
};

// Whether the first packet of a stream is an Opus, FLAC or Speex
// identification header that a decoder can start on; fills header then.
bool ParseNativeAudioHeader(const uint8_t* p, size_t n, NativeAudioHeader* header);

// Whether a packet of a stream of this codec is one of its header packets:
// Opus's OpusHead and OpusTags, FLAC's mapping header and metadata blocks,
// Speex's first packets as many as its header counts.
bool IsNativeHeaderPacket(const NativeAudioHeader& header, const ogg_packet& packet);

// The samples an Opus packet decodes to at 48 kHz, from its table of
// contents; -1 for a packet that is not a valid Opus packet.
int64_t OpusPacketSamples(const uint8_t* p, size_t n);

// The samples a FLAC frame holds, from its frame header; -1 for bytes that
// do not start with a frame header.
int64_t FlacFrameSamples(const uint8_t* p, size_t n);

// The samples an audio packet of this stream decodes to; -1 where the
// packet does not say.
int64_t NativePacketSamples(const NativeAudioHeader& header, const ogg_packet& packet);

// The codec's name, for messages and listings.
const char* NativeCodecName(NativeCodec codec);

}  // namespace container
