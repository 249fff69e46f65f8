#include "container/skipped_streams.h"

#include "container/codec_id.h"
#include "container/ogm_packet.h"

namespace container {

namespace {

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
  const Codec codec = RecogniseCodec(p, n);
  if (*CodecDescription(codec) != '\0') {
    s.what = CodecDescription(codec);
    if (!IsCodecRead(codec)) {
      s.why = "is not supported";
    } else if (IsVideoCodec(codec) && videoTaken) {
      s.what = "a second " + s.what;
      s.why = "is not used (one video stream is read)";
    } else {
      s.why = "has a header that cannot be read";
    }
    return s;
  }
  // An OGM stream header: its type and subtype.
  if (IsOgmStreamHeader(p, n)) {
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
