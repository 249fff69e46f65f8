// Real files damaged on purpose: cut at page boundaries and at random
// offsets, with bits flipped inside a page, with garbage put between pages.
// Opening and reading every track through the component ends with the
// documented error or a clean end, and what lies before the damage reads as
// it does in the undamaged file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "tests/robustness/robust_support.h"
#include "tests/support/temp_file.h"

namespace {

using robust::Bytes;
using robust::FrameRecord;

enum class Damage { kCutAtPage, kCutAnywhere, kFlipBits, kGarbageBetweenPages };

const char* Name(Damage d) {
  switch (d) {
    case Damage::kCutAtPage: return "cut at page";
    case Damage::kCutAnywhere: return "cut anywhere";
    case Damage::kFlipBits: return "bit flips";
    case Damage::kGarbageBetweenPages: return "garbage between pages";
  }
  return "?";
}

struct Case {
  Damage kind;
  size_t offset;      // where the damage starts in the undamaged file
  size_t page;        // the page it hits (or the page before which it lies)
  Bytes file;         // the damaged file
  size_t inserted = 0;  // bytes of garbage put in
};

// What the undamaged file gives, and where its pages lie.
struct Reference {
  std::string path;
  Bytes bytes;
  std::vector<robust::PageSpan> pages;
  robust::ContainerView view;
  robust::Reading reading;
  double frameMs = 40.0;
  // With B-frames a picture is shown up to this many frames before the
  // packet that completes it (the next reference) lies in the file.
  int reorderFrames = 0;
  std::vector<double> pcmBytesPerMs;
};

int ReorderFrames(const std::string& fixture) {
  if (fixture == "xvid_bframes.ogm") return 3;  // two B-frames between references
  if (fixture == "h264.ogm") return 4;          // libx264's three B-frames, pyramid
  return 0;
}

Reference LoadReference(const std::string& path) {
  Reference r;
  r.path = path;
  r.bytes = robust::ReadFile(path);
  r.pages = robust::WalkPages(r.bytes);
  r.view = robust::ScanWithContainer(path);
  r.reading = robust::ReadEverything(path);
  if (!r.reading.video.empty() && r.reading.video[0].size() > 2) {
    const auto& f = r.reading.video[0];
    r.frameMs = (f[f.size() - 2].startMs - f[0].startMs) / static_cast<double>(f.size() - 2);
  }
  for (size_t i = 0; i < r.reading.audio.size(); ++i) {
    const double ms = i < r.reading.audioDurationMs.size() ? r.reading.audioDurationMs[i] : 0.0;
    r.pcmBytesPerMs.push_back(ms > 0 ? static_cast<double>(r.reading.audio[i].size()) / ms : 0.0);
  }
  return r;
}

// The page indices a run visits: all of them in a long run, otherwise the
// first few (the stream headers) and an even spread over the rest.
std::vector<size_t> PagesToVisit(size_t count, size_t spread) {
  std::set<size_t> chosen;
  if (robust::LongRun()) {
    for (size_t i = 0; i < count; ++i) chosen.insert(i);
  } else {
    for (size_t i = 0; i < std::min<size_t>(count, 4); ++i) chosen.insert(i);
    for (size_t k = 1; k <= spread && count > 0; ++k) chosen.insert(k * (count - 1) / spread);
  }
  return {chosen.begin(), chosen.end()};
}

std::vector<Case> MakeCases(const Reference& ref, uint32_t seed) {
  std::vector<Case> cases;
  std::mt19937 rng(seed);
  const size_t n = ref.pages.size();
  const bool longRun = robust::LongRun();

  for (size_t k : PagesToVisit(n, 8)) {
    Case c{Damage::kCutAtPage, ref.pages[k].offset, k, {}};
    c.file.assign(ref.bytes.begin(), ref.bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
    cases.push_back(std::move(c));
  }
  const int randomCuts = longRun ? 64 : 6;
  for (int i = 0; i < randomCuts; ++i) {
    const size_t at = std::uniform_int_distribution<size_t>(1, ref.bytes.size() - 1)(rng);
    size_t k = 0;
    while (k + 1 < n && ref.pages[k + 1].offset <= at) ++k;
    Case c{Damage::kCutAnywhere, at, k, {}};
    c.file.assign(ref.bytes.begin(), ref.bytes.begin() + static_cast<std::ptrdiff_t>(at));
    cases.push_back(std::move(c));
  }
  for (size_t k : PagesToVisit(n, longRun ? n : 6)) {
    if (k == 0) continue;  // the capture pattern at the start is Open's own check
    const robust::PageSpan& p = ref.pages[k];
    Case c{Damage::kFlipBits, p.offset, k, ref.bytes};
    const int flips = std::uniform_int_distribution<int>(1, 2)(rng);
    for (int f = 0; f < flips; ++f) {
      const size_t at = p.offset + std::uniform_int_distribution<size_t>(0, p.length - 1)(rng);
      c.file[at] ^= static_cast<uint8_t>(1u << std::uniform_int_distribution<int>(0, 7)(rng));
    }
    cases.push_back(std::move(c));
  }
  for (size_t k : PagesToVisit(n + 1, longRun ? n : 5)) {
    if (k == 0) continue;
    const size_t at = k < n ? ref.pages[k].offset : ref.bytes.size();
    const size_t size = std::uniform_int_distribution<size_t>(1, 5000)(rng);
    Bytes garbage(size);
    for (uint8_t& b : garbage) b = static_cast<uint8_t>(rng());
    // A few false capture patterns for the synchroniser to reject.
    for (size_t i = 0; i + 27 < size; i += 701) std::copy_n("OggS\0\2", 6, garbage.begin() + static_cast<std::ptrdiff_t>(i));
    Case c{Damage::kGarbageBetweenPages, at, k, ref.bytes, size};
    c.file.insert(c.file.begin() + static_cast<std::ptrdiff_t>(at), garbage.begin(), garbage.end());
    cases.push_back(std::move(c));
  }
  return cases;
}

// The first packet number of the first page of each stream at or after
// offset in the undamaged index: the packets before it lie wholly before
// the damage.
using PageEnds = std::map<int64_t, size_t>;  // page start -> one past its last byte

// Whether the page at start lies wholly before the damage at offset.
bool Intact(const PageEnds& ends, int64_t start, size_t offset) {
  auto it = ends.find(start);
  return it != ends.end() && it->second <= offset;
}

std::map<int32_t, size_t> IntactPackets(const container::PageIndex& pages,
                                        const container::PacketIndex& packets, const PageEnds& ends,
                                        size_t offset) {
  std::map<int32_t, size_t> intact;
  for (const auto& [serial, list] : packets) {
    size_t count = list.size();
    auto it = pages.find(serial);
    if (it != pages.end()) {
      for (const container::PageEntry& e : it->second) {
        if (!Intact(ends, e.fileOffset, offset)) {
          count = static_cast<size_t>(e.firstPacket);
          break;
        }
      }
    }
    intact[serial] = count;
  }
  return intact;
}

bool SamePacket(const container::PacketEntry& a, const container::PacketEntry& b) {
  return a.packetNumber == b.packetNumber && a.size == b.size && a.type == b.type && a.keyframe == b.keyframe;
}

bool SamePage(const container::PageEntry& a, const container::PageEntry& b, int64_t shift) {
  return a.time == b.time && a.fileOffset + shift == b.fileOffset && a.firstPacket == b.firstPacket;
}

// The time (100-ns units) up to which a stream's pages lie before offset:
// the start time of its first page at or after it.
int64_t IntactTime(const container::PageIndex& pages, int32_t serial, const PageEnds& ends, size_t offset) {
  auto it = pages.find(serial);
  if (it == pages.end()) return 0;
  for (const container::PageEntry& e : it->second) {
    if (!Intact(ends, e.fileOffset, offset)) return e.time;
  }
  return INT64_MAX / 2;
}

// The time (ms) of a text stream's last page before offset; 0 when none.
int64_t LastIntactTextTime(const container::PageIndex& pages, int32_t serial, const PageEnds& ends,
                           size_t offset) {
  auto it = pages.find(serial);
  int64_t last = 0;
  if (it == pages.end()) return last;
  for (const container::PageEntry& e : it->second) {
    if (!Intact(ends, e.fileOffset, offset)) return last;
    last = e.time;
  }
  return INT64_MAX / 2;
}

class DamagedFiles : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (robust::MediaDir().empty()) GTEST_SKIP() << "NORV_MEDIA_DIR is not set";
    if (!std::filesystem::exists(robust::MediaDir() + "/" + GetParam())) GTEST_SKIP() << "no " << GetParam();
  }
};

