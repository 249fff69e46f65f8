#include "cli/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cli {

std::string InputFileProblem(const std::string& path) {
  // Opening is the only true test of reading (permissions, ACLs, a file
  // system mounted without access); O_NONBLOCK keeps a FIFO from hanging.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::strerror(errno);
  struct stat st{};
  const int rc = ::fstat(fd, &st);
  const int err = errno;
  ::close(fd);
  if (rc != 0) return std::strerror(err);
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  return "";
}

}  // namespace cli
