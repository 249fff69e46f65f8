/*
 * Creates uniquely named files and directories for tests and ties their lifetime to an object. The
 * constructors either leave an existing path behind or throw, and the destructors remove whatever
 * is at that path. TempFile closes its descriptor before construction ends, so users open the file
 * again by path.
 */
#include "tests/support/temp_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace testsupport {

namespace {

std::string TempRoot() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return (dir != nullptr && *dir != '\0') ? dir : "/tmp";
}

// Plain ASCII paths only: each character becomes one UTF-16 unit.
std::u16string Widen(const std::string& s) {
  std::u16string w;
  // The unsigned loop variable keeps bytes above 127 from being sign-extended.
  for (unsigned char c : s) w.push_back(static_cast<char16_t>(c));
  return w;
}

}  // namespace

TempFile::TempFile(const Bytes& contents, const std::string& suffix) {
  std::string pattern = TempRoot() + "/norv-test-XXXXXX" + suffix;
  // mkstemps overwrites the X characters in place, so it needs a writable, zero-terminated copy;
  // the suffix length tells it where they end.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0) throw std::runtime_error("cannot create a temporary file");
  path = name.data();
  size_t done = 0;
  while (done < contents.size()) {
    // write may take fewer bytes than asked, so the loop goes on from done.
    const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n <= 0) {
      close(fd);
      // The destructor does not run when a constructor throws, so the file is removed here.
      std::remove(path.c_str());
      throw std::runtime_error("cannot write the temporary file");
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
}

TempFile::~TempFile() { std::remove(path.c_str()); }

std::u16string TempFile::WidePath() const { return Widen(path); }

TempDirectory::TempDirectory() {
  std::string pattern = TempRoot() + "/norv-test-dir-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
  path = name.data();
}

TempDirectory::~TempDirectory() {
  // Receives a failed removal, which would otherwise be thrown out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::u16string TempDirectory::WidePath() const { return Widen(path); }

}  // namespace testsupport
