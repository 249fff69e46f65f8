// The file scan: page synchronisation, per-page processing, progress and
// bit rates.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <unistd.h>
#include <new>

#include "container/codec_id.h"
#include "container/ogm.h"
#include "container/ogm_packet.h"
#include "container/page_sync.h"
#include "container/time_math.h"
#include "platform/crt_io.h"

namespace container {

namespace {

// Bits per second, rounded: 1000000 bytes over eight seconds give 1000000. A zero duration yields
// 0 instead of a division by zero. A negative duration is read as a huge unsigned one, so its rate
// comes out close to 0.
int32_t BitRate(uint64_t bytes, int64_t duration) {
  const double d = static_cast<double>(static_cast<uint64_t>(duration));
  if (d == 0.0) return 0;
  const double rate = (static_cast<double>(bytes) * 8.0) / (d / static_cast<double>(kUnitsPerSecond)) + 0.5;
  // A rate beyond the 32-bit range (a tiny duration) is capped, not wrapped.
  if (!(rate < 2147483647.0)) return 2147483647;
  return static_cast<int32_t>(rate);
}

}  // namespace

ScanOutcome COgm::Scan(ProgressSink* sink) {
  if (file == nullptr) return ScanOutcome::Unusable;
  if (sink != nullptr) BeginProgress(sink);
  progressSink = sink;
  lastPageEnd = 0;
  nextHoleCheck = 0;
  catalogue->SetVideoDuration(0);

  OggSync sync;
  ogg_page page;
  std::memset(&page, 0, sizeof page);
  pageOffset = 0;
  scanPosition = 0;

  int32_t r;
  try {
    for (;;) {
      r = ReadPage(sync.get(), &page);
      if (r <= 0) break;
      if (sink != nullptr && !TickProgress(sink)) return ScanOutcome::Cancelled;
      FollowLinks(&page);
      if (ogg_page_bos(&page)) {
        ProcessFirstPage(&page);
        NoteSkipped(&page);
      } else {
        ProcessPage(&page);
      }
    }
    probeState.reset();
    if (r == -2) return ScanOutcome::OutOfMemory;
    if (r == -3) return ScanOutcome::Cancelled;
    FinishTimeline();
    BuildReaders();
    ComputeBitRates();
  } catch (const std::bad_alloc&) {
    // The indexes or the stream states could not grow.
    return ScanOutcome::OutOfMemory;
  }
  return packetIndex.empty() ? ScanOutcome::Unusable : ScanOutcome::Finished;
}

int32_t COgm::ReadPage(ogg_sync_state* sync, ogg_page* page) {
  pageOffset = scanPosition;
  for (;;) {
    const long n = SyncPageSeek(sync, page);
    if (n > 0) {
      scanPosition += n;
      lastPageEnd = scanPosition;
      return static_cast<int32_t>(n);
    }
    if (n < 0) {
      scanPosition += -n;
      pageOffset = scanPosition;
      continue;
    }
    // No page is this long: the bytes since the last page hold none. The
    // host hears how far the reading has come and may cancel; holes of a
    // sparse file are passed over unread, and a stretch too long for any
    // damage ends the scan.
    if (filePosition - lastPageEnd > kLargestPageBytes) {
      if (progressSink != nullptr && !TickProgress(progressSink)) return -3;
      const int hole = PassHole(sync);
      if (hole < 0) return 0;
      if (hole > 0) continue;
      if (filePosition - lastPageEnd > kLongestStretchWithoutPage) return 0;
    }
    char* buffer = ogg_sync_buffer(sync, kReadBlock);
    if (buffer == nullptr) return -2;
    const size_t got = std::fread(buffer, 1, kReadBlock, file);
    if (got == 0) {
      // The end of the file: bytes still waiting for a page that cannot
      // complete are skipped, so the pages after them are found.
      const long skipped = SyncSkipUnfinished(sync);
      if (skipped == 0) return 0;
      scanPosition += -skipped;
      pageOffset = scanPosition;
      continue;
    }
    filePosition += static_cast<int64_t>(got);
    if (ogg_sync_wrote(sync, static_cast<long>(got)) != 0) return -2;
  }
}

int COgm::PassHole(ogg_sync_state* sync) {
  // Looked for once a mebibyte of the stretch.
  if (filePosition < nextHoleCheck) return 0;
  nextHoleCheck = filePosition + (int64_t{1} << 20);
  const int fd = crt::_fileno(file);
  if (fd < 0) return 0;
  errno = 0;
  const int64_t data = crt::_lseeki64(fd, filePosition, SEEK_DATA);
  const bool restOfFileIsHole = data < 0 && errno == ENXIO;
  // The buffered stream reads on from where it stood, or from the data
  // after the hole.
  const int64_t next = data > filePosition ? data : filePosition;
  if (crt::_fseeki64(file, next, SEEK_SET) != 0) return restOfFileIsHole ? -1 : 0;
  if (restOfFileIsHole) return -1;
  if (next == filePosition) return 0;
  ogg_sync_reset(sync);
  lastPageEnd += next - filePosition;
  filePosition = next;
  scanPosition = next;
  pageOffset = next;
  nextHoleCheck = next;
  return 1;
}

bool COgm::ProcessPage(ogg_page* page) {
  // The track the page's stream feeds in the current link.
  const auto track = linkTracks.find(ogg_page_serialno(page));
  if (track == linkTracks.end()) return true;
  const int32_t s = track->second;
  ogg_stream_state* state = nullptr;
  int64_t pageTime = 0;
  bool isVideo = false;
  int64_t audioTrack = -1;
  bool isText = false;
  uint32_t textTrack = 0;

  if (s == videoSerial) {
    state = videoStream.get();
    isVideo = true;
  } else {
    const uint32_t texts = static_cast<uint32_t>(textSerials.size());
    for (uint32_t i = 0; i < texts; ++i) {
      if (textSerials[i] == s) {
        pageTime = OnTextPage(i, page);
        state = textStreams[i].get();
        isText = true;
        textTrack = i;
        break;
      }
    }
    const uint32_t audios = static_cast<uint32_t>(audioSerials.size());
    for (uint32_t i = 0; i < audios; ++i) {
      if (audioSerials[i] == s) {
        state = audioStreams[i].get();
        audioTrack = i;
        break;
      }
    }
  }
  if (state == nullptr) return true;

  // A page the stream layer refuses (a version it does not know) is passed
  // over like a page with a wrong checksum.
  if (ogg_stream_pagein(state, page) != 0) return true;

  StreamClock* clock = MutableClockOf(s);
  std::vector<PacketEntry>* packets = nullptr;
  int32_t firstPacket = 0;
  bool any = false;
  // A text page's cues: the length field (its duration) of each.
  std::vector<int64_t> cueLengths;
  ogg_packet packet;
  for (;;) {
    const int got = ogg_stream_packetout(state, &packet);
    // A gap left by a lost page is passed over; the packets after it on
    // this page are still taken, and the clock learns of it.
    if (got < 0) {
      if (clock != nullptr) clock->NoteGap();
      continue;
    }
    if (got == 0) break;
    if (!any) {
      packets = &PacketsOf(s);
      firstPacket = static_cast<int32_t>(packets->size());
      any = true;
      if (clock != nullptr) clock->BeginPage(ogg_page_granulepos(page), ogg_page_pageno(page));
    }
    const uint32_t length = static_cast<uint32_t>(packet.bytes);
    const uint8_t first = OgmFirstByte(packet);
    if (isVideo) {
      catalogue->AddVideoBytes(length);
    } else if (audioTrack >= 0) {
      catalogue->AddAudioBytes(length, static_cast<uint32_t>(audioTrack));
    }
    // The comment and setup headers of a Theora stream (its identification
    // header was kept at the first page); a later link's are its own.
    const int theoraSlot = TheoraHeaderSlot(packet);
    if (theoraSlot > 0) {
      if (!isVideo || trackLinks[s].size() <= 1) {
        StoreTheoraHeader(theoraSlot, packet);
      } else {
        StoreTheoraLinkHeader(theoraSlot, packet);
      }
    }
    const bool keyframe = (videoIsTheora && isVideo) ? IsTheoraKeyframe(packet) : IsOgmKeyframe(first);
    packets->push_back(PacketEntry{packet.packetno, static_cast<int32_t>(packet.bytes), OgmPacketType(first),
                                   keyframe});
    if (isText) cueLengths.push_back(IsOgmData(first) ? OgmLengthField(packet) : -1);
    if (clock != nullptr) {
      const bool data = clock->IsDataPacket(packet);
      if (!data && clock->Kind() == ClockKind::Vorbis) clock->AddVorbisHeader(packet);
      clock->AddPacket(packet, data);
      if (data && isVideo) videoFramesSeen += VideoPacketFrames(clock->Kind(), packet);
    }
  }
  // The text timing follows the video time reached so far.
  if (isVideo && clock != nullptr) {
    catalogue->SetVideoDuration(clock->UnitTime(videoFramesSeen));
  }
  if (any) PagesOf(s).push_back(PageEntry{pageTime, pageOffset, firstPacket});
  if (any && isText) {
    RecordCueLeads(s, static_cast<size_t>(firstPacket), cueLengths);
    EndTextAtLastCue(textTrack, pageTime, cueLengths);
  }
  return true;
}

void COgm::RecordCueLeads(int32_t serial, size_t firstPacket, const std::vector<int64_t>& lengths) {
  // The page's time is its last cue's start; each cue before it on the
  // page ends where the next one starts, as the length field says it
  // lasts (a cue without one starts with the next). None starts before
  // the page before it.
  std::vector<int64_t>& leads = textLeads[serial];
  leads.resize(firstPacket + lengths.size(), 0);
  const std::vector<PageEntry>& pages = PagesOf(serial);
  const int64_t room = pages.size() >= 2 ? pages[pages.size() - 1].time - pages[pages.size() - 2].time : 0;
  int64_t lead = 0;
  bool last = true;
  for (size_t k = lengths.size(); k-- > 0;) {
    if (lengths[k] < 0) continue;  // a header packet
    if (!last) lead = std::min(room, AddSaturating(lead, lengths[k]));
    last = false;
    leads[firstPacket + k] = lead;
  }
}

void COgm::NoteSkipped(ogg_page* page) {
  // A file of many unknown streams lists the first ones.
  constexpr size_t kMostListed = 64;
  const int32_t serial = ogg_page_serialno(page);
  if (serial == videoSerial && videoSkipPlace < 0) {
    videoSkipPlace = static_cast<int64_t>(skippedStreams.size());
  }
  if (linkTracks.count(serial) != 0 || skippedStreams.size() >= kMostListed) return;
  for (const SkippedStream& s : skippedStreams) {
    if (s.serial == serial) return;
  }
  // The first packet's bytes on the page: its lacing values up to the
  // first below 255.
  const long segments = page->header_len > 26 ? page->header[26] : 0;
  size_t length = 0;
  for (long i = 0; i < segments && 27 + i < page->header_len; ++i) {
    length += page->header[27 + i];
    if (page->header[27 + i] < 255) break;
  }
  if (length > static_cast<size_t>(page->body_len)) length = static_cast<size_t>(page->body_len);
  SkippedStream skipped = DescribeSkippedStream(serial, page->body, length, videoSerial != -1);
  // A later link's video that the video track does not take differs from
  // the first link's.
  if (CurrentLink() > 0 && skipped.what.rfind("a second ", 0) == 0) {
    skipped.what = "a later link's " + skipped.what.substr(9);
    skipped.why = "is of another format than the video before it and is not used";
  }
  skippedStreams.push_back(std::move(skipped));
}

void COgm::SkipVideo(const std::string& what, const std::string& why) {
  if (videoSerial == -1 || videoSkipped) return;
  videoSkipped = true;
  SkippedStream s;
  s.serial = videoSerial;
  s.what = what;
  s.why = why;
  const size_t at = videoSkipPlace < 0 ? 0 : std::min(static_cast<size_t>(videoSkipPlace), skippedStreams.size());
  skippedStreams.insert(skippedStreams.begin() + static_cast<std::ptrdiff_t>(at), std::move(s));
}

void COgm::StoreTheoraHeader(int slot, const ogg_packet& packet) {
  if (slot < 0 || slot > 2 || packet.bytes <= 0) return;
  theoraHeaders[slot].assign(packet.packet, packet.packet + packet.bytes);
}

// Measures the file by seeking to its end, then returns to the old position so that reading goes
// on from there. An unknown or zero size leaves the factor at 0, and the percentage then stays at
// 0.
void COgm::BeginProgress(ProgressSink* sink) {
  const int64_t here = crt::_ftelli64(file);
  int64_t size = 0;
  if (crt::_fseeki64(file, 0, SEEK_END) == 0) size = crt::_ftelli64(file);
  crt::_fseeki64(file, here, SEEK_SET);
  inverseFileSize = size > 0 ? 1.0 / static_cast<double>(size) : 0.0;
  int16_t cancel = 2;
  sink->RaiseProcessVideoFile(1, 0, &cancel);
}

// Raises the event only when the whole percentage changes: 50 bytes of 200 give 25, and further
// reads stay silent until 26. The scan goes on as long as the sink leaves cancel at 0.
bool COgm::TickProgress(ProgressSink* sink) {
  double x = static_cast<double>(filePosition) * inverseFileSize;
  if (x >= 1.0) x = 1.0;
  if (x <= 0.0) x = 0.0;
  const int32_t p = static_cast<int32_t>(x * 100.0);
  int16_t cancel = 0;
  if (p != lastPercent) sink->RaiseProcessVideoFile(1, p, &cancel);
  lastPercent = p;
  return cancel == 0;
}

void COgm::ComputeBitRates() {
  catalogue->SetBitRate(BitRate(catalogue->VideoBytes(), catalogue->Duration()));
  const uint32_t n = catalogue->AudioCount();
  for (uint32_t i = 0; i < n; ++i) {
    catalogue->SetAudioBitRate(i, BitRate(catalogue->AudioBytes(i), catalogue->AudioDuration(i)));
  }
}

}  // namespace container
