// Many components on many threads at once, over the same and different real
// files, with our real host media library: each thread's frames, PCM and
// subtitled frames are what reading the file alone gives.
#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <map>
#include <thread>

#include "tests/robustness/robust_support.h"

namespace {

TEST(Concurrency, ThirtyTwoThreadsReadWhatOneReads) {
  if (robust::MediaDir().empty()) GTEST_SKIP() << "NORV_MEDIA_DIR is not set";
  std::vector<std::string> files;
  for (const std::string& name : robust::RealFixtures()) {
    const std::string path = robust::MediaDir() + "/" + name;
    if (std::filesystem::exists(path)) files.push_back(path);
  }
  ASSERT_FALSE(files.empty());
  robust::RegisterClasses();

  // One by one first.
  std::map<std::string, robust::Reading> alone;
  for (const std::string& f : files) {
    alone[f] = robust::ReadEverything(f);
    ASSERT_EQ(alone[f].openResult, 0u) << f;
    ASSERT_TRUE(!alone[f].plainVideo.empty() || !alone[f].audio.empty()) << f << " gave nothing to compare";
  }

  // Half the threads on the first file (the one with subtitles), the rest
  // spread over all the files.
  constexpr int kThreads = 32;
  std::vector<std::string> assigned(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    assigned[static_cast<size_t>(i)] = i % 2 == 0 ? files[0] : files[static_cast<size_t>(i / 2) % files.size()];
  }
  const int rounds = robust::LongRun() ? 20 : 3;
  std::vector<std::vector<robust::Reading>> together(kThreads);
  robust::Watchdog watchdog(std::chrono::seconds(robust::Sanitized() ? 900 : 120), "32 threads");
  std::barrier start(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        for (int k = 0; k < rounds; ++k) {
          together[static_cast<size_t>(i)].push_back(robust::ReadEverything(assigned[static_cast<size_t>(i)]));
        }
      });
    }
  }
  for (int i = 0; i < kThreads; ++i) {
   for (int k = 0; k < rounds; ++k) {
    const robust::Reading& want = alone.at(assigned[static_cast<size_t>(i)]);
    const robust::Reading& got = together[static_cast<size_t>(i)][static_cast<size_t>(k)];
    SCOPED_TRACE("thread " + std::to_string(i) + " round " + std::to_string(k) + ": " + assigned[static_cast<size_t>(i)]);
    EXPECT_EQ(got.openResult, want.openResult);
    EXPECT_EQ(got.allCallsSucceeded, want.allCallsSucceeded);
    EXPECT_EQ(got.video, want.video) << "frames (subtitles on)";
    EXPECT_EQ(got.plainVideo, want.plainVideo) << "frames (subtitles off)";
    ASSERT_EQ(got.audio.size(), want.audio.size());
    for (size_t a = 0; a < want.audio.size(); ++a) {
      EXPECT_EQ(robust::Fnv(got.audio[a].data(), got.audio[a].size()),
                robust::Fnv(want.audio[a].data(), want.audio[a].size()))
          << "audio track " << a << ": " << got.audio[a].size() << " bytes, want " << want.audio[a].size();
    }
    EXPECT_EQ(got.audioDurationMs, want.audioDurationMs);
    EXPECT_EQ(got.videoDurationMs, want.videoDurationMs);
   }
  }
}

}  // namespace
