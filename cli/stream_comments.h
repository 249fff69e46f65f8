// The comments of a file's streams: the Vorbis-comment packet every OGM,
// Vorbis and Theora stream carries as its second header (LANGUAGE=English,
// TITLE=..., as ogmmerge -c and ffmpeg write them).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cli {

// The fields in the order the packet holds them, each split at its first
// '=' (a field without one has an empty value).
using Comments = std::vector<std::pair<std::string, std::string>>;

// The fields of a comment packet; false when it is not one ("\x03vorbis"
// or "\x81theora" and a well-formed list).
bool ParseCommentPacket(const uint8_t* data, size_t size, Comments* out);

// Reads path from its start up to the second packet of each serial asked
// for, and gives the comments of those whose second packet is a comment
// packet. A file that cannot be read gives what was found before.
std::map<int32_t, Comments> ReadStreamComments(const std::string& path, const std::set<int32_t>& serials);

// The value of the first field named key (case ignored); empty when none.
std::string CommentValue(const Comments& comments, const std::string& key);

}  // namespace cli
