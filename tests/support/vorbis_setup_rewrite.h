// Rewrites a Vorbis setup header so that a stream that libvorbis decodes to
// the same samples as before is one libavcodec's decoder refuses or decodes
// otherwise:
//   - one of its codebooks of lookup type 1 stored as lookup type 2: every
//     entry's values written out one by one (the layout the libVorbis 1.0
//     beta encoders used), the same vectors exactly; libavcodec knows no
//     lookup type 2;
//   - every residue's end moved on: a residue that already reached the end
//     of its block (a stream coded to the full band) then reaches beyond it,
//     which the format cuts back to the block, and libavcodec does not.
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

// The setup header with `extra` added to every residue's end; empty when the
// packet is no setup header.
std::vector<uint8_t> SetupWithResiduesWidened(const std::vector<uint8_t>& setup, uint32_t extra);
// A copy of an Ogg Vorbis file with its setup header so rewritten, as
// WriteWithLookupType2 writes its copy.
bool WriteWithResiduesWidened(const std::string& in, const std::string& out, uint32_t extra);

}  // namespace testsupport
