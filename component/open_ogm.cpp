#include "component/open_ogm.h"

namespace component {

bool OpenOgm::CommentsOf(int32_t serial, const CommentFields** fields) {
  static const CommentFields kNone;
  if (!commentsRead && !ReadComments()) return false;
  const auto it = comments.find(serial);
  *fields = it == comments.end() ? &kNone : &it->second;
  return true;
}

bool OpenOgm::ReadComments() {
  std::map<int32_t, CommentFields> read;
  if (!ReadCommentHeaders(&read)) return false;
  comments = std::move(read);
  commentsRead = true;
  return true;
}

}  // namespace component
