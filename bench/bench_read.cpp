// Reading benchmark: our component driven the way a host drives it, made
// through the module's class factory over our host media library.
//
//   bench_read open FILE [--runs N]     in process: the component's open
//                                       (create, OpenFile, release) against
//                                       the bare libogg page loop, interleaved
//   bench_read open-once FILE           one open, then exit
//   bench_read video FILE               every frame through ReadVideo, its
//                                       picture looked at (LookAt), dropped
//   bench_read audio FILE [--samples S] the first audio track through
//                                       ReadAudioSamples (S a call, default
//                                       4096), dropped
//   bench_read seek FILE --count C --seed S --range LO HI [--hashes OUT]
//                                       C seeks to times in [LO, HI) ms, each
//                                       followed by one ReadVideo (after one
//                                       frame read before the timed loop,
//                                       which opens the decoder)
//   bench_read seek FILE --targets LIST [--cache BYTES]
//                                       the same on the targets (ms) of a
//                                       file, one a line; --cache sets the
//                                       picture cache's budget (0: off)
//   bench_read noop                     start up and exit (memory baseline)
//
// --no-text (video, seek) deselects the text track after the open
// (dataTrackNumber -1), so that no subtitle is drawn into the frames.
//
// Results are key=value lines on stdout; the times are of the work loop
// alone (the open is timed on its own as open_s).
//
// --hashes OUT writes, for every seek, the target and a hash of the luma
// plane of the frame handed out (--size WxH gives the picture size), so
// that the frames can be compared with another program's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "norvogmfile3/interfaces.h"
#include "norvogmfile3/module.h"
#include "norvogmfile3/host_ids.h"
#include "norvogmfile3/media_samples.h"
#include "norvogmfile3/media_info.h"
#include "norvogmfile3/hostmedia.h"
#include "norvogmfile3/bstr.h"
#include "norvogmfile3/class_factory.h"
#include "norvogmfile3/picture_cache.h"
#include "norvogmfile3/unknown.h"
#include "norvogmfile3/wide_string.h"

namespace {

using bench::Clock;
using bench::Seconds;
using component::INorvVideoFileTemplate;
using platform::ComPtr;
using platform::IUnknown;

bool Register() {
  hostmedia::RegisterHostMedia();
  return platform::SUCCEEDED(DllRegisterServer());
}

// A component with the file open, or null.
bool noText = false;

ComPtr<INorvVideoFileTemplate> OpenComponent(const std::string& path) {
  ComPtr<platform::IClassFactory> factory;
  ComPtr<INorvVideoFileTemplate> file;
  if (platform::FAILED(DllGetClassObject(&component::CLSID_OGMFile3, &platform::IID_IClassFactory,
                                         factory.PutVoid())) ||
      !factory) {
    return nullptr;
  }
  if (platform::FAILED(factory->CreateInstance(nullptr, component::IID_INorvVideoFileTemplate,
                                               file.PutVoid())) ||
      !file) {
    return nullptr;
  }
  platform::BStr name(platform::WideFromUtf8(path));
  if (platform::FAILED(file->OpenFile(name.Get()))) return nullptr;
  if (noText && platform::FAILED(file->put_dataTrackNumber(-1))) return nullptr;
  return file;
}

int Fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "bench_read: %s failed on %s\n", what, path.c_str());
  return 1;
}

int OpenRuns(const std::string& path, int runs) {
  // Warm-up of both.
  if (!OpenComponent(path)) return Fail("OpenFile", path);
  const uint64_t pages = bench::BareLoop(path.c_str());
  if (pages == 0) return Fail("the bare page loop", path);
  std::vector<double> ours;
  std::vector<double> bare;
  for (int i = 0; i < runs; ++i) {
    for (int k = 0; k < 2; ++k) {
      const Clock::time_point t0 = Clock::now();
      if ((k + i) % 2 == 0) {
        if (!OpenComponent(path)) return Fail("OpenFile", path);
        ours.push_back(Seconds(Clock::now() - t0));
      } else {
        bench::BareLoop(path.c_str());
        bare.push_back(Seconds(Clock::now() - t0));
      }
    }
  }
  std::printf("open_median_s=%.6f\n", bench::Median(ours));
  std::printf("bare_median_s=%.6f\n", bench::Median(bare));
  std::printf("pages=%llu\n", static_cast<unsigned long long>(pages));
  return 0;
}

