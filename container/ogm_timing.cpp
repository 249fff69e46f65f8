// Page timing (granule positions to times), registry growth and index
// recording.
#include <cstdlib>
#include <new>

#include "container/ogm.h"
#include "container/time_math.h"

namespace container {

namespace {

// A page on which no packet ends counts one more frame or sample.
int64_t AdjustedCount(ogg_page* page, int64_t count) {
  return ogg_page_packets(page) == 0 ? static_cast<int64_t>(static_cast<uint64_t>(count) + 1)
                                     : count;
}

template <typename T>
void GrowOrExit(std::vector<T>& v, T value) {
  try {
    v.push_back(std::move(value));
  } catch (const std::bad_alloc&) {
    std::exit(-1);
  }
}

}  // namespace

bool COgm::OnVideoPage(ogg_page* page) {
  const int64_t g = ogg_page_granulepos(page);
  if (g < 0) return false;
  int64_t frame = g;
  bool keyframe = false;
  auto it = packetIndex.find(videoSerial);
  if (it != packetIndex.end() && !it->second.empty()) {
    const GranuleSplit split = SplitGranule(g, granuleShift);
    frame = split.frame;
    keyframe = split.keyframe;
  }
  const int64_t n = AdjustedCount(page, frame);
  const int64_t ts = CountToUnits(static_cast<double>(n),
                                  static_cast<double>(catalogue->FrameRate()), catalogue->TimeUnit());
  if (!videoIsTheora && videoStartOffset == 0 &&
      static_cast<uint64_t>(ts) > static_cast<uint64_t>(frameDuration) + 100000u) {
    videoStartOffset = ts;
  }
  catalogue->AdvanceVideoDuration(
      static_cast<int64_t>(static_cast<uint64_t>(ts) - static_cast<uint64_t>(videoStartOffset)));
  return keyframe;
}

void COgm::OnAudioPage(uint32_t index, ogg_page* page) {
  const int64_t g = ogg_page_granulepos(page);
  if (g < 0) return;
  const int64_t n = AdjustedCount(page, g);
  const int64_t t = CountToUnits(static_cast<double>(n),
                                 static_cast<double>(catalogue->AudioSampleRate(index)),
                                 catalogue->TimeUnit());
  catalogue->AdvanceAudioDuration(index, t);
}

void COgm::OnTextPage(uint32_t index, ogg_page* page) {
  const int64_t g = ogg_page_granulepos(page);
  const int64_t videoMs =
      static_cast<int64_t>(static_cast<uint64_t>(catalogue->Duration()) / 10000u);
  if (g == 0) textZeroMark = videoMs;
  if (g <= 0) return;
  if (textZeroMark != 0) {
    textTimeOffset = static_cast<int64_t>(static_cast<uint64_t>(videoMs) - static_cast<uint64_t>(g));
  }
  const int64_t frame = SplitGranule(g, granuleShift).frame;
  const int64_t v = static_cast<int64_t>(static_cast<uint64_t>(AdjustedCount(page, frame)) +
                                         static_cast<uint64_t>(textTimeOffset));
  catalogue->AdvanceTextDuration(index, v);
}

uint32_t COgm::AddAudioStream() {
  const uint32_t i = catalogue->AddAudioTrack();
  const size_t count = catalogue->AudioCount();
  try {
    audioStreams.resize(count);
    audioSerials.resize(count, 0);
  } catch (const std::bad_alloc&) {
    std::exit(-1);
  }
  return i;
}

uint32_t COgm::AddTextStream() {
  const uint32_t i = catalogue->AddTextTrack();
  const size_t count = catalogue->TextCount();
  try {
    textStreams.resize(count);
    textSerials.resize(count, 0);
  } catch (const std::bad_alloc&) {
    std::exit(-1);
  }
  return i;
}

std::vector<PacketEntry>& COgm::PacketsOf(int32_t serial) {
  auto it = packetIndex.find(serial);
  if (it != packetIndex.end()) return it->second;
  // Both maps always hold the same serials.
  pageIndex.try_emplace(serial);
  return packetIndex.try_emplace(serial).first->second;
}

std::vector<PageEntry>& COgm::PagesOf(int32_t serial) {
  auto it = pageIndex.find(serial);
  if (it != pageIndex.end()) return it->second;
  packetIndex.try_emplace(serial);
  return pageIndex.try_emplace(serial).first->second;
}

void COgm::RecordFirstPage(int32_t serial, const ogg_packet& packet, bool keyframe) {
  std::vector<PacketEntry>& packets = PacketsOf(serial);
  std::vector<PageEntry>& pages = PagesOf(serial);
  GrowOrExit(pages, PageEntry{0, pageOffset, static_cast<int32_t>(packets.size())});
  GrowOrExit(packets, PacketEntry{packet.packetno, static_cast<int32_t>(packet.bytes), 1, keyframe});
}

}  // namespace container
