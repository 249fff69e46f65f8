// A small Vorbis stream written field by field, for what no encoder at hand
// writes: mono, 44.1 kHz, blocks of 256 samples, one floor of type 1 (a
// line over the block), one residue of type 1 whose partitions each take
// one of two codebooks, the audio packets filled from a fixed pseudo-random
// sequence. With singleEntryBook the second codebook has a single entry,
// its codeword one bit long, which the format decodes whatever the bit is.
#pragma once

#include "tests/support/ogg_page.h"

namespace testsupport {

struct SyntheticVorbis {
  bool singleEntryBook = false;
  int packets = 690;  // about two seconds
};

// The bytes of an Ogg file of that one stream.
Bytes WriteSyntheticVorbis(const SyntheticVorbis& how);

}  // namespace testsupport
