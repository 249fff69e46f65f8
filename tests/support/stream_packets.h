// Packets of the stream kinds the reader meets: OGM stream headers, data and
// comment packets, Theora headers, real Vorbis headers from libvorbisenc and
// a Skeleton head. Every field a reader looks at can be set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ogg_page.h"

namespace testsupport {

// The 56-byte OGM StreamHeader that follows the packet-type byte, all
// little-endian. Bytes 45-52 of the packet hold width and height for every
// stream type but "audio", which holds channels, block align and average
// bytes per second there.
struct OgmStreamHeader {
  std::string streamType = "video";  // up to 8 characters, zero-padded
  std::string subtype = "XVID";      // up to 4 characters, zero-padded
  int32_t size = 56;
  int64_t timeUnit = 400000;  // 100-ns units per unit
  int64_t samplesPerUnit = 1;
  int32_t defaultLength = 1;
  int32_t bufferSize = 0;
  int16_t bitsPerSample = 0;
  int32_t width = 0;
  int32_t height = 0;
  int16_t channels = 0;
  int16_t blockAlign = 0;
  int32_t avgBytesPerSec = 0;
};

OgmStreamHeader OgmVideo(const std::string& fourCC, int64_t timeUnit, int32_t width,
                         int32_t height);
OgmStreamHeader OgmAudio(const std::string& formatTagHex, int64_t sampleRate, int16_t channels,
                         int32_t avgBytesPerSec);
OgmStreamHeader OgmText();

// Type byte (1 for a header) followed by the StreamHeader: 57 bytes.
Bytes OgmHeaderPacket(const OgmStreamHeader& header, uint8_t typeByte = 0x01);

// A data packet: first byte with the keyframe bit (8) and the count of
// length bytes in bits 6-7 and bit 1, then that many little-endian bytes of
// the packet's duration, then the payload.
Bytes OgmDataPacket(const Bytes& payload, bool keyframe = false, int lengthBytes = 0,
                    uint64_t duration = 0);
Bytes OgmDataPacket(size_t payloadSize, bool keyframe = false);
// Type 3: a Vorbis-style comment block.
// With the given fields ("NAME=value"), none by default.
Bytes OgmCommentPacket(const std::string& vendor = "norv-test", const std::vector<std::string>& fields = {});

// Theora identification header fields; the ones the reader uses come first.
struct TheoraInfo {
  uint32_t picW = 320;  // 24 bits
  uint32_t picH = 240;  // 24 bits
  uint32_t frn = 25;
  uint32_t frd = 1;
  uint32_t parn = 1;  // 24 bits
  uint32_t pard = 1;  // 24 bits
  uint8_t kfgShift = 6;  // 5 bits
  uint8_t quality = 32;  // 6 bits
  uint8_t vmaj = 3, vmin = 2, vrev = 1;
  uint8_t colourSpace = 0;
  uint32_t nominalBitRate = 0;  // 24 bits
};

// 42 bytes: 0x80 "theora" and the fields, big-endian.
Bytes TheoraIdentPacket(const TheoraInfo& info);
// 0x81 "theora" and a comment block.
Bytes TheoraCommentPacket(const std::string& vendor = "norv-test");
// 0x82 "theora" and filler, size bytes in all (at least 7).
Bytes TheoraSetupPacket(size_t size = 64, uint8_t fill = 0x5A);

// The three headers of a real Vorbis stream, from the encoder.
struct VorbisHeaders {
  Bytes identification;
  Bytes comment;
  Bytes setup;
  long nominalBitRate = 0;  // bits per second, as the encoder put it in the header
};
VorbisHeaders MakeVorbisHeaders(int channels, long sampleRate, float quality = 0.4f);

// The first packet of a Skeleton stream ("fishead\0", version 3.0).
Bytes SkeletonHeadPacket();
// A Skeleton bone packet ("fisbone\0") naming a serial number.
Bytes SkeletonBonePacket(uint32_t serial);

// n bytes counting up from start, as filler.
Bytes Filler(size_t n, uint8_t start = 0);

}  // namespace testsupport