// A host looks at the frames it is handed: each picture is asked for, as a
// player or an encoder would before using it (our frames draw their
// subtitles then), and a byte of every row of its first plane is read.
uint64_t LookAt(const ComPtr<IUnknown>& frame) {
  ComPtr<host::FrameAccess> access;
  if (platform::FAILED(frame.As(host::IID_FrameAccess, &access)) || !access) return 0;
  const uint8_t* plane = nullptr;
  int32_t pitch = 0;
  int32_t rows = 0;
  if (platform::FAILED(access->GetReadPlane(0, &plane, &pitch, &rows)) || plane == nullptr) return 0;
  uint64_t sum = 0;
  for (int32_t y = 0; y < rows; ++y) sum += plane[static_cast<std::ptrdiff_t>(y) * pitch];
  return sum;
}

int Video(const std::string& path) {
  const Clock::time_point t0 = Clock::now();
  ComPtr<INorvVideoFileTemplate> file = OpenComponent(path);
  if (!file) return Fail("OpenFile", path);
  const Clock::time_point t1 = Clock::now();
  uint64_t frames = 0;
  uint64_t looked = 0;
  for (;;) {
    ComPtr<IUnknown> frame;
    if (platform::FAILED(file->ReadVideo(frame.Put()))) return Fail("ReadVideo", path);
    if (!frame) break;
    looked += LookAt(frame);
    ++frames;
  }
  const Clock::time_point t2 = Clock::now();
  std::printf("open_s=%.6f\n", Seconds(t1 - t0));
  std::printf("read_s=%.6f\n", Seconds(t2 - t1));
  std::printf("looked=%llu\n", static_cast<unsigned long long>(looked));
  std::printf("frames=%llu\n", static_cast<unsigned long long>(frames));
  return 0;
}

int Audio(const std::string& path, int32_t samples) {
  const Clock::time_point t0 = Clock::now();
  ComPtr<INorvVideoFileTemplate> file = OpenComponent(path);
  if (!file) return Fail("OpenFile", path);
  const Clock::time_point t1 = Clock::now();
  uint64_t calls = 0;
  uint64_t bytes = 0;
  for (;;) {
    ComPtr<IUnknown> audio;
    if (platform::FAILED(file->ReadAudioSamples(samples, audio.Put()))) return Fail("ReadAudioSamples", path);
    if (!audio) break;
    ComPtr<host::AudioSample> sample;
    if (platform::SUCCEEDED(audio.As(host::IID_AudioSample, &sample)) && sample) {
      int32_t length = 0;
      sample->GetLength(&length);
      bytes += static_cast<uint64_t>(length > 0 ? length : 0);
    }
    ++calls;
  }
  const Clock::time_point t2 = Clock::now();
  double ms = 0.0;
  file->get_audioCurrentTime(&ms);
  std::printf("open_s=%.6f\n", Seconds(t1 - t0));
  std::printf("read_s=%.6f\n", Seconds(t2 - t1));
  std::printf("calls=%llu\n", static_cast<unsigned long long>(calls));
  std::printf("bytes=%llu\n", static_cast<unsigned long long>(bytes));
  std::printf("audio_ms=%.3f\n", ms);
  return 0;
}

struct SeekArgs {
  int count = 200;
  uint64_t seed = 1;
  double lo = 0.0;
  double hi = 0.0;
  int width = 0;
  int height = 0;
  const char* hashes = nullptr;
  const char* targets = nullptr;
  // The picture cache's budget in bytes; -1 leaves the default.
  int64_t cacheBytes = -1;
};

