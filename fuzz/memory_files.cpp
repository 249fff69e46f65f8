/*
 * Serves one byte buffer in memory through stream and descriptor calls. _wfopen creates a position
 * record, a descriptor number for it and a stdio stream whose callbacks look that number up again.
 * Reads and seeks, from a stream or a descriptor, meet in ReadAt and SeekTo, which work on the
 * shared position. The state is global and has no lock, and Hold has to supply the buffer before
 * anything is opened.
 */
#include "fuzz/memory_files.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/crt_io.h"

namespace {

// An open file: its position, shared by the stream and every descriptor
// duplicated from it, as the kernel shares one open file's offset.
struct OpenFile {
  int64_t position = 0;
};

// Far above the descriptors the process really has.
constexpr int kFirstDescriptor = 1 << 20;

const uint8_t* held = nullptr;
size_t heldSize = 0;
// Owns the positions that descriptors points at. Closing a descriptor frees nothing here, so a
// duplicate's pointer stays good until Hold clears both.
std::vector<std::unique_ptr<OpenFile>> openFiles;
std::vector<OpenFile*> descriptors;  // [fd - kFirstDescriptor]; nullptr once closed

// Ties a stream to its descriptor so that _fileno can answer; CookieClose removes the entry.
struct Stream {
  FILE* file;
  int fd;
};
std::vector<Stream> streams;

OpenFile* Find(int fd) {
  if (fd < kFirstDescriptor) return nullptr;
  const size_t i = static_cast<size_t>(fd - kFirstDescriptor);
  return i < descriptors.size() ? descriptors[i] : nullptr;
}

// Slots are not reused: after 1048576 comes 1048577 even if the first was closed, so a stale
// number stays invalid until Hold empties the table.
int NewDescriptor(OpenFile* file) {
  descriptors.push_back(file);
  return kFirstDescriptor + static_cast<int>(descriptors.size() - 1);
}

// Short reads happen at the end: with 10 bytes held and position 7, a request for 8 copies 3, and
// the next returns 0. A position beyond the end also reads 0.
int64_t ReadAt(OpenFile* file, void* buffer, size_t count) {
  if (file->position >= static_cast<int64_t>(heldSize)) return 0;
  const size_t left = heldSize - static_cast<size_t>(file->position);
  const size_t n = count < left ? count : left;
  std::memcpy(buffer, held + file->position, n);
  file->position += static_cast<int64_t>(n);
  return static_cast<int64_t>(n);
}

int64_t SeekTo(OpenFile* file, int64_t offset, int origin) {
  int64_t base = 0;
  if (origin == SEEK_CUR) {
    base = file->position;
  } else if (origin == SEEK_END) {
    base = static_cast<int64_t>(heldSize);
  } else if (origin != SEEK_SET) {
    errno = EINVAL;
    return -1;
  }
  // The base is never negative, so adding a negative offset cannot overflow; a positive one is
  // checked by subtraction. With 10 bytes held, SEEK_END and -4 give 6, while -11 fails and leaves
  // the position alone.
  if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) {
    errno = EINVAL;
    return -1;
  }
  file->position = base + offset;
  return file->position;
}

// The stream's functions; its cookie is its descriptor.
int CookieDescriptor(void* cookie) { return static_cast<int>(reinterpret_cast<intptr_t>(cookie)); }

ssize_t CookieRead(void* cookie, char* buffer, size_t size) {
  OpenFile* file = Find(CookieDescriptor(cookie));
  if (file == nullptr) {
    errno = EBADF;
    return -1;
  }
  return static_cast<ssize_t>(ReadAt(file, buffer, size));
}

int CookieSeek(void* cookie, off64_t* offset, int origin) {
  OpenFile* file = Find(CookieDescriptor(cookie));
  if (file == nullptr) {
    errno = EBADF;
    return -1;
  }
  const int64_t at = SeekTo(file, *offset, origin);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

int CookieClose(void* cookie) {
  const int fd = CookieDescriptor(cookie);
  // The entry goes before the stream is freed, as a later stream may get the same address and
  // _fileno would then find the old descriptor.
  for (size_t i = 0; i < streams.size(); ++i) {
    if (streams[i].fd == fd) {
      streams.erase(streams.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  return crt::_close(fd);
}

}  // namespace

namespace memory_files {

void Hold(const uint8_t* data, size_t size) {
  held = data;
  heldSize = size;
  descriptors.clear();
  openFiles.clear();
  streams.clear();
}

// Counts a stream's own descriptor as well as duplicates, until each is closed.
int OpenDescriptors() {
  int n = 0;
  for (const OpenFile* file : descriptors) n += file != nullptr ? 1 : 0;
  return n;
}

}  // namespace memory_files

namespace crt {

FILE* _wfopen(const platform::WCHAR* path, const platform::WCHAR* mode) {
  if (path == nullptr || mode == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  if (std::u16string_view(path) != memory_files::kPath) {
    errno = ENOENT;
    return nullptr;
  }
  openFiles.push_back(std::make_unique<OpenFile>());
  const int fd = NewDescriptor(openFiles.back().get());
  cookie_io_functions_t functions{};
  functions.read = CookieRead;
  functions.seek = CookieSeek;
  functions.close = CookieClose;
  // The cookie is the number, not a pointer, so a callback on a closed descriptor gets EBADF from
  // Find.
  FILE* file = fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), "r", functions);
  if (file == nullptr) {
    _close(fd);
    return nullptr;
  }
  streams.push_back({file, fd});
  return file;
}

// Can lag behind _telli64 on the same descriptor, since stdio reads ahead into its own buffer.
int64_t _ftelli64(FILE* file) { return static_cast<int64_t>(ftello(file)); }

int _fseeki64(FILE* file, int64_t offset, int origin) { return fseeko(file, static_cast<off_t>(offset), origin); }

int _fileno(FILE* file) {
  for (const Stream& s : streams) {
    if (s.file == file) return s.fd;
  }
  errno = EBADF;
  return -1;
}

int _dup(int fd) {
  OpenFile* file = Find(fd);
  if (file == nullptr) {
    errno = EBADF;
    return -1;
  }
  return NewDescriptor(file);
}

int64_t _lseeki64(int fd, int64_t offset, int origin) {
  OpenFile* file = Find(fd);
  if (file == nullptr) {
    errno = EBADF;
    return -1;
  }
  return SeekTo(file, offset, origin);
}

int _read(int fd, void* buffer, unsigned int count) {
  OpenFile* file = Find(fd);
  if (file == nullptr) {
    errno = EBADF;
    return -1;
  }
  return static_cast<int>(ReadAt(file, buffer, count));
}

int64_t _telli64(int fd) { return _lseeki64(fd, 0, SEEK_CUR); }

int _close(int fd) {
  if (Find(fd) == nullptr) {
    errno = EBADF;
    return -1;
  }
  descriptors[static_cast<size_t>(fd - kFirstDescriptor)] = nullptr;
  return 0;
}

}  // namespace crt
