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

// Scans path with the container layer alone. With stopOnInterrupt the scan
// gives up when Ctrl-C was pressed.
OpenResult ReadMediaInfo(const std::string& path, bool stopOnInterrupt = false);

}  // namespace cli
