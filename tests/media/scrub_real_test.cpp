// Scrubbing as an editor does it (stepping back and forward frame by frame,
// jogging about a playhead, dragging, seeking into a subtitle's cue), on
// real files: every picture, start and duration handed out, and the audio
// read after a seek, must be the same with the picture cache at its
// default, with it off, and from a component opened afresh for each
// request, which has no earlier decoding to run on from or to keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "component_probe.h"
#include "media_oracles.h"
#include "norvogmfile3/picture_cache.h"

namespace {

using media::Component;
using media::MediaPath;
using media::Picture;

struct ScrubCase {
  const char* name;
  const char* file;
  const char* srt;  // the text track's cues, or null
  double period;    // one frame, ms
};

std::ostream& operator<<(std::ostream& os, const ScrubCase& c) { return os << c.name; }

const ScrubCase kFiles[] = {
    {"Xvid25Subtitles", "tl_xvid25.ogm", "tl_xvid25.srt", 40.0},
    {"BFrames2997", "tl_bframes.ogm", nullptr, 1000.0 * 1001.0 / 30000.0},
    {"H264BFrames", "tl_h264.ogm", nullptr, 40.0},
    {"Big720x576Subtitles", "tl_big.ogm", "tl_big.srt", 40.0},
    {"Theora25", "tl_theora25.ogv", nullptr, 40.0},
};

// One request: a seek, then `frames` ReadVideo calls and, when `samples`
// is not 0, one ReadAudioSamples.
struct Request {
  double target;
  int frames;
  int32_t samples;
};

// The scrub, in the file's frames (targets in the middle of a frame unless
// a cue's own time is asked for).
std::vector<Request> Script(const ScrubCase& c, double duration) {
  std::vector<Request> s;
  const double p = c.period;
  const int last = static_cast<int>(duration / p) - 1;
  auto mid = [p](int frame) { return frame * p + p / 2; };
  // Back frame by frame over a keyframe, then forward again by Seek.
  for (int k = last - 1; k >= std::max(0, last - 30); --k) s.push_back({mid(k), 1, 0});
  for (int k = std::max(0, last - 30); k <= last; k += 1) s.push_back({mid(k), 1, k % 7 == 0 ? 1024 : 0});
  // Jog about the middle, a few frames read at each stop.
  std::mt19937 random(28);
  const int middle = last / 2;
  const int reach = std::min(middle, static_cast<int>(1000.0 / p));
  for (int i = 0; i < 16; ++i) {
    const int k = middle + static_cast<int>(random() % static_cast<unsigned>(2 * reach + 1)) - reach;
    s.push_back({mid(k), 1 + i % 3, i % 4 == 0 ? 512 : 0});
  }
  // Drag forward from the start in jumps of 0.2 to 0.8 s.
  for (int k = 0; k <= last;) {
    s.push_back({mid(k), 2, 0});
    k += static_cast<int>((200.0 + static_cast<double>(random() % 601)) / p);
  }
  // Into each cue and just before it, playing on past its end.
  if (c.srt != nullptr) {
    for (const media::SrtCue& cue : media::ReadSrt(MediaPath(c.srt))) {
      const double start = static_cast<double>(cue.startMs);
      const double end = static_cast<double>(cue.endMs);
      const int run = static_cast<int>((end - start) / p) + 3;
      s.push_back({start - 3 * p, 4, 0});
      s.push_back({start + 1.0, run, 2048});
      s.push_back({start + 1.0, 1, 0});
      s.push_back({end - 1.0, 3, 0});
    }
  }
  // The ends.
  s.push_back({0.0, 3, 1024});
  s.push_back({duration, 1, 0});
  s.push_back({duration - p / 2, 2, 0});
  return s;
}

struct Handed {
  std::vector<Picture> pictures;
  std::vector<int16_t> audio;
  double videoTime = 0.0;
  double audioTime = 0.0;
};

Handed Serve(Component& file, const Request& r) {
  Handed h;
  EXPECT_EQ(file->Seek(r.target), platform::S_OK);
  for (int i = 0; i < r.frames; ++i) {
    Picture picture;
    if (!file.NextPicture(&picture)) break;
    h.pictures.push_back(std::move(picture));
  }
  file->get_videoCurrentTime(&h.videoTime);
  if (r.samples > 0) {
    file->get_audioCurrentTime(&h.audioTime);
    h.audio = file.Samples(r.samples);
  }
  return h;
}

void ExpectSame(const Handed& got, const Handed& want, const std::string& what) {
  ASSERT_EQ(got.pictures.size(), want.pictures.size()) << what;
  for (size_t i = 0; i < got.pictures.size(); ++i) {
    EXPECT_EQ(got.pictures[i].md5, want.pictures[i].md5) << what << ", frame " << i;
    EXPECT_DOUBLE_EQ(got.pictures[i].startMs, want.pictures[i].startMs) << what << ", frame " << i;
    EXPECT_DOUBLE_EQ(got.pictures[i].durationMs, want.pictures[i].durationMs) << what << ", frame " << i;
  }
  EXPECT_DOUBLE_EQ(got.videoTime, want.videoTime) << what;
  EXPECT_DOUBLE_EQ(got.audioTime, want.audioTime) << what;
  EXPECT_TRUE(got.audio == want.audio) << what << ": the audio after the seek";
}

bool SetCache(Component& file, int64_t bytes) {
  platform::ComPtr<component::IPictureCache> cache;
  return platform::SUCCEEDED(file->QueryInterface(component::IID_IPictureCache, cache.PutVoid())) && cache &&
         platform::SUCCEEDED(cache->SetPictureCacheBytes(bytes));
}

class Scrub : public testing::TestWithParam<ScrubCase> {};

TEST_P(Scrub, HandsOutWhatAFreshOpenDoesWithTheCacheOnAndOff) {
  const ScrubCase& c = GetParam();
  const std::string path = MediaPath(c.file);
  Component cached;
  Component uncached;
  ASSERT_TRUE(cached.Open(path));
  ASSERT_TRUE(uncached.Open(path));
  ASSERT_TRUE(SetCache(uncached, 0));
  const double duration = cached.VideoDuration();
  ASSERT_GT(duration, 10 * c.period);
  int64_t kept = 0;
  const std::vector<Request> script = Script(c, duration);
  for (size_t i = 0; i < script.size(); ++i) {
    const Request& r = script[i];
    const std::string what = "request " + std::to_string(i) + ": Seek(" + std::to_string(r.target) + ")";
    Component fresh;
    ASSERT_TRUE(fresh.Open(path));
    const Handed truth = Serve(fresh, r);
    ExpectSame(Serve(cached, r), truth, what + " with the cache");
    ExpectSame(Serve(uncached, r), truth, what + " without it");
    if (HasFatalFailure()) return;
    platform::ComPtr<component::IPictureCache> cache;
    ASSERT_TRUE(platform::SUCCEEDED(cached->QueryInterface(component::IID_IPictureCache, cache.PutVoid())));
    int32_t pictures = 0;
    cache->GetPictureCacheUse(&kept, &pictures);
  }
  // The cache was used at all (the comparison means something).
  EXPECT_GT(kept, 0);
}

// The default budget holds the file's longest group of pictures (720x576
// I420 pictures, a keyframe every 25 frames), the host's own replaces it
// and lets pictures go at once, and 0 keeps none.
TEST(ScrubBudget, DefaultIsAGroupOfPicturesAndTheHostsOwnRules) {
  Component file;
  ASSERT_TRUE(file.Open(MediaPath("tl_big.ogm")));
  platform::ComPtr<component::IPictureCache> cache;
  ASSERT_TRUE(platform::SUCCEEDED(file->QueryInterface(component::IID_IPictureCache, cache.PutVoid())) && cache);
  constexpr int64_t kPicture = 720 * 576 * 3 / 2;
  int64_t budget = 0;
  ASSERT_EQ(cache->GetPictureCacheBytes(&budget), platform::S_OK);
  EXPECT_GE(budget, 25 * kPicture);
  EXPECT_LE(budget, 27 * kPicture);
  // Everything decoded on the way to the end is kept, within the budget.
  ASSERT_EQ(file->Seek(file.VideoDuration() - 20.0), platform::S_OK);
  int64_t bytes = 0;
  int32_t pictures = 0;
  ASSERT_EQ(cache->GetPictureCacheUse(&bytes, &pictures), platform::S_OK);
  EXPECT_GT(pictures, 0);
  EXPECT_LE(bytes, budget);
  EXPECT_EQ(bytes, pictures * kPicture);
  ASSERT_EQ(cache->SetPictureCacheBytes(2 * kPicture), platform::S_OK);
  ASSERT_EQ(cache->GetPictureCacheUse(&bytes, &pictures), platform::S_OK);
  EXPECT_EQ(pictures, 2);
  ASSERT_EQ(cache->SetPictureCacheBytes(0), platform::S_OK);
  ASSERT_EQ(cache->GetPictureCacheUse(&bytes, &pictures), platform::S_OK);
  EXPECT_EQ(pictures, 0);
  EXPECT_EQ(bytes, 0);
  ASSERT_EQ(file->Seek(100.0), platform::S_OK);
  ASSERT_EQ(cache->GetPictureCacheUse(&bytes, &pictures), platform::S_OK);
  EXPECT_EQ(pictures, 0) << "0 turns the cache off";
  EXPECT_EQ(cache->SetPictureCacheBytes(-2), platform::E_INVALIDARG);
  EXPECT_EQ(cache->GetPictureCacheUse(nullptr, &pictures), platform::E_POINTER);
  // The default again, and the setting outlives the file.
  ASSERT_EQ(cache->SetPictureCacheBytes(component::kPictureCacheDefault), platform::S_OK);
  ASSERT_EQ(cache->GetPictureCacheBytes(&bytes), platform::S_OK);
  EXPECT_EQ(bytes, budget);
  ASSERT_EQ(cache->SetPictureCacheBytes(3 * kPicture), platform::S_OK);
  ASSERT_EQ(file->CloseFile(), platform::S_OK);
  ASSERT_TRUE(file.Open(MediaPath("tl_big.ogm")));
  ASSERT_EQ(cache->GetPictureCacheBytes(&bytes), platform::S_OK);
  EXPECT_EQ(bytes, 3 * kPicture);
}

// The pictures a decoding passes on its way to a target are kept while the
// host comes back for them: the first decoding of the file keeps them all,
// a jump after it only the two just before its target, and once the host
// has stepped back a decoding keeps them all again (keyframes every 25
// frames).
TEST(ScrubBudget, KeepsPassedPicturesWhileTheHostStepsBack) {
  Component file;
  ASSERT_TRUE(file.Open(MediaPath("tl_big.ogm")));
  ASSERT_GE(file.VideoDuration(), 50 * 40.0);
  platform::ComPtr<component::IPictureCache> cache;
  ASSERT_TRUE(platform::SUCCEEDED(file->QueryInterface(component::IID_IPictureCache, cache.PutVoid())) && cache);
  ASSERT_EQ(cache->SetPictureCacheBytes(int64_t{200} * 720 * 576 * 3 / 2), platform::S_OK);
  auto kept = [&] {
    int64_t bytes = 0;
    int32_t pictures = 0;
    cache->GetPictureCacheUse(&bytes, &pictures);
    return pictures;
  };
  auto show = [&](int frame) {
    ASSERT_EQ(file->Seek(frame * 40.0 + 20.0), platform::S_OK);
    platform::ComPtr<platform::IUnknown> picture;
    ASSERT_EQ(file->ReadVideo(picture.Put()), platform::S_OK);
    ASSERT_TRUE(picture);
  };
  struct Step {
    int frame;
    int keptAfter;
  };
  const Step steps[] = {
      {10, 11},  // frames 0 to 10
      {45, 14},  // a jump: 43 and 44 with 45
      {44, 14},  // a step back, served from the cache
      {41, 31},  // passed at the jump: 25 to 41 now
  };
  for (const Step& step : steps) {
    show(step.frame);
    if (HasFatalFailure()) return;
    EXPECT_EQ(kept(), step.keptAfter) << "after showing frame " << step.frame;
  }
}

INSTANTIATE_TEST_SUITE_P(RealFiles, Scrub, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<ScrubCase>& i) { return std::string(i.param.name); });

}  // namespace
