// Page timing (granule positions to times), registry growth and index
// recording.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "container/ogm.h"
#include "container/ogm_packet.h"
#include "container/time_math.h"

namespace container {

namespace {


}  // namespace

int64_t COgm::OnTextPage(uint32_t index, ogg_page* page) {
  // An OGM text page's granule position is the start, in milliseconds, of
  // the last cue on it, however far that lies from the cue before.
  const int64_t g = ogg_page_granulepos(page);
  const int64_t videoMs =
      static_cast<int64_t>(static_cast<uint64_t>(catalogue->Duration()) / static_cast<uint64_t>(kUnitsPerMs));
  if (index >= textTracks.size()) textTracks.resize(index + 1);
  TextTrackTiming& t = textTracks[index];
  // Granule 0 after positive ones, or a granule below the last one, starts
  // the stream's times again (a joined file): the part that follows starts
  // where the video has come to. The granule-0 packet ogmmerge writes at
  // the head of every text stream restarts nothing.
  if (g == 0 && t.lastGranule > 0) {
    t.offset = std::max(t.reached, videoMs);
    textZeroMark = videoMs;
    textTimeOffset = t.offset;
    t.lastGranule = 0;
    // The part's own granule-0 packets are timed where it starts, not where
    // the part before it reached: the last cue before them ends there at
    // the earliest.
    t.reached = t.offset;
  }
  if (g <= 0) return t.reached;
  if (g < t.lastGranule) {
    t.offset = std::max(t.reached, videoMs) - g;
    textTimeOffset = t.offset;
  }
  t.lastGranule = g;
  // A page on which no cue ends takes the time reached.
  if (ogg_page_packets(page) == 0) return t.reached;
  t.reached = std::max(t.reached, AddSaturating(g, t.offset));
  catalogue->SetTextDuration(index, t.reached);
  return t.reached;
}

void COgm::EndTextAtLastCue(uint32_t index, int64_t pageTime, const std::vector<int64_t>& lengths) {
  // The page's last cue starts at its time and is drawn for as long as its
  // length field says (a cue before it on the page, or on an earlier page,
  // is cut where the next one starts). A cue that says nothing of its
  // length ends the track where it starts.
  for (size_t k = lengths.size(); k-- > 0;) {
    if (lengths[k] < 0) continue;  // a header packet
    const int64_t end = AddSaturating(pageTime, std::max<int64_t>(lengths[k], 0));
    catalogue->SetTextDuration(index, std::max(end, index < textTracks.size() ? textTracks[index].reached : 0));
    return;
  }
}

uint32_t COgm::AddAudioStream() {
  const uint32_t i = catalogue->AddAudioTrack();
  const size_t count = catalogue->AudioCount();
  // Running out of memory here ends the scan (std::bad_alloc).
  audioStreams.resize(count);
  audioSerials.resize(count, 0);
  return i;
}

uint32_t COgm::AddTextStream() {
  const uint32_t i = catalogue->AddTextTrack();
  const size_t count = catalogue->TextCount();
  textStreams.resize(count);
  textSerials.resize(count, 0);
  return i;
}

StreamClock* COgm::AddClock(int32_t serial, ClockKind kind, double rate) {
  auto& slot = clocks[serial];
  slot = std::make_unique<StreamClock>(kind, rate);
  return slot.get();
}

StreamClock* COgm::MutableClockOf(int32_t serial) {
  auto it = clocks.find(serial);
  return it == clocks.end() ? nullptr : it->second->LastLink();
}

const StreamClock* COgm::ClockOf(int32_t serial) const {
  auto it = clocks.find(serial);
  return it == clocks.end() ? nullptr : it->second.get();
}

namespace {

// The time of a text stream's first subtitle packet: where its data starts.
bool TextStart(const std::vector<PageEntry>& pages, const std::vector<PacketEntry>& packets,
               const std::vector<int64_t>* leads, int64_t* startMs) {
  for (size_t e = 0; e < pages.size(); ++e) {
    const size_t from = static_cast<size_t>(pages[e].firstPacket);
    const size_t to = e + 1 < pages.size() ? static_cast<size_t>(pages[e + 1].firstPacket) : packets.size();
    for (size_t k = from; k < to && k < packets.size(); ++k) {
      if (IsOgmData(packets[k].type)) {
        *startMs = pages[e].time - (leads != nullptr && k < leads->size() ? (*leads)[k] : 0);
        return true;
      }
    }
  }
  return false;
}

}  // namespace

void COgm::FinishTimeline() {
  for (auto& [serial, clock] : clocks) clock->Finish();
  // Each link starts where the one before it ends (the end of its longest
  // stream). Within a link, the link starts where its earliest stream
  // starts: a file whose streams all start late (cut out of a longer
  // capture) is moved back as a whole.
  // A stream that claims to start before zero moves nothing, and neither
  // does a start beyond any real recording (a damaged granule position).
  constexpr double kLatestStartSeconds = 1e9;
  double linkStart = 0.0;  // seconds on the file's time line
  std::vector<double> linkStarts;
  // The streams of each link: their track's clock and the link's place
  // among the track's.
  std::vector<std::vector<std::pair<StreamClock*, size_t>>> members(linkOffsets.size());
  for (auto& [key, numbers] : trackLinkNumbers) {
    auto clock = clocks.find(key);
    if (clock == clocks.end()) continue;
    for (size_t i = 0; i < numbers.size(); ++i) {
      if (numbers[i] < members.size()) members[numbers[i]].emplace_back(clock->second.get(), i);
    }
  }
  for (size_t link = 0; link < linkOffsets.size(); ++link) {
    linkStarts.push_back(linkStart);
    bool any = false;
    double start = 0.0;
    for (const auto& [clock, i] : members[link]) {
      const StreamClock& c = clock->Link(i);
      if (!c.StartKnown()) continue;
      const double s = c.StartSeconds();
      if (!any || s < start) start = s;
      any = true;
    }
    if (link == 0) {
      for (size_t i = 0; i < textSerials.size(); ++i) {
        auto pages = pageIndex.find(textSerials[i]);
        auto packets = packetIndex.find(textSerials[i]);
        int64_t ms = 0;
        auto leads = textLeads.find(textSerials[i]);
        if (pages == pageIndex.end() || packets == packetIndex.end() ||
            !TextStart(pages->second, packets->second, leads == textLeads.end() ? nullptr : &leads->second, &ms)) {
          continue;
        }
        const double s = static_cast<double>(ms) / 1000.0;
        if (!any || s < start) start = s;
        any = true;
      }
    }
    if (!any || !(start > 0.0) || start > kLatestStartSeconds) start = 0.0;
    if (link == 0) fileStartMs = TruncateToInt64(std::floor(start * 1000.0 + 0.5));
    double linkEnd = linkStart;
    for (const auto& [clock, i] : members[link]) {
      StreamClock* c = clock->MutableLink(i);
      c->Place(start);
      const double rate = c->Rate();
      if (!(rate > 0.0) || !std::isfinite(rate)) continue;
      // The link lasts as long as its longest stream does on the link's own
      // time: a video moved onto its frame grid (up to half a frame)
      // moves no link after it.
      const double length = static_cast<double>(c->OwnEnd()) / rate;
      if (link > 0) c->Shift(TruncateToInt64(std::floor(linkStart * rate + 0.5)));
      linkEnd = std::max(linkEnd, linkStart + length);
    }
    // No link is placed beyond any real recording (damaged granule
    // positions that would carry every later link away).
    linkStart = std::min(linkEnd, kLatestStartSeconds);
  }

  for (auto& [serial, clock] : clocks) {
    auto pages = pageIndex.find(serial);
    if (pages != pageIndex.end()) {
      for (size_t e = 0; e < pages->second.size(); ++e) {
        pages->second[e].time = clock->UnitTime(clock->PageUnit(e));
      }
    }
    const int64_t end = clock->UnitTime(clock->EndUnit());
    if (serial == videoSerial) catalogue->SetVideoDuration(end);
    for (size_t i = 0; i < audioSerials.size(); ++i) {
      if (audioSerials[i] == serial) catalogue->SetAudioDuration(static_cast<uint32_t>(i), end);
    }
  }
  // A later link's cues start at the link's start (their granule
  // positions start again with it), and so do those of a text track that
  // starts in a later link.
  for (size_t i = 0; i < textSerials.size(); ++i) {
    auto offsets = textLinkOffsets.find(textSerials[i]);
    auto links = trackLinks.find(textSerials[i]);
    auto numbers = trackLinkNumbers.find(textSerials[i]);
    auto pages = pageIndex.find(textSerials[i]);
    if (links == trackLinks.end() || numbers == trackLinkNumbers.end() || pages == pageIndex.end()) continue;
    int64_t delta = 0;
    for (size_t j = 0; j < links->second.size() && j < numbers->second.size(); ++j) {
      const size_t link = numbers->second[j];
      if (link == 0 || link >= linkStarts.size()) continue;
      // The offset the text timing gave the link's granule positions: none
      // for a track's first link.
      int64_t given = 0;
      if (j > 0) {
        if (offsets == textLinkOffsets.end() || j > offsets->second.size()) break;
        given = offsets->second[j - 1];
      }
      const int64_t startMs = TruncateToInt64(std::floor(linkStarts[link] * 1000.0 + 0.5));
      delta = SubSaturating(AddSaturating(startMs, fileStartMs), given);
      const size_t from = static_cast<size_t>(links->second[j].firstPage);
      const size_t to = j + 1 < links->second.size() ? static_cast<size_t>(links->second[j + 1].firstPage)
                                                     : pages->second.size();
      for (size_t e = from; e < to && e < pages->second.size(); ++e) {
        pages->second[e].time = AddSaturating(pages->second[e].time, delta);
      }
    }
    const uint32_t track = static_cast<uint32_t>(i);
    catalogue->SetTextDuration(track, AddSaturating(catalogue->TextDuration(track), delta));
  }
  if (fileStartMs == 0) return;
  for (size_t i = 0; i < textSerials.size(); ++i) {
    auto pages = pageIndex.find(textSerials[i]);
    if (pages == pageIndex.end()) continue;
    for (PageEntry& e : pages->second) e.time = std::max<int64_t>(0, e.time - fileStartMs);
    const uint32_t track = static_cast<uint32_t>(i);
    catalogue->SetTextDuration(track, std::max<int64_t>(0, catalogue->TextDuration(track) - fileStartMs));
  }
}

void COgm::AddIndexes(int32_t serial) {
  packetIndex.try_emplace(serial).first->second.reserve(kFirstEntries);
  pageIndex.try_emplace(serial).first->second.reserve(kFirstEntries);
}

std::vector<PacketEntry>& COgm::PacketsOf(int32_t serial) {
  auto it = packetIndex.find(serial);
  if (it != packetIndex.end()) return it->second;
  // Both maps always hold the same serials.
  AddIndexes(serial);
  return packetIndex.find(serial)->second;
}

std::vector<PageEntry>& COgm::PagesOf(int32_t serial) {
  auto it = pageIndex.find(serial);
  if (it != pageIndex.end()) return it->second;
  AddIndexes(serial);
  return pageIndex.find(serial)->second;
}

void COgm::RecordFirstPage(int32_t serial, const ogg_packet& packet, bool keyframe) {
  std::vector<PacketEntry>& packets = PacketsOf(serial);
  std::vector<PageEntry>& pages = PagesOf(serial);
  pages.push_back(PageEntry{0, pageOffset, static_cast<int32_t>(packets.size())});
  packets.push_back(PacketEntry{packet.packetno, static_cast<int32_t>(packet.bytes), 1, keyframe});
  if (StreamClock* clock = MutableClockOf(serial)) {
    clock->BeginPage(-1);
    clock->AddPacket(packet, false);
  }
}

}  // namespace container
