// Reads a file's catalogue through the container layer.
#pragma once

#include <string>

#include "cli/media_info.h"
#include "container/format.h"

namespace cli {

struct OpenResult {
  bool ok = false;
  std::string message;  // the failure, as the component words it
  MediaInfo info;
};

// Scans path with the container layer alone. With stopOnInterrupt the scan
// gives up when Ctrl-C was pressed.
OpenResult ReadMediaInfo(const std::string& path, bool stopOnInterrupt = false);

// The message a scan that did not finish ends with, as the component words
// it; empty for a finished scan.
std::string ScanFailureMessage(container::ScanOutcome outcome);

}  // namespace cli
