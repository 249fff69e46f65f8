// The streams of a file that the reader does not use, and why: what a first
// packet says a stream carries, for the listings and the refusals that name
// them ("Dirac video is not supported").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace container {

struct SkippedStream {
  int32_t serial = 0;
  // What the stream carries, as its first packet says: "Dirac video",
  // "a second Theora video", "an unknown stream".
  std::string what;
  // Why it is not used: "is not supported", "has a damaged header".
  std::string why;
  std::string Text() const { return what + " " + why; }
};

// What a stream whose first packet starts with these bytes carries, and why
// a reader that left it unused did so. videoTaken: the file's one video
// stream was found before it.
SkippedStream DescribeSkippedStream(int32_t serial, const uint8_t* p, size_t n, bool videoTaken);

}  // namespace container
