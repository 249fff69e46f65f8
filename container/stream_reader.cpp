#include "container/stream_reader.h"

#include <algorithm>
#include <cstring>

#include "container/codec_id.h"
#include "container/page_sync.h"
#include "container/time_math.h"
#include "platform/crt_io.h"

namespace container {

CStreamReader::CStreamReader() {
  std::memset(&page, 0, sizeof page);
  std::memset(&packet, 0, sizeof packet);
}

// The descriptor is the file's, not the reader's.
CStreamReader::~CStreamReader() = default;

bool CStreamReader::OpenStream(FILE* file, int32_t serialNumber,
                               const std::vector<PacketEntry>& packetEntries,
                               const std::vector<PageEntry>& pageEntries, StreamState state) {
  serial = serialNumber;
  followSerial = links.empty() ? serial : links.front().serial;
  pageLink = outputLink = 0;
  if (state && ogg_stream_reset_serialno(state.get(), followSerial) == 0) input = std::move(state);
  if (file == nullptr) return false;
  std::fflush(file);
  // Every reader of a file reads through the file's own descriptor, however
  // many streams it has: each sets the position it reads from before each
  // read, and the file outlives its readers.
  fd = crt::_fileno(file);
  if (fd == -1) return false;

  packets = packetEntries.data();
  packetFirst = packetCursor = 0;
  packetEnd = static_cast<int64_t>(packetEntries.size());
  pages = pageEntries.data();
  pageFirst = pageCursor = 0;
  pageEnd = static_cast<int64_t>(pageEntries.size());

  readPosition = 0;
  atEnd = false;
  if (NextPage() <= 0) return false;

  ogg_packet first;
  if (!input || ogg_stream_packetpeek(input.get(), &first) != 1) return true;
  switch (RecogniseCodec(first)) {
    case Codec::Vorbis:
      CollectVorbisHeaders();
      break;
    case Codec::Opus:
    case Codec::Flac:
    case Codec::Speex:
      if (ParseNativeAudioHeader(first.packet, static_cast<size_t>(first.bytes), &native)) CollectNativeHeaders();
      break;
    case Codec::Theora:
      // The header packets are passed over by NextPacket.
      isTheora = true;
      break;
    case Codec::OgmText:
      isText = true;
      break;
    default:
      break;
  }
  return true;
}

int CStreamReader::NextPage() {
  if (fd == -1) return 0;
  for (;;) {
    const long r = SyncPageSeek(sync.get(), &page);
    if (r > 0) {
      // Where the page starts: the synchroniser holds the bytes up to
      // readPosition, the page's among them.
      const int64_t at = readPosition - (sync.get()->fill - sync.get()->returned) - r;
      if (!AcceptPage(at)) continue;
      if (!input) input = NewStreamState(followSerial);
      if (!input) return -2;
      // A page the stream layer refuses is passed over, as the scan does.
      if (ogg_stream_pagein(input.get(), &page) != 0) continue;
      // A gap left by a lost page shows as one -1 before the page's packets.
      int peek = ogg_stream_packetpeek(input.get(), nullptr);
      if (peek < 0) {
        holePending = true;
        peek = ogg_stream_packetpeek(input.get(), nullptr);
      }
      // The first page after a gap that completes a packet, by its granule
      // position.
      if (holePending && peek > 0) {
        holePending = false;
        holeGranule = ogg_page_granulepos(&page);
      }
      if (peek <= 0 && !resync) continue;
      resync = false;
      // The stream's last indexed page is delivered like any other.
      if (pageCursor + 1 < pageEnd) ++pageCursor;
      return 1;
    }
    if (r < 0) continue;
    // The file has been read to its end from this position: the bytes
    // still buffered are all there is, as the scan finds at its end.
    int got = 0;
    // Past the stream's last indexed page nothing of the stream can
    // follow: what lies beyond (the rest of the file, however long) is
    // not read.
    if (pageEnd > 0 && readPosition > pages[pageEnd - 1].fileOffset + kLargestPageBytes) atEnd = true;
    if (!atEnd) {
      char* buffer = ogg_sync_buffer(sync.get(), kReadBlock);
      if (buffer == nullptr) return -2;
      // The descriptor shares its position with the file's other readers.
      if (crt::_lseeki64(fd, readPosition, SEEK_SET) < 0) return 0;
      got = crt::_read(fd, buffer, kReadBlock);
      if (got == 0) atEnd = true;
    }
    if (got <= 0) {
      // As the scan does at the end of the file: an unfinished page does
      // not hold back the pages after it.
      if (SyncSkipUnfinished(sync.get()) == 0) return 0;
      continue;
    }
    readPosition += got;
    ogg_sync_wrote(sync.get(), got);
  }
}

bool CStreamReader::AcceptPage(int64_t at) {
  const int32_t s = ogg_page_serialno(&page);
  if (links.empty()) return s == followSerial;
  // The last link starting at or before the page.
  const auto after = std::upper_bound(links.begin(), links.end(), at,
                                      [](int64_t a, const TrackLink& l) { return a < l.fileStart; });
  const size_t i = static_cast<size_t>(after - links.begin());
  if (i == 0) return false;
  const TrackLink& l = links[i - 1];
  if (at >= l.fileEnd || s != l.serial) return false;
  if (i - 1 != pageLink || followSerial != s) {
    // A new link: its stream starts afresh.
    pageLink = i - 1;
    followSerial = s;
    if (input) ogg_stream_reset_serialno(input.get(), s);
  }
  return true;
}

size_t CStreamReader::LinkOfEntry(int64_t e) const {
  const auto after = std::upper_bound(links.begin(), links.end(), e,
                                      [](int64_t a, const TrackLink& l) { return a < l.firstPage; });
  return after == links.begin() ? 0 : static_cast<size_t>(after - links.begin()) - 1;
}

size_t CStreamReader::PacketLink() const {
  if (links.empty() || packetCursor <= 0) return 0;
  const int64_t k = packetCursor - 1;
  const auto after = std::upper_bound(links.begin(), links.end(), k,
                                      [](int64_t a, const TrackLink& l) { return a < l.firstPacket; });
  return after == links.begin() ? 0 : static_cast<size_t>(after - links.begin()) - 1;
}

const StreamClock* CStreamReader::LinkClock(const StreamClock* c, size_t link) const {
  return c == nullptr ? nullptr : &c->Link(link);
}

int64_t CStreamReader::LinkGap(size_t from, size_t to) const {
  const StreamClock* a = LinkClock(gapClock, from);
  const StreamClock* b = LinkClock(gapClock, to);
  if (a == nullptr || b == nullptr) return 0;
  const int64_t gap = SubSaturating(b->Offset(), a->OwnEnd());
  return gap > 0 ? gap : 0;
}

bool CStreamReader::TakePacket() {
  for (;;) {
    const int got = input ? ogg_stream_packetout(input.get(), &packet) : 0;
    // A gap left by a lost page is passed over, as the scan does.
    if (got < 0) continue;
    if (got == 0) {
      if (NextPage() <= 0) return false;
      continue;
    }
    // A packet beyond the stream's entries is dropped.
    return packetCursor < packetEnd && packetCursor >= packetFirst;
  }
}

bool CStreamReader::NextPacket() {
  for (;;) {
    if (!TakePacket()) return false;
    const uint8_t first = OgmFirstByte(packet);
    if (isVorbis || isNative) {
      keyframe = false;
      ++packetCursor;
      // Vorbis (and Opus, FLAC, Speex) packets carry no time of their own:
      // the re-packaged stream is timed by its decoder.
      previousTime = time;
      time = 0;
      return true;
    }
    if (isTheora) {
      keyframe = packets[packetCursor].keyframe;
      const int64_t k = packetCursor++;
      if (IsTheoraHeaderPacket(packet)) continue;
      FollowPage(k);
      FollowClock();
      StampFrame();
      return true;
    }
    if (isText) {
      keyframe = false;
      const int64_t own = PageOfPacket(packetCursor);
      const int64_t k = packetCursor++;
      if (!IsOgmData(first)) continue;
      // A subtitle packet is stamped with its own time: its page's, less
      // what the packets after it on the page last.
      const int64_t lead = textLeads != nullptr && k < static_cast<int64_t>(textLeads->size())
                               ? (*textLeads)[static_cast<size_t>(k)]
                               : 0;
      previousTime = pages[own].time - lead;
      time = own + 1 < pageEnd ? pages[own + 1].time : pages[own].time;
      return true;
    }
    keyframe = IsOgmKeyframe(first);
    const int64_t k = packetCursor++;
    if (!IsOgmData(first)) continue;
    if (clock != nullptr) {
      FollowPage(k);
      FollowClock();
      StampFrame(VideoPacketFrames(clock->Kind(), packet));
    } else {
      previousTime = time;
      if (pageCursor >= pageFirst && pageCursor < pageEnd) time = pages[pageCursor].time;
    }
    return true;
  }
}

void CStreamReader::SetClock(const StreamClock* c) {
  clock = c;
  unitPage = 0;
  if (clock != nullptr) unit = clock->PageUnit(0);
}

bool CStreamReader::TakeJump(const StreamClock* c, size_t* entry, int64_t* units) {
  if (holeGranule < 0) return false;
  const int64_t granule = holeGranule;
  holeGranule = -1;
  return c != nullptr && c->JumpAt(granule, entry, units);
}

void CStreamReader::FollowPage(int64_t k) {
  // A page's first frame is where the clock puts it: past the count where
  // the stream held a picture before it.
  if (clock == nullptr) return;
  const int64_t e = PageOfPacket(k);
  if (e == unitPage) return;
  unitPage = e;
  unit = std::max(unit, clock->PageUnit(static_cast<size_t>(e)));
}

void CStreamReader::FollowClock() {
  // Past pages lost from the file the clock moves on: the first data
  // packet of the entry after the gap holds the frame the entry starts
  // with, not the next one counted.
  size_t e = 0;
  int64_t skipped = 0;
  if (TakeJump(clock, &e, &skipped)) unit = std::max(unit, clock->PageUnit(e));
}

void CStreamReader::StampFrame(int64_t frames) {
  if (clock == nullptr) return;
  previousTime = clock->UnitTime(unit);
  unit = AddSaturating(unit, frames);
  time = clock->UnitTime(unit);
}

int64_t CStreamReader::PageOfPacket(int64_t k) {
  if (packetPage < pageFirst || packetPage >= pageEnd) packetPage = pageFirst;
  while (packetPage > pageFirst && pages[packetPage].firstPacket > k) --packetPage;
  while (packetPage + 1 < pageEnd && pages[packetPage + 1].firstPacket <= k) ++packetPage;
  return packetPage;
}

int32_t CStreamReader::ReadPacket(const uint8_t** data, bool* keyframeOut, bool* got) {
  *got = false;
  if (!NextPacket()) return 0;
  *got = true;
  const int64_t size = packet.bytes;
  const int lengthBytes = OgmLengthBytes(OgmFirstByte(packet));
  const int64_t n = size - 1 - lengthBytes;
  lengthField = OgmLengthField(packet);
  if (n > 0) {
    *keyframeOut = keyframe;
    *data = packet.packet + 1 + lengthBytes;
  }
  if (isTheora) {
    *data = packet.packet;
    return static_cast<int32_t>(size);
  }
  return static_cast<int32_t>(n);
}

bool CStreamReader::FindPage(int64_t t, int64_t* position) const {
  if (pageFirst == pageEnd) {
    *position = pageEnd;
    return false;
  }
  // A time before the first entry is sought at the stream's start (the
  // last of the entries with the first time: past the header pages).
  if (t < pages[pageFirst].time) t = pages[pageFirst].time;
  // The entries' times never go down: the last entry not after t, found
  // by bisection (on any entries, whatever their order, it ends on one).
  int64_t lo = pageFirst;  // pages[lo].time <= t
  int64_t hi = pageEnd;    // the entries from hi on are after t
  while (hi - lo > 1) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (pages[mid].time <= t) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  *position = lo;
  return true;
}

void CStreamReader::ResetSync() {
  if (input) ogg_stream_reset(input.get());
  ogg_sync_reset(sync.get());
  holePending = false;
  holeGranule = -1;
}

void CStreamReader::PositionAt(int64_t e) {
  ResetSync();
  if (!links.empty()) {
    pageLink = LinkOfEntry(e);
    followSerial = links[pageLink].serial;
    if (input) ogg_stream_reset_serialno(input.get(), followSerial);
  }
  packetCursor = packetFirst + pages[e].firstPacket;
  readPosition = pages[e].fileOffset;
  atEnd = false;
  time = previousTime = pages[e].time;
  pageCursor = e;
  packetPage = e;
  unitPage = e;
  if (clock != nullptr) unit = clock->PageUnit(static_cast<size_t>(e));
}

bool CStreamReader::ReadFromEntry(int64_t e) {
  // A page that continues a packet from the page before cannot start the
  // reading: that packet's head is on an earlier page. Reading starts on
  // the nearest page before it that starts with a whole packet, and the
  // packets before the entry's first one are passed over.
  const int64_t wanted = packetFirst + pages[e].firstPacket;
  int64_t p = e;
  PositionAt(p);
  resync = true;
  if (NextPage() <= 0) return false;
  while (ogg_page_continued(&page) == 1 && p > pageFirst) {
    --p;
    PositionAt(p);
    resync = true;
    if (NextPage() <= 0) return false;
  }
  if (ogg_page_continued(&page) == 1 && p == pageFirst) return false;
  while (packetCursor < wanted) {
    if (!PassPacket()) return false;
  }
  return true;
}

bool CStreamReader::PassPacket() {
  // One packet whatever its kind, where NextPacket would go on past a
  // header packet to the next data packet.
  if (!TakePacket()) return false;
  const int64_t k = packetCursor++;
  const bool data = isTheora ? !IsTheoraHeaderPacket(packet) : IsOgmDataPacket(packet);
  if (clock != nullptr && data) {
    FollowPage(k);
    FollowClock();
    unit = AddSaturating(unit, VideoPacketFrames(clock->Kind(), packet));
  }
  return true;
}

bool CStreamReader::SeekToPage(int64_t t) {
  int64_t e;
  if (!FindPage(t, &e)) return false;
  const size_t link = LinkOfEntry(e);
  if ((isVorbis || isNative) && !LoadLinkHeaders(link)) return false;
  if ((isVorbis || isNative) && output) ogg_stream_reset_serialno(output.get(), static_cast<int>(link));
  if (!ReadFromEntry(e)) return false;
  outputLink = link;
  time = previousTime = pages[e].time;
  pending.clear();
  pendingStart = 0;
  pcmSkip = gapClock != nullptr ? gapClock->PcmLeadBytes(static_cast<size_t>(e)) : 0;
  // The page's time counts any gap before it.
  gaps.clear();
  bytesQueued = bytesTaken = 0;
  // The re-packaged stream starts again with its headers, then the pages
  // from this entry on, timed from the sample a decoder starts on there.
  if (isVorbis) {
    FeedVorbisHeaders(link);
    if (granules) granules->samples = VorbisStreamSample(e);
  }
  if (isNative) StartNativeStream(e);
  return true;
}

bool CStreamReader::FindKeyframe(int64_t t, int64_t* keyPacket, int64_t* keyPage) const {
  int64_t p;
  if (!FindPage(t, &p)) return false;
  int64_t k = packetFirst + pages[p].firstPacket;
  while (k > packetFirst) {
    if (static_cast<uint64_t>(k - packetFirst) < static_cast<uint64_t>(pages[p].firstPacket) &&
        p > pageFirst) {
      --p;
    }
    if (k < packetEnd && packets[k].keyframe) break;
    --k;
  }
  // The page entry the keyframe is completed on.
  while (p > pageFirst && packetFirst + pages[p].firstPacket > k) --p;
  *keyPacket = k;
  if (keyPage != nullptr) *keyPage = p;
  return true;
}

int64_t CStreamReader::LongestKeyframeRun() const {
  int64_t longest = 0;
  int64_t last = -1;
  for (int64_t k = packetFirst; k < packetEnd; ++k) {
    if (!packets[k].keyframe) continue;
    if (last >= 0 && k - last > longest) longest = k - last;
    last = k;
  }
  // The packets after the last keyframe are a group of their own.
  if (last >= 0 && packetEnd - last > longest) longest = packetEnd - last;
  return longest;
}

bool CStreamReader::SeekToKeyframe(int64_t t) {
  int64_t k;
  int64_t p;
  if (!FindKeyframe(t, &k, &p)) return false;
  if (!ReadFromEntry(p)) return false;
  while (packetCursor < k) {
    if (!PassPacket()) return false;
  }
  // The times the keyframe's packet follows.
  if (clock != nullptr) time = previousTime = clock->UnitTime(unit);
  return true;
}

}  // namespace container
