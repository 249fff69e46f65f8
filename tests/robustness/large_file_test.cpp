// A file larger than 4 GiB: valid pages at its start and at its end, a hole
// of zeros between them (sparse on disk). It opens, its progress rises from
// 0 to 100, its durations and page times are those of the same pages laid
// end to end, the pages after the hole are indexed where they lie, a seek
// near the end reads the frame stored there, and the scan's memory does not
// grow with the hole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "norvogmfile3/host_ids.h"
#include "norvogmfile3/media_samples.h"
#include "norvogmfile3/media_info.h"
#include "tests/robustness/robust_support.h"
#include "tests/support/ogg_file_builder.h"
#include "tests/support/stream_packets.h"
#include "tests/support/temp_file.h"

namespace {

using robust::Bytes;
using testsupport::OggFileBuilder;

constexpr uint32_t kVideo = 0x101;
constexpr uint32_t kAudio = 0x202;
constexpr int32_t kWidth = 8, kHeight = 8;
constexpr size_t kPicture = kWidth * kHeight * 3;  // uncompressed 24-bit RGB
constexpr int kFramesEachEnd = 40;
// The frames the hole stands for: the end frames carry the frame numbers
// (granules) that would follow on, and marks of their own. Frames are
// counted packet by packet, so the jump of the granules moves nothing: the
// tail's frames follow the head's at 40 ms each.
constexpr int64_t kFramesInHole = 100;  // tail marks 141..180, head 1..40

// The frame number a picture stands for, as the byte its pixels all hold.
uint8_t Mark(int64_t frame) { return static_cast<uint8_t>(frame % 251 + 1); }

struct Layout {
  Bytes pages;      // every page, end to end
  size_t tailAt;    // where the pages after the hole start in pages
  int64_t lastFrame;  // the number (granule) of the last frame stored
};

// Video: one uncompressed frame a page at 25 fps, the granule its frame's
// number; audio: 16-bit mono PCM at 8 kHz, 40 ms (320 samples) a page
// alongside it, the granule the page's first sample.
Layout MakePages() {
  OggFileBuilder b;
  testsupport::OgmStreamHeader video = testsupport::OgmVideo("", 400000, kWidth, kHeight);
  video.bufferSize = static_cast<int32_t>(kPicture);
  b.Page(kVideo, 0, {testsupport::OgmHeaderPacket(video)});
  b.Page(kAudio, 0, {testsupport::OgmHeaderPacket(testsupport::OgmAudio("0001", 8000, 1, 16000))});
  b.Page(kVideo, 0, {testsupport::OgmCommentPacket()});
  b.Page(kAudio, 0, {testsupport::OgmCommentPacket()});
  auto frames = [&](int64_t first) {
    for (int64_t f = first; f < first + kFramesEachEnd; ++f) {
      b.Page(kVideo, f, {testsupport::OgmDataPacket(Bytes(kPicture, Mark(f)), true)});
      b.Page(kAudio, f * 320, {testsupport::OgmDataPacket(Bytes(640, Mark(f)), true)});
    }
  };
  frames(0);
  Layout l;
  l.tailAt = b.Size();
  frames(kFramesEachEnd + kFramesInHole);
  l.lastFrame = 2 * kFramesEachEnd + kFramesInHole - 1;
  l.pages = b.File();
  return l;
}

// Writes the head pages at 0 and the tail pages at tailOffset, leaving a
// hole between them.
void WriteSparse(const std::string& path, const Layout& l, int64_t tailOffset) {
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, l.pages.data(), l.tailAt, 0), static_cast<ssize_t>(l.tailAt));
  ASSERT_EQ(::ftruncate(fd, tailOffset), 0);
  const size_t tail = l.pages.size() - l.tailAt;
  ASSERT_EQ(::pwrite(fd, l.pages.data() + l.tailAt, tail, tailOffset), static_cast<ssize_t>(tail));
  ASSERT_EQ(::close(fd), 0);
}

struct RemoveOnExit {
  std::string path;
  ~RemoveOnExit() { std::remove(path.c_str()); }
};

class LargeFile : public testing::TestWithParam<int64_t> {};

