// Repetition: opening, reading a little of and closing one small file a
// thousand times, and reading every real file in full again and again,
// leave the resident size where a warm-up left it.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/robustness/robust_support.h"

namespace {

// Resident growth allowed after the warm-up: the allocator keeps some
// freed memory, a leak of a frame or a packet a cycle goes far beyond it.
constexpr int64_t kGrowthKb = 6 * 1024;

std::string Fixture(const std::string& name) {
  const std::string path = robust::MediaDir() + "/" + name;
  return std::filesystem::exists(path) ? path : std::string();
}

// One cycle: a new component, the file opened, a few frames with their
// subtitles and some audio read, a seek, the file closed.
void Cycle(const std::string& path) {
  robust::Component c;
  ASSERT_TRUE(c);
  ASSERT_EQ(c.Open(path), platform::S_OK);
  for (int i = 0; i < 4; ++i) {
    platform::ComPtr<platform::IUnknown> frame;
    ASSERT_EQ(c->ReadVideo(frame.Put()), platform::S_OK);
    ASSERT_TRUE(frame);
  }
  for (int i = 0; i < 3; ++i) {
    platform::ComPtr<platform::IUnknown> audio;
    ASSERT_EQ(c->ReadAudio(100.0, audio.Put()), platform::S_OK);
    ASSERT_TRUE(audio);
  }
  ASSERT_EQ(c->Seek(1000.0), platform::S_OK);
  platform::ComPtr<platform::IUnknown> frame;
  ASSERT_EQ(c->ReadVideo(frame.Put()), platform::S_OK);
  ASSERT_EQ(c->CloseFile(), platform::S_OK);
}

TEST(Leaks, ThousandOpenReadCloseCyclesStayFlat) {
  const std::string path = Fixture("xvid_mp3_srt.ogm");
  if (path.empty()) GTEST_SKIP() << "no xvid_mp3_srt.ogm in NORV_MEDIA_DIR";
  const int cycles = robust::LongRun() ? 10000 : (robust::Sanitized() ? 300 : 1000);
  robust::Watchdog watchdog(std::chrono::seconds(robust::Sanitized() ? 900 : 120), "open/read/close cycles");
  for (int i = 0; i < 50; ++i) {
    Cycle(path);
    if (HasFatalFailure()) return;
  }
  const int64_t before = robust::ResidentKb();
  for (int i = 0; i < cycles; ++i) {
    Cycle(path);
    if (HasFatalFailure()) return;
  }
  const int64_t growth = robust::ResidentKb() - before;
  std::printf("%d cycles: resident growth %lld KiB\n", cycles, static_cast<long long>(growth));
  if (!robust::Sanitized()) {
    EXPECT_LT(growth, kGrowthKb);
  }
}

TEST(Leaks, FullReadsOfEveryFixtureStayFlat) {
  if (robust::MediaDir().empty()) GTEST_SKIP() << "NORV_MEDIA_DIR is not set";
  std::vector<std::string> files;
  for (const std::string& name : robust::RealFixtures()) {
    const std::string p = Fixture(name);
    if (!p.empty()) files.push_back(p);
  }
  ASSERT_FALSE(files.empty());
  robust::Watchdog watchdog(std::chrono::seconds(robust::Sanitized() ? 900 : 120), "full reads");
  std::vector<uint64_t> first;
  for (const std::string& f : files) first.push_back(robust::HashReading(robust::ReadEverything(f)));
  const int64_t before = robust::ResidentKb();
  const int passes = robust::LongRun() ? 20 : 4;
  for (int k = 0; k < passes; ++k) {
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(robust::HashReading(robust::ReadEverything(files[i])), first[i]) << files[i] << " pass " << k;
    }
  }
  const int64_t growth = robust::ResidentKb() - before;
  std::printf("%d full passes: resident growth %lld KiB\n", passes, static_cast<long long>(growth));
  if (!robust::Sanitized()) {
    EXPECT_LT(growth, kGrowthKb);
  }
}

}  // namespace
