#include "container/audio_frames.h"

#include <cstring>

namespace container {

namespace {

// Bit rates in kbit/s by index 1 to 14.
constexpr int kMpeg1Rates[3][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // layer I
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // layer II
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // layer III
};
constexpr int kMpeg2Rates[2][14] = {
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},  // layer I
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // layers II and III
};
constexpr int kSampleRates[3] = {44100, 48000, 32000};  // MPEG-1; halved for MPEG-2, quartered for 2.5

}  // namespace

bool ReadMpegFrame(const uint8_t* p, size_t n, MpegFrame* frame) {
  if (n < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  const int version = (p[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
  const int layerBits = (p[1] >> 1) & 3;  // 1: III, 2: II, 3: I
  const int rateIndex = p[2] >> 4;
  const int srIndex = (p[2] >> 2) & 3;
  const int padding = (p[2] >> 1) & 1;
  if (version == 1 || layerBits == 0 || rateIndex == 15 || srIndex == 3) return false;
  const int layer = 4 - layerBits;  // 1, 2 or 3
  const bool mpeg1 = version == 3;
  const int64_t sampleRate = kSampleRates[srIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  frame->samples = layer == 1 ? 384 : (layer == 3 && !mpeg1) ? 576 : 1152;
  frame->length = 0;
  if (rateIndex != 0) {
    const int64_t kbps = mpeg1 ? kMpeg1Rates[layer - 1][rateIndex - 1] : kMpeg2Rates[layer == 1 ? 0 : 1][rateIndex - 1];
    const int64_t bitRate = kbps * 1000;
    if (layer == 1) {
      frame->length = (12 * bitRate / sampleRate + padding) * 4;
    } else {
      frame->length = frame->samples / 8 * bitRate / sampleRate + padding;
    }
  }
  return true;
}

int64_t MpegFrameCounter::Count(const uint8_t* payload, size_t n) {
  MpegFrame f;
  size_t at = 0;
  // A packet that starts with a frame starts one (ogmmerge puts a frame in
  // each packet, whatever follows it); one that does not carries on the
  // frame begun in the packet before, or starts with bytes that are none.
  if (ReadMpegFrame(payload, n, &f)) {
    skip = 0;
  } else {
    at = skip < static_cast<int64_t>(n) ? static_cast<size_t>(skip) : n;
    skip -= static_cast<int64_t>(at);
    if (at == n) return 0;
    while (at + 4 <= n && !ReadMpegFrame(payload + at, n - at, &f)) ++at;
  }
  int64_t samples = 0;
  bool any = false;
  // Frames follow one another; bytes after them that are no frame (an
  // encoder's padding, a tag) are passed over.
  while (at + 4 <= n && ReadMpegFrame(payload + at, n - at, &f)) {
    if (f.length <= 0) return any ? samples : -1;  // free format: lengths unknown
    any = true;
    samples += f.samples;
    const size_t end = at + static_cast<size_t>(f.length);
    if (end > n) {
      skip = static_cast<int64_t>(end - n);
      break;
    }
    at = end;
  }
  return any ? samples : -1;
}

}  // namespace container
