// What the robustness tests share: the component made through its class
// factory with our host media library registered, a reader that pulls every
// track of a file through it and hashes what comes out, the container's own
// view of a file (its packet and page indexes), a page walk, a watchdog that
// ends the run when a case hangs, and the process's memory figures.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "norvogmfile3/interfaces.h"
#include "container/index.h"
#include "norvogmfile3/unknown.h"
#include "tests/component/component_helpers.h"
#include "tests/support/ogg_page.h"

namespace robust {

using testsupport::Bytes;

inline constexpr uint32_t kFileFormatError = 0x80040304u;
inline constexpr uint32_t kOpenCancelled = 0x8004030Eu;
inline constexpr uint32_t kVideoFormatError = 0x80040305u;

// The directory of the real media files (NORV_MEDIA_DIR), empty when unset.
std::string MediaDir();
// The real fixtures, by file name; the tests skip those the directory lacks.
const std::vector<std::string>& RealFixtures();
// Whether NORV_LONG asks for the exhaustive runs.
bool LongRun();
// Built with AddressSanitizer or ThreadSanitizer (memory figures then mean
// little, and everything runs several times slower).
bool Sanitized();

Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& bytes);

// Registers our host media library and the component's class, once.
void RegisterClasses();

// One component, made through DllGetClassObject and its class factory.
class Component {
 public:
  Component();
  ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  component::INorvVideoFileTemplate* operator->() const { return file.Get(); }
  explicit operator bool() const { return static_cast<bool>(file); }
  platform::HRESULT Open(const std::string& path);
  // The percentages of the ProcessVideoFile events of the opens so far.
  std::vector<int32_t> Progress() const;

 private:
  platform::ComPtr<component::INorvVideoFileTemplate> file;
  componenttest::EventSink sink;
  uint32_t cookie = 0;
};

// A frame as the host sees it: when it starts and what its picture holds.
struct FrameRecord {
  double startMs = 0;
  int32_t width = 0;
  int32_t rows = 0;
  uint64_t pictureHash = 0;  // 0 for a frame without a picture
  bool operator==(const FrameRecord&) const = default;
};

struct TrackReading {
  std::vector<FrameRecord> frames;  // video, read with this text track shown
  Bytes pcm;                        // audio of this track, headers removed
};

// Everything a file gives through the component.
struct Reading {
  uint32_t openResult = 0;       // the HRESULT of the first open
  // Every read returned S_OK, or, for audio a decoder cannot decode, the
  // failure that ends it.
  bool allCallsSucceeded = true;
  int32_t videoTracks = 0, audioTracks = 0, textTracks = 0;
  double videoDurationMs = 0;
  std::vector<double> audioDurationMs;
  // One entry per text track (at least one when there is video): the video
  // frames read with that text track selected.
  std::vector<std::vector<FrameRecord>> video;
  // The video frames with subtitles off (the same as video[0] when the file
  // has no text track).
  std::vector<FrameRecord> plainVideo;
  // One entry per audio track: its PCM.
  std::vector<Bytes> audio;
};

struct ReadLimits {
  size_t maxFrames = 100000;
  size_t maxPcmBytes = size_t{256} << 20;
  double audioStepMs = 250.0;
};

// Opens the file and reads every video frame (once per text track) and the
// PCM of every audio track to the end, each pass on a fresh open.
Reading ReadEverything(const std::string& path, const ReadLimits& limits = {});
// The first open only: its result and the frames and PCM of the default
// tracks, up to the limits.
Reading ReadDefaultTracks(const std::string& path, const ReadLimits& limits = {});

uint64_t Fnv(const void* data, size_t n, uint64_t h = 1469598103934665603ull);
uint64_t HashReading(const Reading& r);

// The container alone: whether the scan succeeded, and its indexes.
struct ContainerView {
  bool opened = false;
  bool scanned = false;
  container::PacketIndex packets;
  container::PageIndex pages;
  int64_t videoDuration = 0;
  int32_t videoSerial = -1;
  std::vector<int32_t> audioSerials;
  std::vector<int32_t> textSerials;
};
ContainerView ScanWithContainer(const std::string& path);

// The pages of a file, found as libogg's synchroniser finds them.
struct PageSpan {
  size_t offset;
  size_t length;
  int32_t serial;
};
std::vector<PageSpan> WalkPages(const Bytes& file);

// Ends the process with a message when a case runs longer than its limit:
// a hang must fail the run, not stall it.
class Watchdog {
 public:
  Watchdog(std::chrono::seconds limit, std::string label);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::string what;
  std::thread t;
};

// Kilobytes of the process's resident set now, and its peak (VmHWM).
int64_t ResidentKb();
int64_t PeakResidentKb();
// Starts a new peak measurement; false when the kernel does not allow it.
bool ResetPeakResident();

}  // namespace robust
