// The container reader of the component's open file, which also keeps the
// comment headers of the file's streams: read by the container when first
// asked for.
#pragma once

#include <cstdint>
#include <map>

#include "container/ogm.h"

namespace component {

using container::CommentFields;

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