int Seek(const std::string& path, const SeekArgs& a) {
  const std::vector<double> targets =
      a.targets != nullptr ? bench::ReadTargets(a.targets) : bench::SeekTargets(a.count, a.seed, a.lo, a.hi);
  if (targets.empty()) return Fail("reading the targets", path);
  const Clock::time_point t0 = Clock::now();
  ComPtr<INorvVideoFileTemplate> file = OpenComponent(path);
  if (!file) return Fail("OpenFile", path);
  if (a.cacheBytes != -1) {
    ComPtr<component::IPictureCache> cache;
    if (platform::FAILED(file.As(component::IID_IPictureCache, &cache)) || !cache ||
        platform::FAILED(cache->SetPictureCacheBytes(a.cacheBytes))) {
      return Fail("SetPictureCacheBytes", path);
    }
  }
  // The peer has its decoder open before its seek loop (avcodec_open2 in
  // its open time); ours loads the host media module and opens its decoder
  // and its subtitle font with the first picture it decodes. One frame is
  // read first so that neither loop pays for opening its decoder.
  {
    ComPtr<IUnknown> first;
    if (platform::FAILED(file->ReadVideo(first.Put()))) return Fail("ReadVideo", path);
    if (first) LookAt(first);
  }
  const Clock::time_point t1 = Clock::now();
  std::vector<uint64_t> hashes;
  uint64_t frames = 0;
  uint64_t looked = 0;
  // Each request's own time: Seek, ReadVideo and the look at the picture.
  std::vector<double> requests;
  requests.reserve(targets.size());
  for (double t : targets) {
    const Clock::time_point r0 = Clock::now();
    if (platform::FAILED(file->Seek(t))) return Fail("Seek", path);
    ComPtr<IUnknown> frame;
    if (platform::FAILED(file->ReadVideo(frame.Put()))) return Fail("ReadVideo", path);
    if (!frame) continue;
    ++frames;
    looked += LookAt(frame);
    requests.push_back(Seconds(Clock::now() - r0));
    if (a.hashes != nullptr) {
      ComPtr<host::VideoFrame> v;
      uint8_t* plane = nullptr;
      int32_t pitch = 0;
      uint64_t h = 0;
      if (platform::SUCCEEDED(frame.As(host::IID_VideoFrame, &v)) && v &&
          platform::SUCCEEDED(v->GetPlanePointer(0, &plane)) && plane != nullptr &&
          platform::SUCCEEDED(v->GetPlanePitch(0, &pitch))) {
        h = bench::LumaHash(plane, pitch, a.width, a.height);
      }
      hashes.push_back(h);
    }
  }
  const Clock::time_point t2 = Clock::now();
  if (a.hashes != nullptr) {
    FILE* out = std::fopen(a.hashes, "w");
    if (out == nullptr) return Fail("writing the hashes", a.hashes);
    for (size_t i = 0; i < hashes.size() && i < targets.size(); ++i) {
      std::fprintf(out, "%.3f %016llx\n", targets[i], static_cast<unsigned long long>(hashes[i]));
    }
    std::fclose(out);
  }
  std::printf("open_s=%.6f\n", Seconds(t1 - t0));
  std::printf("seek_s=%.6f\n", Seconds(t2 - t1));
  std::printf("request_median_ms=%.4f\n", bench::Median(requests) * 1000.0);
  std::printf("looked=%llu\n", static_cast<unsigned long long>(looked));
  std::printf("frames=%llu\n", static_cast<unsigned long long>(frames));
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: bench_read open FILE [--runs N]\n"
               "       bench_read open-once FILE\n"
               "       bench_read video FILE [--no-text]\n"
               "       bench_read audio FILE [--samples S]\n"
               "       bench_read seek FILE --count C --seed S --range LO HI [--no-text] [--size WxH --hashes OUT]\n"
               "       bench_read seek FILE --targets LIST [--cache BYTES] [--no-text] [--size WxH --hashes OUT]\n"
               "       bench_read noop\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  if (mode == "noop") return 0;
  if (argc < 3) return Usage();
  const std::string path = argv[2];
  int runs = 7;
  int32_t samples = 4096;
  SeekArgs seek;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--runs" && more) {
      runs = std::atoi(argv[++i]);
    } else if (a == "--samples" && more) {
      samples = static_cast<int32_t>(std::atoi(argv[++i]));
    } else if (a == "--count" && more) {
      seek.count = std::atoi(argv[++i]);
    } else if (a == "--seed" && more) {
      seek.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--range" && i + 2 < argc) {
      seek.lo = std::atof(argv[++i]);
      seek.hi = std::atof(argv[++i]);
    } else if (a == "--size" && more) {
      if (std::sscanf(argv[++i], "%dx%d", &seek.width, &seek.height) != 2) return Usage();
    } else if (a == "--hashes" && more) {
      seek.hashes = argv[++i];
    } else if (a == "--targets" && more) {
      seek.targets = argv[++i];
    } else if (a == "--cache" && more) {
      seek.cacheBytes = std::strtoll(argv[++i], nullptr, 10);
    } else if (a == "--no-text") {
      noText = true;
    } else {
      return Usage();
    }
  }
  if (!Register()) {
    std::fprintf(stderr, "bench_read: registration failed\n");
    return 1;
  }
  if (mode == "open") return runs >= 1 ? OpenRuns(path, runs) : Usage();
  if (mode == "open-once") return OpenComponent(path) ? 0 : Fail("OpenFile", path);
  if (mode == "video") return Video(path);
  if (mode == "audio") return samples > 0 ? Audio(path, samples) : Usage();
  if (mode == "seek") return seek.targets != nullptr || (seek.count > 0 && seek.hi > seek.lo) ? Seek(path, seek) : Usage();
  return Usage();
}
