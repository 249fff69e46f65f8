#include "tests/robustness/robust_support.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "norvogmfile3/module.h"
#include "container/media_catalogue.h"
#include "container/ogm.h"
#include "norvogmfile3/media_info.h"
#include "hostmedia/video/picture_layout.h"
#include "norvogmfile3/hostmedia.h"
#include "norvogmfile3/media_samples.h"
#include "norvogmfile3/bstr.h"
#include "norvogmfile3/class_factory.h"
#include "platform/connection_points.h"
#include "norvogmfile3/dispatch.h"
#include "norvogmfile3/wide_string.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces a sanitizer by macro, Clang through __has_feature. That test is nested below,
// since a preprocessor without __has_feature could not parse the call.
#define NORV_ROBUST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NORV_ROBUST_SANITIZED 1
#endif
#endif

namespace robust {

using platform::ComPtr;
using platform::HRESULT;

std::string MediaDir() {
  const char* dir = std::getenv("NORV_MEDIA_DIR");
  return dir != nullptr ? std::string(dir) : std::string();
}

const std::vector<std::string>& RealFixtures() {
  // The four the media script always makes first, then the codec samples.
  static const std::vector<std::string> names = {
      "xvid_mp3_srt.ogm", "two_audio_two_text.ogm", "theora_vorbis.ogv", "vorbis.ogg",
      "xvid_bframes.ogm", "div3.ogm", "h264.ogm", "mjpg.ogm", "wmv2.ogm",
      "rgb_bottom_up.ogm", "rgb_top_down.ogm"};
  return names;
}

// Goes by the first character alone: "1" or "yes" turns long runs on; unset, empty, "0" or "01"
// leaves them off.
bool LongRun() {
  const char* v = std::getenv("NORV_LONG");
  return v != nullptr && v[0] != '\0' && v[0] != '0';
}

bool Sanitized() {
#ifdef NORV_ROBUST_SANITIZED
  return true;
#else
  return false;
#endif
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Component's constructor calls this each time, so a test needs no set-up of its own; the
// once_flag keeps repeated or concurrent calls to a single registration.
void RegisterClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    hostmedia::RegisterHostMedia();
    DllRegisterServer();
  });
}

namespace {

uint64_t HashFrame(const ComPtr<platform::IUnknown>& frame, FrameRecord* r) {
  ComPtr<host::FrameInfo> info;
  ComPtr<host::FrameAccess> access;
  if (platform::FAILED(frame.As(host::IID_FrameInfo, &info)) ||
      platform::FAILED(frame.As(host::IID_FrameAccess, &access))) {
    return 0;
  }
  int32_t colour = 0;
  info->GetStartTime(&r->startMs);
  info->GetWidth(&r->width);
  info->GetHeight(&r->rows);
  info->GetColorFormat(&colour);
  if (r->width <= 0 || r->rows <= 0) return 0;
  hostmedia::PictureLayout layout;
  if (platform::FAILED(hostmedia::ComputeLayout(colour, r->width, r->rows, &layout))) return 0;
  uint64_t h = Fnv(&colour, sizeof colour);
  for (int32_t i = 0; i < layout.planes && i < 3; ++i) {
    const uint8_t* row0 = nullptr;
    int32_t pitch = 0;
    int32_t rows = 0;
    if (platform::FAILED(access->GetReadPlane(i, &row0, &pitch, &rows)) || row0 == nullptr) return h;
    const int32_t rowBytes = layout.plane[i].rowBytes;
    if (pitch < rowBytes) return h;
    for (int32_t y = 0; y < rows; ++y) h = Fnv(row0 + static_cast<int64_t>(y) * pitch, static_cast<size_t>(rowBytes), h);
  }
  return h;
}

std::vector<FrameRecord> ReadFrames(Component& c, const ReadLimits& limits, bool* ok) {
  std::vector<FrameRecord> frames;
  while (frames.size() < limits.maxFrames) {
    ComPtr<platform::IUnknown> frame;
    // A result other than S_OK is noted but does not stop the loop; a null frame does. ok is only
    // ever cleared, so one flag can gather several passes.
    if (c->ReadVideo(frame.Put()) != platform::S_OK) *ok = false;
    if (!frame) break;
    FrameRecord r;
    r.pictureHash = HashFrame(frame, &r);
    frames.push_back(r);
  }
  return frames;
}

Bytes ReadPcm(Component& c, const ReadLimits& limits, bool* ok) {
  Bytes pcm;
  while (pcm.size() < limits.maxPcmBytes) {
    ComPtr<platform::IUnknown> audio;
    const platform::HRESULT hr = c->ReadAudio(limits.audioStepMs, audio.Put());
    // A decoder that cannot decode a damaged track fails the read that
    // finds no more audio: the track ends there. Any other failure counts.
    if (hr != platform::S_OK && hr != component::NORV_E_MEMORY) *ok = false;
    if (!audio) break;
    ComPtr<host::AudioSample> s;
    if (platform::FAILED(audio.As(host::IID_AudioSample, &s))) break;
    uint8_t* p = nullptr;
    int32_t length = 0;
    int32_t size = 0;
    s->GetPointer(&p);
    s->GetLength(&length);
    s->GetSize(&size);
    if (p == nullptr || length < 18 || length > size) break;
    const int32_t header = 18 + (p[16] | (p[17] << 8));
    if (header > length) break;
    pcm.insert(pcm.end(), p + header, p + length);
  }
  return pcm;
}

void ReadProperties(Component& c, Reading* r) {
  c->get_videoTracksCount(&r->videoTracks);
  c->get_audioTracksCount(&r->audioTracks);
  c->get_dataTracksCount(&r->textTracks);
  c->get_videoDuration(&r->videoDurationMs);
}

}  // namespace

