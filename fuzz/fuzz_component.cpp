// A file made of the fuzzer's bytes, opened through the component as a host
// does (class factory after DllRegisterServer, our host media library's real
// decoders behind it): the scan, every audio track and every text track read
// to its end along with the video, then seeks and skips around the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "norvogmfile3/interfaces.h"
#include "norvogmfile3/module.h"
#include "norvogmfile3/media_samples.h"
#include "norvogmfile3/media_info.h"
#include "hostmedia/module/register_direct.h"
#include "norvogmfile3/bstr.h"
#include "norvogmfile3/class_factory.h"
#include "norvogmfile3/unknown.h"
#include "norvogmfile3/variant.h"
#include "norvogmfile3/wide_string.h"

namespace {

using platform::ComPtr;
using platform::IUnknown;

// Reading loops stop here even when a track never seems to end; a file of at
// most a few hundred kilobytes holds far fewer frames or buffers than this.
constexpr int kMaxReads = 20000;

// FUZZ_COMPONENT_VERBOSE=1 tells what each input gave.
bool verbose = false;
int memfd = -1;
std::string memfdPath;
ComPtr<platform::IClassFactory> factory;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_component: %s\n", what);
    std::abort();
  }
}

// Touches every byte the component handed out, so that a sample whose size
// claims more than it holds shows up under AddressSanitizer.
// Returns the bytes of audio it touched.
int64_t TouchSample(IUnknown* object) {
  ComPtr<host::AudioSample> audio;
  if (platform::SUCCEEDED(object->QueryInterface(host::IID_AudioSample, audio.PutVoid())) && audio) {
    uint8_t* p = nullptr;
    int32_t size = 0;
    int32_t length = 0;
    audio->GetPointer(&p);
    audio->GetSize(&size);
    audio->GetLength(&length);
    Check(length >= 0 && length <= size, "an audio sample's length is beyond its size");
    volatile uint8_t sum = 0;
    for (int32_t i = 0; p != nullptr && i < length; ++i) sum = static_cast<uint8_t>(sum + p[i]);
    return length;
  }
  // What a host reads of a frame before it draws it.
  ComPtr<host::FrameInfo> info;
  if (platform::SUCCEEDED(object->QueryInterface(host::IID_FrameInfo, info.PutVoid())) && info) {
    int32_t value = 0;
    platform::VARIANT_BOOL down = platform::VARIANT_FALSE;
    double ms = 0.0;
    info->GetWidth(&value);
    info->GetHeight(&value);
    Check(value >= 0, "a frame's height is negative");
    info->GetColorFormat(&value);
    info->GetPlaneCount(&value);
    info->IsTopDown(&down);
    info->GetStartTime(&ms);
    info->GetDuration(&ms);
  }
  ComPtr<host::VideoFrame> frame;
  if (platform::SUCCEEDED(object->QueryInterface(host::IID_VideoFrame, frame.PutVoid())) && frame) {
    for (int32_t plane = 0; plane < 3; ++plane) {
      uint8_t* p = nullptr;
      int32_t pitch = 0;
      frame->GetPlanePointer(plane, &p);
      frame->GetPlanePitch(plane, &pitch);
    }
  }
  ComPtr<host::MediaSample> media;
  if (platform::SUCCEEDED(object->QueryInterface(host::IID_MediaSample, media.PutVoid())) && media) {
    uint8_t* p = nullptr;
    int32_t size = 0;
    media->GetPointer(&p);
    media->GetSize(&size);
    volatile uint8_t sum = 0;
    for (int32_t i = 0; p != nullptr && i < size; i += 61) sum = static_cast<uint8_t>(sum + p[i]);
    return size;
  }
  return 0;
}

int ReadVideo(component::INorvVideoFileTemplate* file, int most) {
  int n = 0;
  for (; n < most; ++n) {
    ComPtr<IUnknown> frame;
    if (platform::FAILED(file->ReadVideo(frame.Put())) || !frame) break;
    TouchSample(frame.Get());
  }
  return n;
}

// The bytes of audio one reading loop touches at most. A header may claim a
// rate that makes a late track's lead silence, made piece by piece as it is
// read, as long as terabytes: reading all of it would be right but would
// take hours, and what it exercises is the first pieces' path again and again.
constexpr int64_t kMaxAudioBytes = int64_t{64} << 20;

int ReadAudio(component::INorvVideoFileTemplate* file, int32_t samples, int most) {
  int n = 0;
  int64_t bytes = 0;
  for (; n < most && bytes < kMaxAudioBytes; ++n) {
    ComPtr<IUnknown> buffer;
    if (platform::FAILED(file->ReadAudioSamples(samples, buffer.Put())) || !buffer) break;
    bytes += TouchSample(buffer.Get());
  }
  return n;
}

