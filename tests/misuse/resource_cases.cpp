// Files that would starve the host of descriptors, and special files and
// long stretches of a file that would keep the open from returning.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "tests/misuse/misuse_host.h"
#include "tests/support/ogg_file_builder.h"
#include "tests/support/stream_packets.h"

namespace misuse {
namespace {

using platform::S_OK;

// The sanitizers' runtime makes a pipe of its own when it checks memory:
// under them the descriptor limit leaves room for it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSanitizerDescriptors = 2;
#else
constexpr int kSanitizerDescriptors = 0;
#endif

// Video and `texts` text streams of one cue each.
Bytes ManyTextStreams(int texts) { return MediaFile(5, texts); }

int ReadAllFrames(File* file) {
  int frames = 0;
  for (;;) {
    ComPtr<IUnknown> f;
    if (platform::FAILED(file->ReadVideo(f.Put())) || !f) break;
    ++frames;
  }
  return frames;
}

size_t ReadAllPcm(File* file) {
  size_t bytes = 0;
  for (;;) {
    ComPtr<IUnknown> out;
    if (platform::FAILED(file->ReadAudioSamples(4000, out.Put())) || !out) break;
    ComPtr<host::AudioSample> a;
    out->QueryInterface(host::IID_AudioSample, a.PutVoid());
    int32_t length = 0;
    if (a) a->GetLength(&length);
    bytes += static_cast<size_t>(length > 18 ? length - 18 : 0);
  }
  return bytes;
}

void DescriptorsPerFile(Verdict& v) {
  Module m;
  ComPtr<File> file = m.Create();
  const std::string path = WriteScratch("texts.ogm", ManyTextStreams(300));
  const int before = OpenDescriptors();
  v.ExpectResult(Open(file.Get(), path), S_OK, "OpenFile");
  v.Expect(Get(file.Get(), &File::get_dataTracksCount) == 300, "300 text tracks");
  const int held = OpenDescriptors() - before;
  v.Expect(held <= 2, "descriptors held by the open file: " + std::to_string(held));
}

void FewDescriptorsLeft(Verdict& v) {
  Module m;
  ComPtr<File> file = m.Create();
  const std::string path = WriteScratch("media.ogm", MediaFile(25, 3));
  // Decode once first, so that the host media library is loaded.
  v.ExpectResult(Open(file.Get(), path), S_OK, "the first open");
  ReadAllPcm(file.Get());
  file->CloseFile();
  // Two descriptors to spare, where a reader each of the file's five
  // streams once took one of its own: the gaps below the highest one open
  // are filled, and the limit lets two more be made.
  int highest = -1;
  for (;;) {
    const int fd = dup(0);
    if (fd < 0) break;
    if (fd > highest && highest >= 0) {
      close(fd);
      break;
    }
    highest = std::max(highest, fd);
  }
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  const rlimit before = limit;
  limit.rlim_cur = static_cast<rlim_t>(highest + 3 + kSanitizerDescriptors);
  setrlimit(RLIMIT_NOFILE, &limit);
  v.ExpectResult(Open(file.Get(), path), S_OK, "OpenFile with two descriptors to spare");
  v.Expect(ReadAllFrames(file.Get()) == 25, "every frame");
  v.Expect(ReadAllPcm(file.Get()) == 25 * 640, "all the audio");
  // The checks at the process's exit (the leak checker's) need descriptors.
  setrlimit(RLIMIT_NOFILE, &before);
}

void Fifo(Verdict& v) {
  Module m;
  ComPtr<File> file = m.Create();
  const std::string path = ScratchDir() + "/fifo.ogm";
  mkfifo(path.c_str(), 0600);
  v.ExpectResult(Open(file.Get(), path), component::NORV_E_FILE_FORMAT, "OpenFile of a FIFO");
  v.ExpectResult(Open(file.Get(), "/dev/zero"), component::NORV_E_FILE_FORMAT, "OpenFile of a device");
}

const Case kDescriptors[] = {
    {"DescriptorsPerFile", DescriptorsPerFile},
    {"FewDescriptorsLeft", FewDescriptorsLeft},
};

const Case kFreezes[] = {
    {"Fifo", Fifo, 20},
};

INSTANTIATE_TEST_SUITE_P(Descriptors, Misuse, testing::ValuesIn(kDescriptors), CaseName);
INSTANTIATE_TEST_SUITE_P(Freezes, Misuse, testing::ValuesIn(kFreezes), CaseName);

}  // namespace
}  // namespace misuse