// Does not throw when creation fails: file stays empty, which callers test through operator bool.
Component::Component() {
  RegisterClasses();
  ComPtr<platform::IClassFactory> factory;
  if (platform::FAILED(
          DllGetClassObject(&component::CLSID_OGMFile3, &platform::IID_IClassFactory, factory.PutVoid())) ||
      !factory) {
    return;
  }
  factory->CreateInstance(nullptr, component::IID_INorvVideoFileTemplate, file.PutVoid());
  if (!file) return;
  ComPtr<platform::IConnectionPointContainer> points;
  ComPtr<platform::IConnectionPoint> point;
  if (platform::SUCCEEDED(file.As(platform::IID_IConnectionPointContainer, &points)) &&
      platform::SUCCEEDED(points->FindConnectionPoint(component::DIID__IOGMFile3Events, point.Put()))) {
    point->Advise(static_cast<platform::IDispatch*>(&sink), &cookie);
  }
}

// sink is a member declared after file, so it is destroyed while file still holds the object.
// Unadvise has to come first, or the object would be left connected to a dead sink.
Component::~Component() {
  if (file && cookie != 0) {
    ComPtr<platform::IConnectionPointContainer> points;
    ComPtr<platform::IConnectionPoint> point;
    if (platform::SUCCEEDED(file.As(platform::IID_IConnectionPointContainer, &points)) &&
        platform::SUCCEEDED(points->FindConnectionPoint(component::DIID__IOGMFile3Events, point.Put()))) {
      point->Unadvise(cookie);
    }
  }
}

HRESULT Component::Open(const std::string& path) {
  if (!file) return platform::E_FAIL;
  platform::BStr name(platform::WideFromUtf8(path));
  return file->OpenFile(name.Get());
}

std::vector<int32_t> Component::Progress() const {
  std::vector<int32_t> percents;
  for (const componenttest::EventSink::Event& e : sink.events) percents.push_back(e.percent);
  return percents;
}

// Throws only when the component cannot be created. A failed open comes back in openResult with
// the other fields at their defaults, so tests of damaged files can inspect it.
Reading ReadDefaultTracks(const std::string& path, const ReadLimits& limits) {
  Reading r;
  Component c;
  if (!c) throw std::runtime_error("cannot create the component");
  r.openResult = static_cast<uint32_t>(c.Open(path));
  if (r.openResult != 0) return r;
  ReadProperties(c, &r);
  if (r.videoTracks > 0) r.video.push_back(ReadFrames(c, limits, &r.allCallsSucceeded));
  if (r.audioTracks > 0) r.audio.push_back(ReadPcm(c, limits, &r.allCallsSucceeded));
  return r;
}

// Two audio and two text tracks with video take five opens: one for the default tracks, two for
// audio, one with subtitles off and one for text track 1. A later open that fails clears
// allCallsSucceeded and leaves a partial Reading.
Reading ReadEverything(const std::string& path, const ReadLimits& limits) {
  Reading r = ReadDefaultTracks(path, limits);
  if (r.openResult != 0) return r;
  for (int32_t t = 0; t < r.audioTracks; ++t) {
    Component c;
    if (c.Open(path) != platform::S_OK) {
      r.allCallsSucceeded = false;
      break;
    }
    double ms = 0;
    c->put_audioTrackNumber(t);
    c->get_audioDuration(&ms);
    r.audioDurationMs.push_back(ms);
    // Track 0's PCM was already read as the default track; its open here serves the duration
    // alone.
    if (t > 0) r.audio.push_back(ReadPcm(c, limits, &r.allCallsSucceeded));
  }
  if (r.videoTracks > 0 && r.textTracks == 0) r.plainVideo = r.video[0];
  if (r.videoTracks > 0 && r.textTracks > 0) {
    Component c;
    if (c.Open(path) != platform::S_OK) {
      r.allCallsSucceeded = false;
      return r;
    }
    c->put_dataTrackNumber(-1);
    r.plainVideo = ReadFrames(c, limits, &r.allCallsSucceeded);
  }
  // Starts at 1 because video[0] already holds the default pass, taken as text track 0.
  for (int32_t t = 1; t < r.textTracks && r.videoTracks > 0; ++t) {
    Component c;
    if (c.Open(path) != platform::S_OK) {
      r.allCallsSucceeded = false;
      break;
    }
    c->put_dataTrackNumber(t);
    r.video.push_back(ReadFrames(c, limits, &r.allCallsSucceeded));
  }
  return r;
}

