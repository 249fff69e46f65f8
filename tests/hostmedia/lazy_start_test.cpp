// A host that registers our host media library, makes the component, opens
// the demo and reads everything it tells about it (tracks, formats,
// durations, each audio and text track selected in turn) has loaded no
// decoding library; its first frame brings the host media module, and
// FFmpeg with it, in. In its own program: the libraries mapped are those
// of this process alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "norvogmfile3/interfaces.h"
#include "norvogmfile3/module.h"
#include "norvogmfile3/hostmedia.h"
#include "norvogmfile3/bstr.h"
#include "norvogmfile3/class_factory.h"
#include "norvogmfile3/wide_string.h"

namespace {

using platform::ComPtr;
using platform::S_OK;

// The heavy objects among those mapped into this process now.
std::vector<std::string> HeavyLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::vector<std::string> found;
  for (std::string line; std::getline(maps, line);) {
    for (const char* name : {"NorvHostMedia.so", "libavcodec", "libavformat", "libavutil", "libswscale",
                             "libswresample", "libfreetype", "libfontconfig"}) {
      if (line.find(name) != std::string::npos && (found.empty() || found.back() != name)) found.push_back(name);
    }
  }
  return found;
}

TEST(HostMediaStart, OpeningAndReadingFormatsLoadsNothingTheFirstFrameLoadsTheModule) {
  ASSERT_EQ(HeavyLoaded(), std::vector<std::string>{}) << "loaded before anything was done";
  hostmedia::RegisterHostMedia();
  ASSERT_EQ(DllRegisterServer(), S_OK);
  ComPtr<platform::IClassFactory> factory;
  ASSERT_EQ(DllGetClassObject(&component::CLSID_OGMFile3, &platform::IID_IClassFactory, factory.PutVoid()), S_OK);
  ComPtr<component::INorvVideoFileTemplate> file;
  ASSERT_EQ(factory->CreateInstance(nullptr, component::IID_INorvVideoFileTemplate, file.PutVoid()), S_OK);

  platform::BStr name(platform::WideFromUtf8(std::string(NORV_SAMPLES_DIR) + "/demo.ogm"));
  ASSERT_EQ(file->OpenFile(name.Get()), S_OK);
  int32_t audioTracks = 0, textTracks = 0;
  file->get_audioTracksCount(&audioTracks);
  file->get_dataTracksCount(&textTracks);
  ASSERT_EQ(audioTracks, 2);
  ASSERT_EQ(textTracks, 1);
  double duration = 0.0;
  file->get_videoDuration(&duration);
  EXPECT_EQ(duration, 10000.0);
  ComPtr<platform::IUnknown> format;
  EXPECT_EQ(file->get_videoFormat(format.Put()), S_OK);
  EXPECT_TRUE(format);
  for (int32_t track = 0; track < audioTracks; ++track) {
    EXPECT_EQ(file->put_audioTrackNumber(track), S_OK);
    EXPECT_EQ(file->get_audioFormat(format.Put()), S_OK);
    file->get_audioDuration(&duration);
  }
  EXPECT_EQ(file->put_dataTrackNumber(-1), S_OK);
  EXPECT_EQ(file->put_dataTrackNumber(0), S_OK);
  EXPECT_EQ(HeavyLoaded(), std::vector<std::string>{});

  ComPtr<platform::IUnknown> frame;
  ASSERT_EQ(file->ReadVideo(frame.Put()), S_OK);
  EXPECT_TRUE(frame);
  const std::vector<std::string> loaded = HeavyLoaded();
  for (const char* want : {"NorvHostMedia.so", "libavcodec"}) {
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), want), loaded.end()) << want << " not loaded";
  }
  EXPECT_EQ(file->CloseFile(), S_OK);
}

}  // namespace
