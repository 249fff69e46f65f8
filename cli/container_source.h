// Reads a file's catalogue through the container layer.
#pragma once

#include <string>

#include "cli/media_info.h"
#include "container/format.h"
#include "container/ogm.h"

namespace cli {

struct OpenResult {
  bool ok = false;
  std::string message;  // the failure, as the component words it
  MediaInfo info;
};

// Scans path with the container layer alone. With stopOnInterrupt the scan
// gives up when Ctrl-C was pressed.
OpenResult ReadMediaInfo(const std::string& path, bool stopOnInterrupt = false);

// Opens path with ogm and scans it; the failure's message as the component
// words it, empty when the file is open.
std::string OpenAndScan(const std::string& path, container::COgm& ogm);

// The message a scan that did not finish ends with, as the component words
// it; empty for a finished scan.
std::string ScanFailureMessage(container::ScanOutcome outcome);

}  // namespace cli
