#include "cli/container_source.h"

#include "container/media_catalogue.h"
#include "norvogmfile3/wide_string.h"

namespace cli {

std::string ScanFailureMessage(container::ScanOutcome outcome) {
  switch (outcome) {
    case container::ScanOutcome::Finished: return "";
    case container::ScanOutcome::Cancelled: return "File Open is cancelled";
    case container::ScanOutcome::OutOfMemory: return "Memory error.";
    case container::ScanOutcome::Unusable: return "File format error.";
  }
  return "Unexpected error.";
}

std::string OpenAndScan(const std::string& path, container::COgm& ogm) {
  const std::u16string wide = platform::WideFromFileName(path);
  if (!ogm.Open(wide.c_str())) return "File format error.";
  return ScanFailureMessage(ogm.Scan(nullptr));
}

std::string UnreadStreams(const std::string& path) {
  container::MediaCatalogue catalogue;
  container::COgm ogm(&catalogue);
  const std::u16string wide = platform::WideFromUtf8(path);
  if (!ogm.Open(wide.c_str())) return "";
  ogm.Scan(nullptr);
  std::string out;
  for (const container::SkippedStream& s : ogm.SkippedStreams()) {
    if (!out.empty()) out += "; ";
    out += s.Text();
  }
  return out;
}

}  // namespace cli
