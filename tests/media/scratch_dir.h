// A folder of its own for the files one test program writes, made on first
// use and removed when the program ends.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace media {

inline std::filesystem::path& ScratchPath() {
  static std::filesystem::path path;
  return path;
}

inline void RemoveScratch() {
  std::error_code ec;
  if (!ScratchPath().empty()) std::filesystem::remove_all(ScratchPath(), ec);
}

// The first call names the folder: PREFIX followed by the process id.
inline const std::filesystem::path& ScratchDir(const std::string& prefix) {
  static const bool made = [&] {
    ScratchPath() = std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()));
    std::filesystem::remove_all(ScratchPath());
    std::filesystem::create_directories(ScratchPath());
    std::atexit(RemoveScratch);
    return true;
  }();
  (void)made;
  return ScratchPath();
}

}  // namespace media
