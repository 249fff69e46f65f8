// Files whose scan would not end, or not let the host end it: a sparse
// tail of many gigabytes, and stretches of bytes that hold no page.
#include <unistd.h>

#include "tests/misuse/misuse_host.h"

namespace misuse {
namespace {

using platform::S_OK;

// The file with `junk` bytes that are no page put in after its first
// `pages` pages.
Bytes WithJunkAfter(const Bytes& file, size_t pages, size_t junk) {
  size_t at = 0;
  for (size_t n = 0; n < pages && at + 27 <= file.size(); ++n) {
    const size_t segments = file[at + 26];
    size_t size = 27 + segments;
    for (size_t s = 0; s < segments; ++s) size += file[at + 27 + s];
    at += size;
  }
  Bytes out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at));
  out.insert(out.end(), junk, 0x55);
  out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at), file.end());
  return out;
}

int FramesRead(File* file) {
  int frames = 0;
  for (;;) {
    ComPtr<IUnknown> f;
    if (platform::FAILED(file->ReadVideo(f.Put())) || !f) break;
    ++frames;
  }
  return frames;
}

// A hole of 256 GiB after the pages (a sparse file) holds no page: it is
// passed over without being read (read, it would take minutes).
void SparseTail(Verdict& v) {
  Module m;
  ComPtr<File> file = m.Create();
  const std::string path = WriteScratch("sparse.ogm", MediaFile());
  if (truncate(path.c_str(), off_t{256} << 30) != 0) return;  // the file system cannot hold it
  v.ExpectResult(Open(file.Get(), path), S_OK, "OpenFile");
  v.Expect(FramesRead(file.Get()) == 25, "every frame");
}

// 32 MiB that hold no page after the pages: the events follow the bytes
// read, and a cancel in the stretch ends the open.
void CancelInStretch(Verdict& v) {
  Module m;
  ComPtr<File> file = m.Create();
  const std::string path = WriteScratch("junk.ogm", WithJunkAfter(MediaFile(), 1000, size_t{32} << 20));
  ComPtr<Sink> sink = Sink::Make([](int32_t percent, int16_t* cancel) {
    if (percent >= 50) *cancel = -1;
  });
  Connect(file.Get(), sink.Get());
  v.ExpectResult(Open(file.Get(), path), component::NORV_E_OPEN_CANCELLED, "OpenFile cancelled at 50%");
  v.Expect(sink->percents.size() >= 3, "events in the stretch: " + std::to_string(sink->percents.size()));
}

// 80 MiB that hold no page end the scan: the pages after them are no part
// of the file.
void LongStretchEndsScan(Verdict& v) {
  Module m;
  ComPtr<File> file = m.Create();
  // Headers and comments (6 pages), then 20 frames, each a video and an audio page.
  const std::string path = WriteScratch("stretch.ogm", WithJunkAfter(MediaFile(50), 6 + 40, size_t{80} << 20));
  v.ExpectResult(Open(file.Get(), path), S_OK, "OpenFile");
  const double duration = Get(file.Get(), &File::get_videoDuration);
  v.Expect(duration == 800.0, "the video up to the stretch: " + std::to_string(duration) + " ms");
  v.Expect(FramesRead(file.Get()) == 20, "the frames before the stretch");
}

const Case kFreezes[] = {
    {"SparseTail", SparseTail, 60},
    {"CancelInStretch", CancelInStretch, 120},
    {"LongStretchEndsScan", LongStretchEndsScan, 120},
};

INSTANTIATE_TEST_SUITE_P(Scans, Misuse, testing::ValuesIn(kFreezes), CaseName);

}  // namespace
}  // namespace misuse