void ReadFormats(component::INorvVideoFileTemplate* file) {
  int32_t count = 0;
  double value = 0.0;
  ComPtr<IUnknown> format;
  file->get_videoFormat(format.Put());
  format.Reset();
  file->get_audioFormat(format.Put());
  format.Reset();
  file->get_dataFormat(format.Put());
  format.Reset();
  file->get_videoDuration(&value);
  file->get_audioDuration(&value);
  file->get_dataDuration(&value);
  file->get_availableAudioFormatsCount(&count);
  for (int32_t i = 0; i < count && i < 64; ++i) {
    ComPtr<IUnknown> f;
    file->get_availableAudioFormat(i, f.Put());
  }
  platform::VARIANT extra;
  platform::VariantInit(&extra);
  platform::BStr name(u"ExtraData");
  file->GetAddParam(name.Get(), &extra);
  platform::VariantClear(&extra);
}

void Exercise(component::INorvVideoFileTemplate* file, uint8_t mode) {
  int32_t audioTracks = 0;
  int32_t textTracks = 0;
  int32_t videoTracks = 0;
  file->get_videoTracksCount(&videoTracks);
  file->get_audioTracksCount(&audioTracks);
  file->get_dataTracksCount(&textTracks);
  // A quarter of the inputs each hand out compressed video or audio.
  if ((mode & 0x11) == 0x11) file->put_CompressedVideo(platform::VARIANT_TRUE);
  if ((mode & 0x22) == 0x22) file->put_CompressedAudio(platform::VARIANT_TRUE);
  ReadFormats(file);

  // The video with the first text track drawn on it, and every audio track,
  // each to its end.
  const int frames = ReadVideo(file, kMaxReads);
  if (verbose) std::fprintf(stderr, "video tracks %d: %d frames\n", videoTracks, frames);
  for (int32_t t = 0; t < audioTracks && t < 8; ++t) {
    file->put_audioTrackNumber(t);
    ReadFormats(file);
    file->Seek(0.0);
    const int buffers = ReadAudio(file, (mode & 4) ? 0 : 4096, kMaxReads);
    if (verbose) std::fprintf(stderr, "audio track %d: %d buffers\n", t, buffers);
  }
  // Every further text track, drawn on the video from the start.
  for (int32_t t = 1; t < textTracks && t < 8; ++t) {
    file->put_dataTrackNumber(t);
    file->Seek(0.0);
    ReadVideo(file, kMaxReads);
  }

  double duration = 0.0;
  file->get_videoDuration(&duration);
  double audioDuration = 0.0;
  file->get_audioDuration(&audioDuration);
  if (audioDuration > duration) duration = audioDuration;
  const double targets[] = {duration / 2, duration / 3, 0.0, duration - 1.0, duration + 1000.0, -5.0,
                            duration / 4};
  for (double t : targets) {
    file->Seek(t);
    ReadVideo(file, 3);
    ReadAudio(file, 1000, 3);
    double now = 0.0;
    file->get_videoCurrentTime(&now);
    file->get_audioCurrentTime(&now);
    file->get_dataCurrentTime(&now);
  }
  file->Seek(0.0);
  file->SkipVideo(120.0);
  file->SkipAudio(250.0);
  file->SkipAudio(-1.0);
  ReadVideo(file, 2);
  ReadAudio(file, 0, 2);
  file->CloseFile();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av_log_set_level(AV_LOG_QUIET);
  verbose = std::getenv("FUZZ_COMPONENT_VERBOSE") != nullptr;
  // The implementation itself, in process, where the fuzzer instruments it.
  hostmedia::RegisterVideoClasses();
  hostmedia::RegisterAudioAndTextClasses();
  Check(DllRegisterServer() == platform::S_OK, "DllRegisterServer failed");
  Check(DllGetClassObject(&component::CLSID_OGMFile3, &platform::IID_IClassFactory, factory.PutVoid()) ==
                platform::S_OK &&
            factory,
        "no class factory");
  memfd = memfd_create("fuzz_component", 0);
  Check(memfd >= 0, "memfd_create failed");
  memfdPath = "/proc/self/fd/" + std::to_string(memfd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(ftruncate(memfd, 0) == 0, "ftruncate failed");
  for (size_t done = 0; done < size;) {
    const ssize_t n = pwrite(memfd, data + done, size - done, static_cast<off_t>(done));
    Check(n > 0, "pwrite failed");
    done += static_cast<size_t>(n);
  }
  // How the file is read comes from the file's own bytes, so that an input
  // replays the same way.
  uint8_t mode = 0;
  for (size_t i = 0; i < size; i += 97) mode = static_cast<uint8_t>(mode ^ data[i]);

  ComPtr<component::INorvVideoFileTemplate> file;
  Check(factory->CreateInstance(nullptr, component::IID_INorvVideoFileTemplate, file.PutVoid()) ==
                platform::S_OK &&
            file,
        "CreateInstance failed");
  platform::BStr path(platform::WideFromUtf8(memfdPath));
  const platform::HRESULT opened = file->OpenFile(path.Get());
  if (verbose) std::fprintf(stderr, "open: 0x%08X, mode %u\n", static_cast<unsigned>(opened), mode);
  if (platform::SUCCEEDED(opened)) Exercise(file.Get(), mode);
  // A failed open leaves the object usable.
  int32_t status = -1;
  file->get_Status(&status);
  file->CloseFile();
  return 0;
}