TEST_P(LargeFile, OpensIndexesAndSeeksPastFourGiB) {
  const int64_t tailOffset = GetParam();
  if (tailOffset > (int64_t{5} << 30) && !robust::LongRun()) GTEST_SKIP() << "NORV_LONG=1 runs this size";
  const Layout l = MakePages();
  testsupport::TempDirectory dir;
  const std::string small = dir.Path() + "/contiguous.ogm";
  const std::string large = dir.Path() + "/sparse.ogm";
  RemoveOnExit cleanup{large};
  robust::WriteFile(small, l.pages);
  WriteSparse(large, l, tailOffset);
  if (HasFatalFailure()) return;
  const int64_t shift = tailOffset - static_cast<int64_t>(l.tailAt);
  ASSERT_EQ(static_cast<int64_t>(std::filesystem::file_size(large)),
            tailOffset + static_cast<int64_t>(l.pages.size() - l.tailAt));

  robust::Watchdog watchdog(std::chrono::seconds(robust::Sanitized() ? 600 : 180), "large file");

  // The container: the same packets and page times as the contiguous file,
  // the pages after the hole at their offsets beyond 4 GiB.
  const robust::ContainerView want = robust::ScanWithContainer(small);
  ASSERT_TRUE(want.scanned);
  const auto started = std::chrono::steady_clock::now();
  const robust::ContainerView got = robust::ScanWithContainer(large);
  const double scanSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("container scan of %.2f GiB: %.2f s\n", static_cast<double>(tailOffset) / (1 << 30), scanSeconds);
  ASSERT_TRUE(got.scanned);
  EXPECT_EQ(got.videoDuration, want.videoDuration);
  for (const uint32_t serial : {kVideo, kAudio}) {
    const int32_t s = static_cast<int32_t>(serial);
    const auto& wp = want.pages.at(s);
    const auto& gp = got.pages.at(s);
    ASSERT_EQ(gp.size(), wp.size()) << "stream " << s;
    int beyond = 0;
    for (size_t i = 0; i < wp.size(); ++i) {
      const bool tail = wp[i].fileOffset >= static_cast<int64_t>(l.tailAt);
      EXPECT_EQ(gp[i].fileOffset, wp[i].fileOffset + (tail ? shift : 0)) << "stream " << s << " page " << i;
      EXPECT_EQ(gp[i].time, wp[i].time) << "stream " << s << " page " << i;
      EXPECT_EQ(gp[i].firstPacket, wp[i].firstPacket) << "stream " << s << " page " << i;
      if (gp[i].fileOffset > (int64_t{1} << 32)) ++beyond;
    }
    EXPECT_EQ(beyond, kFramesEachEnd) << "stream " << s;
    EXPECT_EQ(got.packets.at(s).size(), want.packets.at(s).size());
  }

  // The component: progress, durations, a seek near the end.
  robust::Component c;
  ASSERT_TRUE(c);
  ASSERT_TRUE(robust::ResetPeakResident());
  const int64_t before = robust::ResidentKb();
  const auto openStarted = std::chrono::steady_clock::now();
  ASSERT_EQ(c.Open(large), platform::S_OK);
  const double openSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - openStarted).count();
  const int64_t peakGrowth = robust::PeakResidentKb() - before;
  std::printf("component open: %.2f s, peak resident growth %lld KiB\n", openSeconds,
              static_cast<long long>(peakGrowth));
  EXPECT_LT(peakGrowth, 48 * 1024) << "the scan's memory grew with the hole";

  const std::vector<int32_t>& progress = c.Progress();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]) << "event " << i;

  double videoMs = 0, audioMs = 0;
  c->get_videoDuration(&videoMs);
  c->get_audioDuration(&audioMs);
  // The frames and samples stored, not the granules: 80 frames of 40 ms,
  // and 80 pages of 320 samples at 8 kHz.
  constexpr int kFramesStored = 2 * kFramesEachEnd;
  EXPECT_DOUBLE_EQ(videoMs, kFramesStored * 40.0);
  EXPECT_DOUBLE_EQ(videoMs, static_cast<double>(want.videoDuration) / 10000.0);
  EXPECT_DOUBLE_EQ(audioMs, kFramesStored * 320 / 8.0);

  // Ten frames before the end, 2800 ms: counted frame 70, the 31st of the
  // tail, stored as frame 170.
  const double target = videoMs - 10 * 40.0;
  ASSERT_EQ(c->Seek(target), platform::S_OK);
  platform::ComPtr<platform::IUnknown> frame;
  ASSERT_EQ(c->ReadVideo(frame.Put()), platform::S_OK);
  ASSERT_TRUE(frame);
  platform::ComPtr<host::FrameAccess> access;
  ASSERT_TRUE(platform::SUCCEEDED(frame.As(host::IID_FrameAccess, &access)));
  const uint8_t* row = nullptr;
  int32_t pitch = 0, rows = 0;
  ASSERT_TRUE(platform::SUCCEEDED(access->GetReadPlane(0, &row, &pitch, &rows)));
  ASSERT_NE(row, nullptr);
  const int64_t counted = static_cast<int64_t>(target / 40.0);
  ASSERT_EQ(counted, kFramesStored - 10);
  const int64_t stored = counted < kFramesEachEnd ? counted : counted + kFramesInHole;
  ASSERT_EQ(stored, l.lastFrame - 9);
  EXPECT_EQ(row[0], Mark(stored)) << "picture of frame mark " << int(row[0]);
  platform::ComPtr<host::MediaSample> sample;
  ASSERT_TRUE(platform::SUCCEEDED(frame.As(host::IID_MediaSample, &sample)));
  double start = -1;
  sample->GetStartTime(&start);
  EXPECT_DOUBLE_EQ(start, target);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeFile,
                         testing::Values(int64_t{4} * 1024 * 1024 * 1024 + 4 * 1024 * 1024,
                                         int64_t{6} * 1024 * 1024 * 1024 + 12345),
                         [](const testing::TestParamInfo<int64_t>& p) {
                           return std::to_string(p.param >> 20) + "MiB";
                         });

}  // namespace
