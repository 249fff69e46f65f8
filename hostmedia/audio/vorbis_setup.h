// Reads a Vorbis stream's identification and setup headers for the few
// things libavcodec's Vorbis decoder does otherwise than the format defines
// them (and libvorbis, its reference decoder, does them), so that such a
// stream is decoded by libvorbis while every other goes to the faster
// libavcodec:
//   - a floor of type 0, which libavcodec computes by other arithmetic than
//     the reference's;
//   - a floor of type 1 whose range (2^rangebits) ends below the highest
//     bin its residue reaches: the format carries the floor's last value on
//     to the end of the block, libavcodec leaves those bins silent (oggenc
//     writes this for the LFE channel of six channels at -q -1);
//   - a residue whose end lies beyond the block it is decoded into: the
//     format cuts it to the block, libavcodec drops the packet or reads a
//     partition less;
//   - a codebook with a single entry of a one-bit codeword, which the
//     format decodes whatever the bit is and libavcodec only for a 0 bit.
// What libavcodec refuses outright (codebooks of lookup type 2, more than
// 16 dimensions) it says when it is opened; that is not looked for here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostmedia::audio {

// Why libavcodec would not decode a stream of these headers to libvorbis's
// samples: a short phrase, empty when it would. A header this reader cannot
// follow to its end counts as such a reason too (libvorbis then decodes,
// which is never wrong).
std::string LavcVorbisDiffers(const std::vector<uint8_t>& identification, const std::vector<uint8_t>& setup);

}  // namespace hostmedia::audio
