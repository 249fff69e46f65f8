// The comment headers of a file's streams: Vorbis comments, as Vorbis and
// Theora streams keep them in their second packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace container {

// The fields of a comment header in the order it holds them, each as it is
// stored ("NAME=value").
using CommentFields = std::vector<std::string>;

// The fields of a Vorbis-comment packet ("\x03vorbis" or "\x81theora", a
// vendor string, a count and that many length-prefixed fields); false when
// the packet is not a whole one.
bool ParseCommentPacket(const uint8_t* data, size_t size, CommentFields* out);

}  // namespace container
