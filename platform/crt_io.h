// The runtime library's file functions the container layer is written
// against, on top of POSIX. Paths are wide (UTF-16) strings; every position
// is 64-bit, so files beyond 2 GiB are handled.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "norvogmfile3/wide_string.h"

namespace crt {

// Buffered stream functions.
FILE* _wfopen(const platform::WCHAR* path, const platform::WCHAR* mode);
int64_t _ftelli64(FILE* file);
int _fseeki64(FILE* file, int64_t offset, int origin);
int _fileno(FILE* file);
// In words, the errno a failed _wfopen for reading left (EINVAL there is
// a file that is not a regular one); empty for 0.
std::string OpenFailureText(int reason);

// Low-level descriptors.
int _dup(int fd);
int64_t _lseeki64(int fd, int64_t offset, int origin);
int _read(int fd, void* buffer, unsigned int count);
int64_t _telli64(int fd);
int _close(int fd);

}  // namespace crt