void CheckCase(const Reference& ref, const Case& c, const std::string& path, const std::string& label) {
  SCOPED_TRACE(label);
  const robust::ContainerView view = robust::ScanWithContainer(path);
  const robust::Reading got = robust::ReadEverything(path);

  // Damage is never a cancelled open: only the host cancels.
  EXPECT_TRUE(got.openResult == 0 || got.openResult == robust::kFileFormatError ||
              got.openResult == robust::kVideoFormatError)
      << std::hex << got.openResult;
  EXPECT_TRUE(got.allCallsSucceeded);

  if (c.kind == Damage::kGarbageBetweenPages) {
    // Nothing is lost: the same packets, the pages after the garbage where
    // they now lie, and the same frames and samples.
    ASSERT_TRUE(view.scanned);
    EXPECT_EQ(got.openResult, 0u);
    EXPECT_EQ(view.packets.size(), ref.view.packets.size());
    for (const auto& [serial, list] : ref.view.packets) {
      const auto& mine = view.packets.at(serial);
      ASSERT_EQ(mine.size(), list.size()) << "stream " << serial;
      for (size_t i = 0; i < list.size(); ++i) EXPECT_TRUE(SamePacket(list[i], mine[i])) << i;
    }
    for (const auto& [serial, list] : ref.view.pages) {
      const auto& mine = view.pages.at(serial);
      ASSERT_EQ(mine.size(), list.size()) << "stream " << serial;
      for (size_t i = 0; i < list.size(); ++i) {
        const int64_t shift = static_cast<size_t>(list[i].fileOffset) >= c.offset ? static_cast<int64_t>(c.inserted) : 0;
        EXPECT_TRUE(SamePage(list[i], mine[i], shift)) << "stream " << serial << " page " << i;
      }
    }
    EXPECT_EQ(robust::HashReading(got), robust::HashReading(ref.reading));
    EXPECT_EQ(got.video, ref.reading.video);
    EXPECT_EQ(got.plainVideo, ref.reading.plainVideo);
    return;
  }

  if (!view.scanned) {
    // A cut before any stream's first page leaves nothing the scan can use.
    EXPECT_LE(c.page, 0u) << "a scan that failed after damage at page " << c.page;
    return;
  }
  if (got.openResult != 0) {
    // The scan succeeded but a stream lost a header its decoder needs.
    EXPECT_EQ(got.openResult, robust::kVideoFormatError) << std::hex << got.openResult;
  }

  // The container: every packet and page that lies before the damage.
  PageEnds ends;
  for (const robust::PageSpan& p : ref.pages) ends[static_cast<int64_t>(p.offset)] = p.offset + p.length;
  const auto intact = IntactPackets(ref.view.pages, ref.view.packets, ends, c.offset);
  for (const auto& [serial, count] : intact) {
    if (count == 0) continue;
    auto it = view.packets.find(serial);
    ASSERT_NE(it, view.packets.end()) << "stream " << serial << " lost its packets before the damage";
    const auto& list = ref.view.packets.at(serial);
    ASSERT_GE(it->second.size(), count) << "stream " << serial;
    for (size_t i = 0; i < count; ++i) ASSERT_TRUE(SamePacket(list[i], it->second[i])) << "stream " << serial << " packet " << i;
    if (c.kind != Damage::kFlipBits) {
      // Cut: nothing beyond them.
      EXPECT_EQ(it->second.size(), count) << "stream " << serial;
    }
    const auto& refPages = ref.view.pages.at(serial);
    const auto& pages = view.pages.at(serial);
    // A page's time is that of the first frame or sample a reading from it
    // hands out, counted from where the stream's first data page says the
    // stream starts. When no page beyond the stream's start lies before the
    // damage, the first frames are lost with it: the pages before the damage
    // then hand out a later frame first, all the same one.
    const bool startLost = !refPages.empty() &&
                           IntactTime(ref.view.pages, serial, ends, c.offset) == refPages.front().time;
    for (size_t i = 0; i < refPages.size() && Intact(ends, refPages[i].fileOffset, c.offset); ++i) {
      ASSERT_LT(i, pages.size());
      if (startLost) {
        EXPECT_EQ(pages[i].fileOffset, refPages[i].fileOffset) << "stream " << serial << " page " << i;
        EXPECT_EQ(pages[i].firstPacket, refPages[i].firstPacket) << "stream " << serial << " page " << i;
        EXPECT_EQ(pages[i].time, pages[0].time) << "stream " << serial << " page " << i;
        EXPECT_GE(pages[i].time, refPages[i].time) << "stream " << serial << " page " << i << ": an earlier frame";
      } else {
        EXPECT_TRUE(SamePage(refPages[i], pages[i], 0)) << "stream " << serial << " page " << i;
      }
    }
  }

  if (got.openResult != 0 || ref.reading.openResult != 0) return;

  // The component: the frames that start well before the damage are the
  // undamaged file's, in the same places, and so is the PCM before it. A
  // frame's subtitle depends on the cue read ahead of it (where the due one
  // ends), so with subtitles on the frames are compared only up to the last
  // text packet that lies before the damage.
  const double slackMs = (2.5 + ref.reorderFrames) * ref.frameMs;
  const double videoIntactMs = ref.view.videoSerial == -1 ? 0.0
      : static_cast<double>(IntactTime(ref.view.pages, ref.view.videoSerial, ends, c.offset)) / 10000.0;
  // A frame needs its own packet and, with B-frames, the reference after
  // it, so the count of packets bounds the frames compared as well as the
  // time does.
  const auto intactVideo = intact.find(ref.view.videoSerial);
  const size_t videoPackets = intactVideo == intact.end() ? 0 : intactVideo->second;
  const size_t slackFrames = 2 + static_cast<size_t>(ref.reorderFrames);
  const size_t comparedFrames = videoPackets > slackFrames ? videoPackets - slackFrames : 0;
  auto compareFrames = [&](const std::vector<FrameRecord>& want, const std::vector<FrameRecord>& have,
                           double limitMs, const std::string& pass) {
    for (size_t i = 0; i < want.size() && i < comparedFrames && want[i].startMs + slackMs < limitMs; ++i) {
      ASSERT_LT(i, have.size()) << pass << ": frame " << i << " missing";
      // The pictures; their times come from the frame count, which the
      // damage after them does not change.
      EXPECT_EQ(want[i].pictureHash, have[i].pictureHash) << pass << ": frame " << i << " at " << want[i].startMs << " ms";
    }
  };
  compareFrames(ref.reading.plainVideo, got.plainVideo, videoIntactMs, "subtitles off");
  for (size_t t = 0; t < ref.reading.video.size() && t < got.video.size() && t < ref.view.textSerials.size(); ++t) {
    const double textMs = static_cast<double>(LastIntactTextTime(ref.view.pages, ref.view.textSerials[t], ends, c.offset));
    compareFrames(ref.reading.video[t], got.video[t], std::min(videoIntactMs, textMs), "text track " + std::to_string(t));
  }
  for (size_t a = 0; a < ref.reading.audio.size() && a < got.audio.size() && a < ref.view.audioSerials.size(); ++a) {
    const Bytes& want = ref.reading.audio[a];
    const Bytes& have = got.audio[a];
    const double intactMs = static_cast<double>(IntactTime(ref.view.pages, ref.view.audioSerials[a], ends, c.offset)) / 10000.0;
    // The decoder may hold back or smear the last few hundred ms before a gap.
    const double comparedMs = std::max(0.0, std::min(intactMs, ref.reading.audioDurationMs[a]) - 400.0);
    const size_t intactBytes = std::min(want.size(), static_cast<size_t>(comparedMs * ref.pcmBytesPerMs[a]));
    EXPECT_GE(have.size(), intactBytes) << "audio track " << a << ": the PCM stops before the damage";
    const size_t n = std::min(intactBytes, have.size());
    EXPECT_TRUE(std::equal(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(n), have.begin()))
        << "audio track " << a << ": the PCM before the damage differs";
  }
}

