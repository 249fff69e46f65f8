#include "container/skipped_streams.h"

#include <cstring>

namespace container {

namespace {

struct KnownStream {
  const char* magic;
  size_t length;
  const char* what;
  // A kind the reader reads, left unused only for a damaged header (or, for
  // video, as a second video stream).
  bool readable;
  bool video;
};

const KnownStream kKnown[] = {
    {"\x80theora", 7, "Theora video", true, true},
    {"\x01vorbis", 7, "Vorbis audio", true, false},
    {"OpusHead", 8, "Opus audio", true, false},
    {"\x7F" "FLAC", 5, "FLAC audio", true, false},
    {"Speex   ", 8, "Speex audio", true, false},
    {"BBCD\0", 5, "Dirac video", false, true},
    {"OVP80", 5, "VP8 video", false, true},
    {"\x80" "daala", 6, "Daala video", false, true},
    {"\x80YUV4MPEG", 9, "YUV4MPEG video", false, true},
    {"\x89PNG", 4, "PNG pictures", false, true},
    {"\x8AMNG", 4, "MNG pictures", false, true},
    {"\x8BJNG", 4, "JNG pictures", false, true},
    {"CELT    ", 8, "CELT audio", false, false},
    {"PCM     ", 8, "Ogg PCM audio", false, false},
    {"OggMIDI", 7, "MIDI", false, false},
    {"\x80kate\0\0\0", 8, "Kate text", false, false},
    {"CMML\0\0\0\0", 8, "CMML text", false, false},
    {"fishead\0", 8, "Skeleton metadata", false, false},
    {"\x80" "fisbone", 8, "Skeleton metadata", false, false},
};

constexpr size_t kOgmHeaderPacketSize = 57;

std::string Printable(const uint8_t* p, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && p[i] != 0; ++i) out.push_back(p[i] >= 0x20 && p[i] < 0x7F ? static_cast<char>(p[i]) : '?');
  return out;
}

}  // namespace

SkippedStream DescribeSkippedStream(int32_t serial, const uint8_t* p, size_t n, bool videoTaken) {
  SkippedStream s;
  s.serial = serial;
  if (p == nullptr) n = 0;
  for (const KnownStream& k : kKnown) {
    if (n < k.length || std::memcmp(p, k.magic, k.length) != 0) continue;
    s.what = k.what;
    if (!k.readable) {
      s.why = "is not supported";
    } else if (k.video && videoTaken) {
      s.what = "a second " + s.what;
      s.why = "is not used (one video stream is read)";
    } else {
      s.why = "has a header that cannot be read";
    }
    return s;
  }
  // An OGM stream header: its type and subtype.
  if (n >= kOgmHeaderPacketSize && (p[0] & 7) == 1) {
    const std::string type = Printable(p + 1, 8);
    const std::string subtype = Printable(p + 9, 4);
    if (type == "video" && videoTaken) {
      s.what = "a second OGM video (" + subtype + ")";
      s.why = "is not used (one video stream is read)";
    } else {
      s.what = "an OGM stream of type \"" + type + "\"";
      s.why = "is not supported";
    }
    return s;
  }
  s.what = n == 0 ? "a stream without a first packet" : "a stream of an unknown kind";
  s.why = "is not supported";
  return s;
}

}  // namespace container
