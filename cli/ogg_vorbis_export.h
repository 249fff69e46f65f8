// A Vorbis track of an Ogg file (native, or Vorbis an OGM carries) as an
// Ogg Vorbis stream of its own: its three headers, then its audio packets
// with the granule positions their block sizes give and an end-of-stream
// page, as the Ogg Vorbis tools expect.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace container {
class CStreamReader;
}

namespace cli {

struct OggVorbisResult {
  bool ok = false;
  std::string message;
  uint64_t written = 0;   // bytes
  int64_t samples = 0;    // the last granule position written
};

// Reads the reader's packets from where it stands (just past the headers,
// on a reader fresh from the scan) and writes the stream to out.
OggVorbisResult WriteOggVorbis(container::CStreamReader& reader, FILE* out);

}  // namespace cli
