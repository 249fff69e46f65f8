// Many objects open on a file whose video the host decoder decodes: the
// decoder threads come when decoding starts, and all decoders together
// keep within one budget of threads.
#include <cstdlib>
#include <vector>

#include "tests/misuse/misuse_host.h"

namespace misuse {
namespace {

using platform::S_OK;

std::string XvidFile() {
  const char* dir = std::getenv("NORV_MEDIA_DIR");
  return dir != nullptr ? std::string(dir) + "/xvid_mp3_srt.ogm" : std::string();
}

void ManyOpenDecoders(Verdict& v, bool decode) {
  Module m;
  const std::string path = XvidFile();
  std::vector<ComPtr<File>> files;
  const int before = Threads();
  constexpr int kObjects = 40;
  for (int i = 0; i < kObjects; ++i) {
    ComPtr<File> file = m.Create();
    v.ExpectResult(Open(file.Get(), path), S_OK, "OpenFile");
    if (decode) {
      ComPtr<IUnknown> frame;
      v.ExpectResult(file->ReadVideo(frame.Put()), S_OK, "ReadVideo");
      v.Expect(static_cast<bool>(frame), "a frame");
    }
    files.push_back(file);
  }
  const int made = Threads() - before;
  // Opening makes none; decoding makes at most two decoders' worth of
  // threads (8 each at most), whatever the number of decoders.
  const int most = decode ? 16 : 0;
  v.Expect(made <= most, std::to_string(made) + " threads for " + std::to_string(kObjects) + " objects");
}

const Case kDecoderThreads[] = {
    {"OpenMakesNoDecoderThreads", [](Verdict& v) { ManyOpenDecoders(v, false); }, 120},
    {"DecodersShareOneBudget", [](Verdict& v) { ManyOpenDecoders(v, true); }, 120},
};

INSTANTIATE_TEST_SUITE_P(DecoderThreads, Misuse, testing::ValuesIn(kDecoderThreads), CaseName);

}  // namespace
}  // namespace misuse
