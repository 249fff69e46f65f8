/*
 * Builds single packets as plain byte vectors, ready to be placed on pages. Most are written field
 * by field in wire order through small append helpers, little-endian for OGM, Skeleton and comment
 * blocks, big-endian for Theora's identification fields. The Vorbis headers come from a
 * short-lived libvorbis encoder instead. The OGM header functions only fill a struct, which
 * OgmHeaderPacket then turns into bytes, so a test can alter any field in between.
 */
#include "tests/support/stream_packets.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace testsupport {

namespace {

// Writes the low width bytes of v, lowest first, and drops the rest: 300 in two bytes is 2C 01.
void PutLe(Bytes& out, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The same with the highest byte first: 300 in two bytes is 01 2C.
void PutBe(Bytes& out, uint64_t v, int width) {
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Text longer than width is cut and shorter text is padded with zeros; text that fills the field
// has no terminator.
void PutText(Bytes& out, const std::string& s, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}

// Vendor string and no user comments, lengths little-endian.
void PutCommentBlock(Bytes& out, const std::string& vendor, const std::vector<std::string>& fields = {}) {
  PutLe(out, vendor.size(), 4);
  out.insert(out.end(), vendor.begin(), vendor.end());
  PutLe(out, fields.size(), 4);
  for (const std::string& field : fields) {
    PutLe(out, field.size(), 4);
    out.insert(out.end(), field.begin(), field.end());
  }
}

// The packet's memory belongs to the encoder state, so the bytes must be copied out before that is
// cleared.
Bytes Copy(const ogg_packet& p) { return Bytes(p.packet, p.packet + p.bytes); }

}  // namespace

OgmStreamHeader OgmVideo(const std::string& fourCC, int64_t timeUnit, int32_t width,
                         int32_t height) {
  OgmStreamHeader h;
  h.streamType = "video";
  h.subtype = fourCC;
  h.timeUnit = timeUnit;
  // With one sample per unit, timeUnit is the length of a frame: 400000 units of 100 ns are 40 ms,
  // or 25 frames a second.
  h.samplesPerUnit = 1;
  h.bufferSize = 1024 * 1024;
  h.bitsPerSample = 24;
  h.width = width;
  h.height = height;
  return h;
}

OgmStreamHeader OgmAudio(const std::string& formatTagHex, int64_t sampleRate, int16_t channels,
                         int32_t avgBytesPerSec) {
  OgmStreamHeader h;
  h.streamType = "audio";
  h.subtype = formatTagHex;
  // One second in 100-ns units, which makes samplesPerUnit the sample rate itself.
  h.timeUnit = 10000000;
  h.samplesPerUnit = sampleRate;
  h.defaultLength = 1;
  h.bufferSize = 4096;
  h.bitsPerSample = 16;
  h.channels = channels;
  // Two bytes a channel, to agree with the 16 bits per sample above: 4 for stereo.
  h.blockAlign = static_cast<int16_t>(channels * 2);
  h.avgBytesPerSec = avgBytesPerSec;
  return h;
}

OgmStreamHeader OgmText() {
  OgmStreamHeader h;
  h.streamType = "text";
  h.subtype = "";
  h.timeUnit = 10000;  // one unit a millisecond
  h.samplesPerUnit = 1;
  return h;
}

Bytes OgmHeaderPacket(const OgmStreamHeader& h, uint8_t typeByte) {
  Bytes p = {typeByte};
  PutText(p, h.streamType, 8);
  PutText(p, h.subtype, 4);
  // Written as given; another value here does not change the packet's real length.
  PutLe(p, static_cast<uint32_t>(h.size), 4);
  PutLe(p, static_cast<uint64_t>(h.timeUnit), 8);
  PutLe(p, static_cast<uint64_t>(h.samplesPerUnit), 8);
  PutLe(p, static_cast<uint32_t>(h.defaultLength), 4);
  PutLe(p, static_cast<uint32_t>(h.bufferSize), 4);
  PutLe(p, static_cast<uint16_t>(h.bitsPerSample), 2);
  // Two bytes of padding after the 16-bit field, so that the part that depends on the stream type
  // starts at byte 45.
  PutLe(p, 0, 2);
  if (h.streamType == "audio") {
    PutLe(p, static_cast<uint16_t>(h.channels), 2);
    PutLe(p, static_cast<uint16_t>(h.blockAlign), 2);
    PutLe(p, static_cast<uint32_t>(h.avgBytesPerSec), 4);
  } else {
    PutLe(p, static_cast<uint32_t>(h.width), 4);
    PutLe(p, static_cast<uint32_t>(h.height), 4);
  }
  // Both branches wrote 8 bytes, so these four zeros end the packet at 57 bytes for every stream
  // type.
  PutLe(p, 0, 4);
  return p;
}

Bytes OgmDataPacket(const Bytes& payload, bool keyframe, int lengthBytes, uint64_t duration) {
  if (lengthBytes < 0 || lengthBytes > 7) throw std::invalid_argument("0 to 7 length bytes");
  // lenbytes = (b >> 6) | ((b & 2) << 1)
  const unsigned b = ((static_cast<unsigned>(lengthBytes) & 3u) << 6) |
                     (((static_cast<unsigned>(lengthBytes) >> 2) & 1u) << 1) | (keyframe ? 8u : 0u);
  Bytes p = {static_cast<uint8_t>(b)};
  // Only the low lengthBytes bytes are kept: with a count of 0 the duration is not written at all,
  // and 300 in one byte becomes 44.
  PutLe(p, duration, lengthBytes);
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

Bytes OgmDataPacket(size_t payloadSize, bool keyframe) {
  return OgmDataPacket(Filler(payloadSize, 1), keyframe);
}

Bytes OgmCommentPacket(const std::string& vendor, const std::vector<std::string>& fields) {
  Bytes p = {0x03, 'v', 'o', 'r', 'b', 'i', 's'};
  PutCommentBlock(p, vendor, fields);
  p.push_back(1);  // framing bit
  return p;
}

Bytes TheoraIdentPacket(const TheoraInfo& t) {
  Bytes p = {0x80, 't', 'h', 'e', 'o', 'r', 'a', t.vmaj, t.vmin, t.vrev};
  // The frame size in 16-pixel macroblocks, rounded up: a height of 240 gives 15, and 250 gives
  // 16.
  PutBe(p, (t.picW + 15) / 16, 2);  // FMBW
  PutBe(p, (t.picH + 15) / 16, 2);  // FMBH
  PutBe(p, t.picW, 3);
  PutBe(p, t.picH, 3);
  p.push_back(0);  // PICX
  p.push_back(0);  // PICY
  PutBe(p, t.frn, 4);
  PutBe(p, t.frd, 4);
  PutBe(p, t.parn, 3);
  PutBe(p, t.pard, 3);
  p.push_back(t.colourSpace);
  PutBe(p, t.nominalBitRate, 3);
  // QUAL(6) KFGSHIFT(5) PF(2) reserved(3)
  const unsigned last = ((t.quality & 63u) << 10) | ((t.kfgShift & 31u) << 5);
  PutBe(p, last, 2);
  return p;
}

Bytes TheoraCommentPacket(const std::string& vendor) {
  Bytes p = {0x81, 't', 'h', 'e', 'o', 'r', 'a'};
  PutCommentBlock(p, vendor);
  return p;
}

// Made at its full size, then the identification written over its start:
// GCC 12 at -O3 takes growing a seven-byte vector for an out-of-bounds
// memmove (-Warray-bounds).
Bytes TheoraSetupPacket(size_t size, uint8_t fill) {
  static constexpr uint8_t kIdentification[] = {0x82, 't', 'h', 'e', 'o', 'r', 'a'};
  // A size below 7 is raised to 7, so the copy below always has room.
  Bytes p(std::max(size, sizeof kIdentification), fill);
  std::copy(std::begin(kIdentification), std::end(kIdentification), p.begin());
  return p;
}

VorbisHeaders MakeVorbisHeaders(int channels, long sampleRate, float quality) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  // A refused setup still needs vorbis_info_clear, because vorbis_info_init has already allocated
  // memory.
  if (vorbis_encode_init_vbr(&vi, channels, sampleRate, quality) != 0) {
    vorbis_info_clear(&vi);
    throw std::runtime_error("the Vorbis encoder refused the settings");
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "ENCODER", "norv-test");
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);

  ogg_packet ident;
  ogg_packet comment;
  ogg_packet setup;
  vorbis_analysis_headerout(&vd, &vc, &ident, &comment, &setup);
  VorbisHeaders h;
  h.identification = Copy(ident);
  h.comment = Copy(comment);
  h.setup = Copy(setup);
  // Read before vorbis_info_clear, which wipes the struct.
  h.nominalBitRate = vi.bitrate_nominal;

  // Torn down in reverse order of setup, since the block refers to the DSP state and that refers
  // to vi.
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return h;
}

Bytes SkeletonHeadPacket() {
  Bytes p = {'f', 'i', 's', 'h', 'e', 'a', 'd', '\0'};
  PutLe(p, 3, 2);        // version major
  PutLe(p, 0, 2);        // version minor
  PutLe(p, 0, 8);        // presentation time numerator
  PutLe(p, 1000, 8);     // presentation time denominator
  PutLe(p, 0, 8);        // base time numerator
  PutLe(p, 1000, 8);     // base time denominator
  p.resize(p.size() + 20, 0);  // UTC
  PutLe(p, 0, 8);        // segment length
  PutLe(p, 0, 8);        // content byte offset
  return p;
}

Bytes SkeletonBonePacket(uint32_t serial) {
  Bytes p = {'f', 'i', 's', 'b', 'o', 'n', 'e', '\0'};
  // Counted from this field's own position, byte 8: the fixed part is 52 bytes long, and 52 - 8 =
  // 44. A change to the fields below must keep this in step.
  PutLe(p, 44, 4);      // offset of the message headers
  PutLe(p, serial, 4);
  PutLe(p, 3, 4);       // header packets
  // The rate 25/1 and the shift 6 match the defaults of TheoraInfo; they do not follow a stream
  // built with other values.
  PutLe(p, 25, 8);      // granule rate numerator
  PutLe(p, 1, 8);       // granule rate denominator
  PutLe(p, 0, 8);       // base granule
  PutLe(p, 0, 4);       // preroll
  p.push_back(6);       // granule shift
  p.resize(p.size() + 3, 0);
  const char* msg = "Content-Type: video/theora\r\n";
  // strlen leaves out the terminating zero, so the packet ends with the line break.
  p.insert(p.end(), msg, msg + std::strlen(msg));
  return p;
}

Bytes Filler(size_t n, uint8_t start) {
  Bytes b(n);
  // The cast wraps past 255: from start 250, the seventh byte is 0.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(start + i);
  return b;
}

}  // namespace testsupport