// Passing the previous result as h continues a hash: two pieces chained give the same value as
// their bytes joined. Zero bytes return h unchanged.
uint64_t Fnv(const void* data, size_t n, uint64_t h) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

// Durations, track counts, plainVideo and allCallsSucceeded stay out of the hash. The "|" and "#"
// marks keep track boundaries significant, so moving a frame from one track to the next changes
// the result.
uint64_t HashReading(const Reading& r) {
  uint64_t h = Fnv(&r.openResult, sizeof r.openResult);
  for (const auto& track : r.video) {
    for (const FrameRecord& f : track) {
      h = Fnv(&f.startMs, sizeof f.startMs, h);
      h = Fnv(&f.pictureHash, sizeof f.pictureHash, h);
    }
    h = Fnv("|", 1, h);
  }
  for (const Bytes& pcm : r.audio) h = Fnv(pcm.data(), pcm.size(), Fnv("#", 1, h));
  return h;
}

// Indexes are copied out because ogm and catalogue end with the call. They are filled even when
// the scan does not finish, so check scanned before relying on them.
ContainerView ScanWithContainer(const std::string& path) {
  ContainerView v;
  container::MediaCatalogue catalogue;
  catalogue.Reset();
  container::COgm ogm(&catalogue);
  const std::u16string wide = platform::WideFromUtf8(path);
  v.opened = ogm.Open(reinterpret_cast<const platform::WCHAR*>(wide.c_str()));
  if (!v.opened) return v;
  v.scanned = ogm.Scan(nullptr) == container::ScanOutcome::Finished;
  v.packets = ogm.Packets();
  v.pages = ogm.Pages();
  v.videoDuration = catalogue.Duration();
  v.videoSerial = ogm.VideoSerial();
  for (int32_t i = 0; i < ogm.AudioTrackCount(); ++i) v.audioSerials.push_back(ogm.AudioSerial(static_cast<uint32_t>(i)));
  for (int32_t i = 0; i < ogm.TextTrackCount(); ++i) v.textSerials.push_back(ogm.TextSerial(static_cast<uint32_t>(i)));
  return v;
}

std::vector<PageSpan> WalkPages(const Bytes& file) {
  std::vector<PageSpan> pages;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  size_t fed = 0;
  size_t position = 0;
  ogg_page page;
  for (;;) {
    // Positive is a page's length, negative a count of bytes skipped, zero a request for more
    // data. Adding both kinds keeps position a file offset: 10 stray bytes and then a 100-byte
    // page give the span {10, 100} and position 110.
    const long n = ogg_sync_pageseek(&sync, &page);
    if (n > 0) {
      pages.push_back(PageSpan{position, static_cast<size_t>(n), ogg_page_serialno(&page)});
      position += static_cast<size_t>(n);
    } else if (n < 0) {
      position += static_cast<size_t>(-n);
    } else {
      // Ends only once all bytes are fed and no page is left, so a page cut short at the end gives
      // no span.
      if (fed == file.size()) break;
      const size_t chunk = std::min<size_t>(65536, file.size() - fed);
      char* buffer = ogg_sync_buffer(&sync, static_cast<long>(chunk));
      std::memcpy(buffer, file.data() + fed, chunk);
      ogg_sync_wrote(&sync, static_cast<long>(chunk));
      fed += chunk;
    }
  }
  ogg_sync_clear(&sync);
  return pages;
}

Watchdog::Watchdog(std::chrono::seconds limit, std::string label) : what(std::move(label)) {
  // Started in the body, after the mutex, condition and flag it uses have been constructed.
  t = std::thread([this, limit] {
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, limit, [this] { return done; })) {
      std::fprintf(stderr, "watchdog: '%s' still running after %lld s: a hang\n", what.c_str(),
                   static_cast<long long>(limit.count()));
      std::fflush(stderr);
      // _Exit runs no destructors or exit handlers, which could themselves block on the hung case.
      std::_Exit(124);
    }
  });
}

Watchdog::~Watchdog() {
  {
    // Setting done under the lock stops the notification from slipping between the waiter's check
    // and its sleep, which would make join wait out the whole limit.
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  cv.notify_all();
  t.join();
}

namespace {

// The key includes its colon; atoll then skips the blanks and stops at the unit, so "VmRSS:   1234
// kB" gives 1234. Returns -1 when no line matches.
int64_t StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, n, key) == 0) return std::atoll(line.c_str() + n);
  }
  return -1;
}

}  // namespace

int64_t ResidentKb() { return StatusKb("VmRSS:"); }
int64_t PeakResidentKb() { return StatusKb("VmHWM:"); }

bool ResetPeakResident() {
  std::ofstream out("/proc/self/clear_refs");
  // Writing 5 makes Linux reset the peak to the current resident size. The flush brings a refusal
  // to light before the stream state is returned.
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace robust
