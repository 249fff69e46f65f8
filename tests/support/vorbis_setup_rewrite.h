// Rewrites a Vorbis setup header so that one of its codebooks of lookup
// type 1 is stored as lookup type 2: every entry's values written out one by
// one (the layout the libVorbis 1.0 beta encoders used), the same vectors
// exactly, so libvorbis decodes the stream to the same samples while
// libavcodec's decoder, which knows no lookup type 2, refuses it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The setup header with the smallest lookup-type-1 codebook rewritten; empty
// when the packet is no setup header or has no such codebook.
std::vector<uint8_t> SetupWithLookupType2(const std::vector<uint8_t>& setup);

// A copy of an Ogg Vorbis file (the setup header on one page, ending there)
// with its setup header rewritten as above, written to `out`; false when
// the file has no such header.
bool WriteWithLookupType2(const std::string& in, const std::string& out);

}  // namespace testsupport
