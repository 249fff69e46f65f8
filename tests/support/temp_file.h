// A file in the temporary directory that is deleted when the object goes.
#pragma once

#include <string>

#include "tests/support/ogg_page.h"

namespace testsupport {

class TempFile {
 public:
  explicit TempFile(const Bytes& contents, const std::string& suffix = ".ogg");
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& Path() const { return path; }
  // The path as the wide string the container's Open takes.
  std::u16string WidePath() const;

 private:
  std::string path;
};

// A fresh empty directory, removed (with anything left in it) when the
// object goes.
class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& Path() const { return path; }
  std::u16string WidePath() const;

 private:
  std::string path;
};

}  // namespace testsupport