TEST_P(DamagedFiles, EndCleanlyAndKeepWhatLiesBeforeTheDamage) {
  const std::string path = robust::MediaDir() + "/" + GetParam();
  Reference ref = LoadReference(path);
  ref.reorderFrames = ReorderFrames(GetParam());
  ASSERT_EQ(ref.reading.openResult, 0u);
  ASSERT_TRUE(ref.view.scanned);
  ASSERT_FALSE(ref.pages.empty());
  const uint32_t seed = static_cast<uint32_t>(robust::Fnv(GetParam().data(), GetParam().size()));
  const std::vector<Case> cases = MakeCases(ref, seed);
  testsupport::TempDirectory dir;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string label = GetParam() + ": " + Name(c.kind) + " at byte " + std::to_string(c.offset) +
                              " (page " + std::to_string(c.page) + " of " + std::to_string(ref.pages.size()) + ")";
    const std::string damaged = dir.Path() + "/damaged" + std::to_string(i) + ".ogg";
    robust::WriteFile(damaged, c.file);
    robust::Watchdog watchdog(std::chrono::seconds(robust::Sanitized() ? 300 : 60), label);
    CheckCase(ref, c, damaged, label);
    if (HasFatalFailure()) return;
  }
}


std::string FixtureName(const testing::TestParamInfo<std::string>& info) {
  std::string s = info.param;
  for (char& ch : s) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return s;
}

INSTANTIATE_TEST_SUITE_P(RealFixtures, DamagedFiles, testing::ValuesIn(robust::RealFixtures()), FixtureName);

}  // namespace
