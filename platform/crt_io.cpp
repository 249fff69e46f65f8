#include "platform/crt_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace crt {

FILE* _wfopen(const platform::WCHAR* path, const platform::WCHAR* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  std::string narrowPath;
  if (!platform::FileNameFromWide(path, &narrowPath)) {
    errno = EINVAL;
    return nullptr;
  }
  std::string narrowMode = platform::Utf8FromWide(mode);
  // Binary and text modes are the same on this system.
  std::string posixMode;
  for (char c : narrowMode) {
    if (c != 'b' && c != 't') posixMode.push_back(c);
  }
  if (posixMode != "r") {
    posixMode.push_back('e');  // close on exec
    return std::fopen(narrowPath.c_str(), posixMode.c_str());
  }
  // For reading, only a regular file is opened: a FIFO would block the
  // open until a writer came, a device or a /proc file (whose size says
  // nothing) could be read without end. The open itself does not wait.
  // errno tells why: EISDIR for a directory, EINVAL for any other file
  // that is not a regular one, 0 for an empty file (which is there and
  // opens, but holds nothing), the system's own reason otherwise.
  const int fd = open(narrowPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int reason = errno;
    close(fd);
    errno = reason;
    return nullptr;
  }
  if (!S_ISREG(st.st_mode) || st.st_size == 0) {
    close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? 0 : EINVAL;
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int reason = errno;
    close(fd);
    errno = reason;
    return nullptr;
  }
  FILE* file = fdopen(fd, "r");
  if (file == nullptr) {
    const int reason = errno;
    close(fd);
    errno = reason;
  }
  return file;
}

std::string OpenFailureText(int reason) {
  if (reason == 0) return {};
  if (reason == EINVAL) return "Not a regular file";
  return std::strerror(reason);
}

int64_t _ftelli64(FILE* file) { return static_cast<int64_t>(ftello(file)); }

int _fseeki64(FILE* file, int64_t offset, int origin) {
  return fseeko(file, static_cast<off_t>(offset), origin);
}

int _fileno(FILE* file) { return fileno(file); }

// The copy shares its file position with the original, so a seek or read through one moves the
// other; it is also closed on exec.
int _dup(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 0); }

int64_t _lseeki64(int fd, int64_t offset, int origin) {
  return static_cast<int64_t>(lseek(fd, static_cast<off_t>(offset), origin));
}

int _read(int fd, void* buffer, unsigned int count) {
  for (;;) {
    ssize_t n = read(fd, buffer, count);
    // A signal that arrives before any byte is read is not an error to the caller, so the read
    // starts again.
    if (n < 0 && errno == EINTR) continue;
    return static_cast<int>(n);
  }
}

int64_t _telli64(int fd) { return _lseeki64(fd, 0, SEEK_CUR); }

int _close(int fd) { return close(fd); }

}  // namespace crt
