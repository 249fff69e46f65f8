// The real files from make_media.sh, each opened through the module's class
// factory as a host opens it, read to the end (frames, audio, subtitles) and
// sought, with the host doubles in place of the host's controls.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "norvogmfile3/class_factory.h"
#include "tests/delivery/delivery_helpers.h"

namespace deliverytest {
namespace {

std::string MediaPath(const std::string& name) {
  const char* dir = std::getenv("NORV_MEDIA_DIR");
  return dir == nullptr ? std::string() : (std::filesystem::path(dir) / name).string();
}

struct RealCase {
  const char* name;
  const char* file;
  bool video;
  const char* firstCue;  // a cue of the first text track, or null
};

void PrintTo(const RealCase& k, std::ostream* os) { *os << k.name; }

class RealFile : public DeliveryTest, public testing::WithParamInterface<RealCase> {
 protected:
  ComPtr<component::INorvVideoFileTemplate> MakeThroughFactory() {
    ComPtr<platform::IClassFactory> factory;
    EXPECT_EQ(DllGetClassObject(&component::CLSID_OGMFile3, &platform::IID_IClassFactory, factory.PutVoid()),
              platform::S_OK);
    ComPtr<component::INorvVideoFileTemplate> file;
    if (factory) {
      EXPECT_EQ(factory->CreateInstance(nullptr, component::IID_INorvVideoFileTemplate, file.PutVoid()),
                platform::S_OK);
    }
    return file;
  }
};

TEST_P(RealFile, ReadsToTheEndAndSeeks) {
  const RealCase& k = GetParam();
  const std::string path = MediaPath(k.file);
  ASSERT_TRUE(std::filesystem::exists(path)) << path << " (is NORV_MEDIA_DIR set?)";
  ComPtr<component::INorvVideoFileTemplate> f = MakeThroughFactory();
  ASSERT_TRUE(f);
  platform::BStr name;
  name.Attach(platform::SysAllocStringFromUtf8(path));
  ASSERT_EQ(f->OpenFile(name.Get()), platform::S_OK);

  double duration = 0;
  ASSERT_EQ(f->get_videoDuration(&duration), platform::S_OK);
  if (k.video) {
    ASSERT_GT(duration, 0);
    // Frames in order. (Where the reader meets the video's last indexed page
    // it hands out the frame it holds before that page's packets arrive, so
    // starts are checked for order, not for being back to back.)
    double end = 0;
    double last = -1;
    int frames = 0;
    for (;;) {
      ComPtr<IUnknown> v;
      ASSERT_EQ(f->ReadVideo(v.Put()), platform::S_OK);
      if (!v) break;
      const Frame fr = Describe(v);
      ASSERT_TRUE(fr.isVideoFrame);
      EXPECT_GE(fr.start, last) << "frame " << frames;
      last = fr.start;
      end = fr.start + fr.duration;
      ASSERT_LT(++frames, 10000);
    }
    double at = 0;
    f->get_videoCurrentTime(&at);
    EXPECT_DOUBLE_EQ(at, duration);
    EXPECT_NEAR(end, duration, 1e-6);
    EXPECT_GT(doubles.VideoDecoder()->packets.size(), 10u);
  }

  // All the audio, in buffers of 100 ms.
  int buffers = 0;
  for (;;) {
    ComPtr<IUnknown> a;
    ASSERT_EQ(f->ReadAudio(100, a.Put()), platform::S_OK);
    if (!a) break;
    ASSERT_LT(++buffers, 100000);
  }
  EXPECT_GT(buffers, 0);
  double audioAt = 0;
  f->get_audioCurrentTime(&audioAt);
  EXPECT_GT(audioAt, 0);
  EXPECT_GT(doubles.AudioDecoder()->inputs.size(), 0u);

  if (k.firstCue != nullptr) {
    bool drawn = false;
    for (const auto& p : doubles.TextOverlay()->params) {
      drawn = drawn || p.value.find(std::string("<Text>") + k.firstCue) != std::string::npos;
    }
    EXPECT_TRUE(drawn) << k.firstCue;
  }

  if (!k.video) {
    EXPECT_EQ(f->Seek(1000), kInvalidOperation);
    return;
  }
  ASSERT_EQ(f->Seek(1000), platform::S_OK);
  double at = 0;
  f->get_videoCurrentTime(&at);
  EXPECT_DOUBLE_EQ(at, 1000);
  ComPtr<IUnknown> v;
  ASSERT_EQ(f->ReadVideo(v.Put()), platform::S_OK);
  const Frame after = Describe(v);
  ASSERT_TRUE(after.present);
  EXPECT_DOUBLE_EQ(after.start, 1000);
  EXPECT_TRUE(after.discontinuity);
  // The audio is put on its page before 1000 ms and decoded forward; the
  // decoder double makes two bytes of PCM per compressed byte, far less than
  // the real audio, so the position may stop short of the target.
  f->get_audioCurrentTime(&audioAt);
  EXPECT_GT(audioAt, 0);
  EXPECT_LE(audioAt, 1000);
  EXPECT_EQ(f->CloseFile(), platform::S_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RealFile,
    testing::Values(RealCase{"XvidMp3Srt", "xvid_mp3_srt.ogm", true, "First line"},
                    RealCase{"TwoAudioTwoText", "two_audio_two_text.ogm", true, "Track one, cue one"},
                    RealCase{"TheoraVorbis", "theora_vorbis.ogv", true, nullptr},
                    RealCase{"VorbisOnly", "vorbis.ogg", false, nullptr}),
    CaseName<RealCase>);

}  // namespace
}  // namespace deliverytest
