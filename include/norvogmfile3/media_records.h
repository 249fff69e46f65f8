// The platform's published media records: a bitmap header describing a
// video format and the wave format records describing audio. All are
// little-endian and packed, as they travel in byte buffers.
#pragma once

#include <cstdint>

#include "guid.h"

namespace platform {

// 40 bytes, little-endian, as the video compression manager passes it.
struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// Format tags of the wave format records (wFormatTag) the component hands
// out and the host's audio decoder takes.
inline constexpr uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr uint16_t WAVE_FORMAT_ADPCM = 0x0002;       // Microsoft ADPCM
inline constexpr uint16_t WAVE_FORMAT_ALAW = 0x0006;
inline constexpr uint16_t WAVE_FORMAT_MULAW = 0x0007;
inline constexpr uint16_t WAVE_FORMAT_IMA_ADPCM = 0x0011;
inline constexpr uint16_t WAVE_FORMAT_GSM610 = 0x0031;
inline constexpr uint16_t WAVE_FORMAT_MPEG = 0x0050;        // MPEG-1 layers 1 and 2
inline constexpr uint16_t WAVE_FORMAT_MPEGLAYER3 = 0x0055;  // MP3
inline constexpr uint16_t WAVE_FORMAT_AAC = 0x00FF;
inline constexpr uint16_t WAVE_FORMAT_AC3 = 0x2000;
inline constexpr uint16_t WAVE_FORMAT_DTS = 0x2001;
inline constexpr uint16_t WAVE_FORMAT_VORBIS = 0x674F;      // "Og": Vorbis
// Native Ogg Opus, FLAC and Speex: the bytes are a fresh Ogg stream that
// starts with the codec's own header packets.
inline constexpr uint16_t WAVE_FORMAT_OGG_OPUS = 0x704F;    // "Op": Opus
inline constexpr uint16_t WAVE_FORMAT_OGG_FLAC = 0xF1AC;    // FLAC
inline constexpr uint16_t WAVE_FORMAT_OGG_SPEEX = 0xA109;   // Speex
inline constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

#pragma pack(push, 1)
// 18 bytes; cbSize extra bytes follow it in a buffer.
struct WAVEFORMATEX {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
};

// 40 bytes: a WAVEFORMATEX with wFormatTag WAVE_FORMAT_EXTENSIBLE and
// cbSize 22, then the valid bits, the speaker mask and the sample format.
struct WAVEFORMATEXTENSIBLE {
  WAVEFORMATEX Format;
  uint16_t wValidBitsPerSample;
  uint32_t dwChannelMask;
  GUID SubFormat;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);

// SubFormat of integer PCM.
inline constexpr GUID KSDATAFORMAT_SUBTYPE_PCM = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Builds a FourCC from its four characters, the first in the low byte.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

}  // namespace platform
