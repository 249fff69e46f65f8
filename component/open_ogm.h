// The container reader of the component's open file, which also gives the
// comment headers of the file's streams: read, when first asked for, from
// the file the scan opened, over the pages the scan indexed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "container/ogm.h"

namespace component {

// The fields of a comment header in the order it holds them, each as it is
// stored ("NAME=value").
using CommentFields = std::vector<std::string>;

// The fields of a Vorbis-comment packet ("\x03vorbis" or "\x81theora", a
// vendor string, a count and that many length-prefixed fields); false when
// the packet is not a whole one.
bool ParseCommentPacket(const uint8_t* data, size_t size, CommentFields* out);

class OpenOgm final : public container::COgm {
 public:
  using COgm::COgm;

  // The comment fields of stream serial (empty when its second packet is no
  // comment header); false when the file could not be read. The headers of
  // all the file's streams are read on the first call, in one pass from the
  // first stream's first page to the pages that complete the second
  // packets.
  bool CommentsOf(int32_t serial, const CommentFields** fields);

 private:
  bool ReadComments();

  bool commentsRead = false;
  std::map<int32_t, CommentFields> comments;
};

}  // namespace component
