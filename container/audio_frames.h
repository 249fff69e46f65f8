// The samples the frames of a compressed audio stream hold, from the
// frames' own headers: MPEG audio (layers I, II and III of MPEG-1, MPEG-2
// and MPEG-2.5).
#pragma once

#include <cstddef>
#include <cstdint>

namespace container {

// One MPEG audio frame header, read from four bytes.
struct MpegFrame {
  int64_t samples = 0;    // the samples it decodes to
  int64_t length = 0;   // its bytes, header included; 0 for free format
};

// The header at p (n bytes available); false where there is none.
bool ReadMpegFrame(const uint8_t* p, size_t n, MpegFrame* frame);

// Counts the samples of the MPEG audio frames in a stream's packets, one
// packet after another: a frame that runs on into the next packet is
// passed over there. (An encoder's Info frame is a frame like the others:
// decoders hand out its samples.)
class MpegFrameCounter {
 public:
  // The samples of the frames whose headers are in the payload; -1 when it
  // holds none (not MPEG audio, or a free-format stream).
  int64_t Count(const uint8_t* payload, size_t n);

 private:
  int64_t skip = 0;
};

}  // namespace container
