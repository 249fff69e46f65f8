// video --compressed: the OGM's video packets into an AVI file through the
// export module, which ogmread loads for this command alone.
#include <algorithm>
#include <cmath>
#include <dlfcn.h>

#include <string>

#include "cli/commands.h"
#include "cli/component_session.h"
#include "cli/container_source.h"
#include "cli/track_export.h"
#include "container/media_catalogue.h"
#include "container/ogm.h"
#include "export/avi_writer_api.h"
#include "hostmedia/module/module_location.h"

namespace cli {

namespace {

struct AviModule {
  NorvAviOpenFunction open = nullptr;
  NorvAviWriteFunction write = nullptr;
  NorvAviCloseFunction close = nullptr;
};

// Loads NorvExport.so once; it stays loaded (FFmpeg's libraries are not
// made to be unloaded). False with the reason.
bool LoadAviModule(AviModule* module, std::string* message) {
  const hostmedia::ModuleSearch search =
      hostmedia::FindModule(kExportModuleFileName, "NORV_EXPORT_MODULE");
  if (search.path.empty()) {
    *message = hostmedia::NotInstalledMessage(search, kExportModuleFileName);
    return false;
  }
  void* handle = dlopen(search.path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    *message = "Cannot load " + search.path + (why != nullptr ? std::string(": ") + why : std::string());
    return false;
  }
  module->open = reinterpret_cast<NorvAviOpenFunction>(dlsym(handle, "NorvAviOpen"));
  module->write = reinterpret_cast<NorvAviWriteFunction>(dlsym(handle, "NorvAviWrite"));
  module->close = reinterpret_cast<NorvAviCloseFunction>(dlsym(handle, "NorvAviClose"));
  if (module->open == nullptr || module->write == nullptr || module->close == nullptr) {
    *message = search.path + " is not the export module: it has no AVI writer";
    return false;
  }
  return true;
}

}  // namespace

ExportResult ExportCompressedVideo(const std::string& file, const std::string& out) {
  ExportResult r;
  if (out.empty() || out == "-") {
    r.message = "an AVI file is written to a file (-o OUT.avi), not to standard output";
    return r;
  }
  container::MediaCatalogue catalogue;
  container::COgm ogm(&catalogue);
  r.message = OpenAndScan(file, ogm);
  if (!r.message.empty()) return r;
  if (!ogm.HasVideo()) {
    r.message = "the file has no video track";
    return r;
  }
  if (ogm.VideoIsTheora()) {
    r.message = "a Theora video stream has no AVI form; only OGM video streams are written to AVI";
    return r;
  }
  if (ogm.FrameDuration() <= 0) {
    r.message = "the video stream's header gives no frame rate";
    return r;
  }
  AviModule avi;
  if (!LoadAviModule(&avi, &r.message)) return r;

  NorvAviVideo video{};
  video.fourCC = catalogue.FourCC();
  video.width = catalogue.Width();
  video.height = catalogue.Height();
  video.bitCount = catalogue.VideoBitCount();
  // The header's frame period is in 100 ns units: 400000 for 25 fps,
  // 333667 for NTSC's 30000/1001.
  FrameRateRational(1e7 / static_cast<double>(ogm.FrameDuration()), &video.rateNumerator, &video.rateDenominator);

  char error[256] = {0};
  NorvAviWriter* writer = avi.open(out.c_str(), &video, error, sizeof error);
  if (writer == nullptr) {
    r.message = out + ": " + error;
    return r;
  }
  for (;;) {
    if (interrupted.load()) {
      r.interrupted = true;
      break;
    }
    const uint8_t* data = nullptr;
    bool keyframe = false;
    bool got = false;
    const int32_t n = ogm.ReadVideoPacket(&data, &keyframe, &got);
    if (!got) break;
    // A packet without payload is a frame the encoder dropped: an empty
    // chunk keeps the frames after it on their times.
    const size_t size = n > 0 ? static_cast<size_t>(n) : 0;
    // A packet that lasts several frames (ogmmerge's record of the dropped
    // frames after it) is followed by as many empty chunks.
    const double step = static_cast<double>(ogm.FrameDuration());
    const double span = static_cast<double>(ogm.GetVideoTime() - ogm.GetVideoPreviousTime());
    const int64_t frames = step > 0.0 ? std::max<int64_t>(1, std::llround(span / step)) : 1;
    bool failed = avi.write(writer, size > 0 ? data : nullptr, size, size > 0 && keyframe ? 1 : 0, error,
                            sizeof error) != 0;
    for (int64_t k = 1; k < frames && !failed; ++k) {
      failed = avi.write(writer, nullptr, 0, 0, error, sizeof error) != 0;
    }
    if (failed) {
      r.message = out + ": " + error;
      avi.close(writer, error, sizeof error);
      return r;
    }
    r.written += frames;
  }
  if (avi.close(writer, error, sizeof error) != 0) {
    r.message = out + ": " + error;
    r.interrupted = false;
    return r;
  }
  r.ok = !r.interrupted;
  return r;
}

}  // namespace cli
