// Reads a file's catalogue through the container layer.
#pragma once

#include <string>

#include "cli/media_info.h"

namespace cli {

struct OpenResult {
  bool ok = false;
  std::string message;  // the failure, as the component words it
  MediaInfo info;
};

OpenResult ReadMediaInfo(const std::string& path);

}  // namespace cli
