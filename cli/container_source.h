// Opens a file with the container layer alone, for the exports that read
// its streams directly.
#pragma once

#include <string>

#include "container/format.h"
#include "container/ogm.h"

namespace cli {

// Opens path with ogm and scans it; the failure's message as the component
// words it, empty when the file is open.
std::string OpenAndScan(const std::string& path, container::COgm& ogm);

// The message a scan that did not finish ends with, as the component words
// it; empty for a finished scan.
std::string ScanFailureMessage(container::ScanOutcome outcome);

// What the streams of a file that holds none the component reads carry,
// and why each is not read ("Dirac video is not supported"), from a scan
// by the container layer; empty when the scan finds none.
std::string UnreadStreams(const std::string& path);

}  // namespace cli
