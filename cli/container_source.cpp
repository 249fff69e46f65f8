#include "cli/container_source.h"

#include "cli/component_session.h"

#include <map>
#include <set>
#include "container/media_catalogue.h"
#include "container/progress_sink.h"
#include "container/ogm.h"
#include "container/time_math.h"
#include "platform/wide_string.h"

namespace cli {

namespace {

int64_t Ms(int64_t units) { return units / container::kUnitsPerMs; }

// Asks the scan to stop once Ctrl-C was pressed.
class InterruptSink final : public container::ProgressSink {
 public:
  int32_t RaiseProcessVideoFile(int32_t, int32_t, int16_t* cancel) override {
    if (cancel != nullptr && interrupted.load()) *cancel = -1;
    return 0;
  }
};

}  // namespace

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
  const std::u16string wide = platform::WideFromUtf8(path);
  if (!ogm.Open(wide.c_str())) return "File format error.";
  return ScanFailureMessage(ogm.Scan(nullptr));
}

OpenResult ReadMediaInfo(const std::string& path, bool stopOnInterrupt) {
  InterruptSink sink;
  OpenResult result;
  result.info.file = path;
  container::MediaCatalogue catalogue;
  container::COgm ogm(&catalogue);
  const std::u16string wide = platform::WideFromUtf8(path);
  if (!ogm.Open(wide.c_str())) {
    result.message = "File format error.";
    return result;
  }
  result.message = ScanFailureMessage(ogm.Scan(stopOnInterrupt ? &sink : nullptr));
  if (!result.message.empty()) return result;
  std::set<int32_t> serials;
  if (ogm.VideoSerial() != -1) serials.insert(ogm.VideoSerial());
  for (uint32_t i = 0; i < catalogue.AudioCount(); ++i) serials.insert(ogm.AudioSerial(i));
  for (uint32_t i = 0; i < catalogue.TextCount(); ++i) serials.insert(ogm.TextSerial(i));
  serials.erase(-1);
  std::map<int32_t, Comments> comments = ReadStreamComments(path, serials);
  auto commentsOf = [&comments](int32_t serial) {
    auto it = comments.find(serial);
    return it == comments.end() ? Comments() : it->second;
  };
  if (ogm.VideoSerial() != -1) {
    VideoInfo v;
    v.comments = commentsOf(ogm.VideoSerial());
    v.fourCC = catalogue.FourCC();
    v.width = catalogue.Width();
    v.height = catalogue.Height();
    v.bitCount = catalogue.VideoBitCount();
    v.frameRate = catalogue.FrameRate();
    v.aspectX = catalogue.AspectX();
    v.aspectY = catalogue.AspectY();
    v.durationMs = Ms(catalogue.Duration());
    v.bytes = catalogue.VideoBytes();
    v.bitRate = catalogue.BitRate();
    v.bufferSize = catalogue.BufferSize();
    result.info.video = v;
  }
  for (uint32_t i = 0; i < catalogue.AudioCount(); ++i) {
    AudioInfo a;
    a.formatTag = catalogue.AudioFormatTag(i);
    a.vorbis = catalogue.AudioIsVorbis(i);
    a.channels = catalogue.AudioChannels(i);
    a.sampleRate = catalogue.AudioSampleRate(i);
    a.bitsPerSample = catalogue.AudioBitsPerSample(i);
    a.durationMs = Ms(catalogue.AudioDuration(i));
    a.bytes = catalogue.AudioBytes(i);
    a.bitRate = catalogue.AudioBitRate(i);
    a.comments = commentsOf(ogm.AudioSerial(i));
    result.info.audio.push_back(a);
  }
  for (uint32_t i = 0; i < catalogue.TextCount(); ++i) {
    // Text durations are already milliseconds.
    result.info.text.push_back(TextInfo{catalogue.TextDuration(i), commentsOf(ogm.TextSerial(i))});
  }
  result.ok = true;
  return result;
}

}  // namespace cli
