// Opus, FLAC and Speex re-packaged for the audio decoder as a fresh Ogg
// stream: the stream's own header packets, then its audio packets with
// granule positions that count the samples from where the reading started,
// and an end-of-stream page whose granule position says where the stream
// ends. Any decoder of the codec plays these bytes (they are also what an
// export of the track writes).
//
// A decoder started on a page past the stream's start hands out the
// samples of that page's first packet on; its granule positions say which
// sample that is. Opus's pre-skip is rewritten in its header to what a
// decoder started there must still drop (the samples before the stream's
// first one), and the end is trimmed as the source's last granule position
// says.
#include <algorithm>
#include <cstring>

#include "container/stream_reader.h"
#include "container/time_math.h"

namespace container {

namespace {

constexpr int32_t kMostHeaderPackets = 64;
// Where OpusHead keeps its pre-skip (16 bits, little-endian).
constexpr size_t kOpusPreSkipAt = 10;

}  // namespace

void CStreamReader::CollectNativeHeaders() {
  isNative = true;
  if (!output) output = NewStreamState(0);
  linkNativeHeaders.assign(std::max<size_t>(links.size(), 1), {});
  if (!NextPacket()) return;
  ReadNativeHeaders(0);
  nativeStream.headers = linkNativeHeaders[0];
}

void CStreamReader::ReadNativeHeaders(size_t link) {
  const StreamClock* c = LinkClock(gapClock, link);
  const NativeAudioHeader& h = c != nullptr ? c->Native() : native;
  if (linkNativeHeaders.size() <= link) linkNativeHeaders.resize(link + 1);
  std::vector<std::vector<uint8_t>>& headers = linkNativeHeaders[link];
  headers.clear();
  // FLAC may leave its header count open: its headers then run up to the
  // first frame.
  const int32_t count = h.headerPackets;
  for (int32_t i = 0; i < (count > 0 ? count : kMostHeaderPackets); ++i) {
    if (i > 0) {
      if (count <= 0) {
        ogg_packet next;
        while (input && ogg_stream_packetpeek(input.get(), &next) == 0) {
          if (NextPage() <= 0) break;
        }
        if (!input || ogg_stream_packetpeek(input.get(), &next) != 1 || !IsNativeHeaderPacket(h, next)) break;
      }
      if (!NextPacket()) break;
    }
    const long n = packet.bytes > 0 ? packet.bytes : 0;
    headers.emplace_back(packet.packet, packet.packet + n);
  }
}

void CStreamReader::StartNativeStream(int64_t e, std::vector<uint8_t>* to) {
  NativeStream& s = nativeStream;
  s.started = true;
  s.haveHeld = false;
  s.first = true;
  s.packetNo = 0;
  const size_t link = LinkOfEntry(e);
  if (output) ogg_stream_reset_serialno(output.get(), static_cast<int>(link));
  // The sample of the link's time line (0: its first) that a decoder
  // started on this entry hands out first, before any trim.
  const StreamClock* c = LinkClock(gapClock, link);
  const int64_t local = e - (link < links.size() ? links[link].firstPage : 0);
  const int64_t first = c != nullptr ? c->DecodedBefore(static_cast<size_t>(local)) - c->TrimUnits() : -native.preSkip;
  // Granule positions less the pre-skip are the samples' places.
  s.preSkip = native.codec == NativeCodec::Opus ? std::clamp<int64_t>(-first, 0, 0xFFFF) : 0;
  s.granule = first + s.preSkip;
  const std::vector<std::vector<uint8_t>>& headers =
      link < linkNativeHeaders.size() && !linkNativeHeaders[link].empty() ? linkNativeHeaders[link] : s.headers;
  flushTarget = to;
  for (size_t i = 0; i < headers.size(); ++i) {
    std::vector<uint8_t> bytes = headers[i];
    if (i == 0 && native.codec == NativeCodec::Opus && bytes.size() >= kOpusPreSkipAt + 2) {
      bytes[kOpusPreSkipAt] = static_cast<uint8_t>(s.preSkip);
      bytes[kOpusPreSkipAt + 1] = static_cast<uint8_t>(s.preSkip >> 8);
    }
    ogg_packet op;
    std::memset(&op, 0, sizeof op);
    op.packet = bytes.data();
    op.bytes = static_cast<long>(bytes.size());
    op.b_o_s = i == 0 ? 1 : 0;
    op.granulepos = 0;
    op.packetno = s.packetNo++;
    ogg_stream_packetin(output.get(), &op);
    // The identification header has a page of its own, and the audio
    // starts on a page of its own.
    if (i == 0 || i + 1 == headers.size()) FlushPages();
  }
  flushTarget = nullptr;
  outputLink = link;
}

void CStreamReader::StartNativeLink(size_t link, std::vector<uint8_t>& out) {
  // The packet taken is the link's identification header.
  ReadNativeHeaders(link);
  // The link before ends where its last granule position says.
  SubmitHeldNative(true);
  FlushPagesTo(out);
  const int64_t gap = LinkGap(outputLink, link);
  if (gap > 0) gaps.push_back(Gap{bytesQueued + out.size(), gap});
  const int64_t e = link < links.size() ? links[link].firstPage : pageFirst;
  StartNativeStream(e, &out);
}

void CStreamReader::SubmitHeldNative(bool last) {
  NativeStream& s = nativeStream;
  if (!s.haveHeld) return;
  ogg_packet op;
  std::memset(&op, 0, sizeof op);
  op.packet = s.held.data();
  op.bytes = static_cast<long>(s.held.size());
  op.packetno = s.packetNo++;
  const int64_t samples = NativePacketSamples(native, op);
  if (samples > 0) s.granule = AddSaturating(s.granule, samples);
  op.granulepos = std::max<int64_t>(s.granule, 0);
  if (last) {
    op.e_o_s = 1;
    // The source's last granule position trims the end.
    if (const StreamClock* c = LinkClock(gapClock, outputLink)) {
      const int64_t end = AddSaturating(c->OwnEnd() - c->Offset(), s.preSkip);
      if (end >= 0 && end < op.granulepos) op.granulepos = end;
    }
  }
  ogg_stream_packetin(output.get(), &op);
  s.haveHeld = false;
  // The first audio packet has a page of its own: its granule position
  // says where the samples start, even where the next page ends the
  // stream.
  if (s.first && !last) FlushPages();
  s.first = false;
}

bool CStreamReader::ReadNativeChunk(std::vector<uint8_t>& out) {
  NativeStream& s = nativeStream;
  if (!s.started) StartNativeStream(pageFirst);
  if (!NextPacket()) {
    SubmitHeldNative(true);
    FlushPages();
    return false;
  }
  // (Speex's headers are known by their packet numbers, which count from
  // where the reading started: only a new link's are looked for.)
  const StreamClock* linkClock = LinkClock(gapClock, pageLink);
  const NativeAudioHeader& linkHeader = linkClock != nullptr ? linkClock->Native() : native;
  if ((pageLink != outputLink || linkHeader.codec != NativeCodec::Speex) && IsNativeHeaderPacket(linkHeader, packet)) {
    // The next link's first packet starts it; the headers of the link read
    // are in the re-packaged stream already.
    if (pageLink != outputLink) StartNativeLink(pageLink, out);
    return true;
  }
  // The first packet after lost pages: what came before goes out on pages
  // of its own, the gap is marked after them, and the granule positions
  // from here on count the samples lost.
  size_t entry = 0;
  int64_t gap = 0;
  TakeJump(gapClock, &entry, &gap);
  SubmitHeldNative(false);
  if (gap > 0) {
    FlushPagesTo(out);
    gaps.push_back(Gap{bytesQueued + out.size(), gap});
    s.granule = AddSaturating(s.granule, gap);
  }
  // Each packet waits for the next, which shows whether it is the last.
  s.held.assign(packet.packet, packet.packet + (packet.bytes > 0 ? packet.bytes : 0));
  s.haveHeld = true;
  DrainPages(out);
  if (pageCursor >= pageFirst && pageCursor < pageEnd) {
    packetCursor = packetFirst + pages[pageCursor].firstPacket;
  }
  return true;
}

}  // namespace container
