// The audio byte stream: OGM audio payloads back to back, or native Vorbis
// re-packaged as a fresh Ogg stream that starts with its three headers.
#include <algorithm>
#include <cstring>

#include "container/stream_reader.h"
#include "container/time_math.h"

namespace container {

namespace {

void AppendLacing(std::vector<uint8_t>& out, size_t size) {
  while (size >= 255) {
    out.push_back(255);
    size -= 255;
  }
  out.push_back(static_cast<uint8_t>(size));
}

// Reads one laced size at pos; false when the array ends inside the lacing.
bool ReadLacing(const std::vector<uint8_t>& in, size_t& pos, size_t& size) {
  size = 0;
  while (pos < in.size()) {
    const uint8_t b = in[pos++];
    size += b;
    if (b < 255) return true;
  }
  return false;
}

void AppendPage(std::vector<uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

void CStreamReader::CollectVorbisHeaders() {
  isVorbis = true;
  if (!output) output = NewStreamState(0);
  for (int i = 0; i < 2; ++i) {
    if (!NextPacket()) break;
    AppendLacing(vorbisHeaders, static_cast<size_t>(packet.bytes));
    vorbisHeaders.insert(vorbisHeaders.end(), packet.packet, packet.packet + packet.bytes);
  }
  if (NextPacket()) {
    vorbisHeaders.insert(vorbisHeaders.end(), packet.packet, packet.packet + packet.bytes);
  }
  linkVorbisHeaders.assign(std::max<size_t>(links.size(), 1), {});
  linkVorbisHeaders[0] = vorbisHeaders;
  FeedVorbisHeaders(0);
}

void CStreamReader::SetVorbisClock(const StreamClock* c) {
  vorbisClock = c;
  // The stream's first samples are cut where its first granule position
  // says: the re-packaged stream's say so too.
  if (granules && c != nullptr) granules->samples = -c->StartTrim();
}

bool CStreamReader::LoadLinkHeaders(size_t link) {
  if (link == 0 || link >= links.size()) return true;
  if (isVorbis && link < linkVorbisHeaders.size() && !linkVorbisHeaders[link].empty()) return true;
  if (isNative && link < linkNativeHeaders.size() && !linkNativeHeaders[link].empty()) return true;
  // The link's first packets, read from its first page on.
  const int64_t e = links[link].firstPage;
  if (e < pageFirst || e >= pageEnd) return false;
  PositionAt(e);
  if (!ReadFromEntry(e)) return false;
  if (isVorbis) {
    std::vector<uint8_t> headers;
    for (int i = 0; i < 3; ++i) {
      if (!NextPacket()) return false;
      if (i < 2) AppendLacing(headers, static_cast<size_t>(packet.bytes));
      headers.insert(headers.end(), packet.packet, packet.packet + packet.bytes);
    }
    if (linkVorbisHeaders.size() <= link) linkVorbisHeaders.resize(link + 1);
    linkVorbisHeaders[link] = std::move(headers);
    return true;
  }
  if (!NextPacket()) return false;
  ReadNativeHeaders(link);
  return !linkNativeHeaders[link].empty();
}

void CStreamReader::StartVorbisLink(size_t link, std::vector<uint8_t>& out) {
  // The packet taken is the link's identification header; its comment and
  // setup headers follow.
  std::vector<uint8_t> headers;
  AppendLacing(headers, static_cast<size_t>(packet.bytes));
  headers.insert(headers.end(), packet.packet, packet.packet + packet.bytes);
  for (int i = 0; i < 2; ++i) {
    if (!NextPacket()) break;
    if (i == 0) AppendLacing(headers, static_cast<size_t>(packet.bytes));
    headers.insert(headers.end(), packet.packet, packet.packet + packet.bytes);
  }
  if (linkVorbisHeaders.size() <= link) linkVorbisHeaders.resize(link + 1);
  linkVorbisHeaders[link] = std::move(headers);
  // The link before ends where its last granule position says.
  SubmitHeldVorbis(true);
  FlushPagesTo(out);
  const int64_t gap = LinkGap(outputLink, link);
  if (gap > 0) {
    gaps.push_back(Gap{bytesQueued + out.size(), gap});
  }
  outputLink = link;
  if (output) ogg_stream_reset_serialno(output.get(), static_cast<int>(link));
  FeedVorbisHeaders(link, &out);
  // The link's first samples are cut where its first granule position
  // says: the re-packaged stream's granule positions say so too, from
  // the link's own first sample.
  const StreamClock* c = LinkClock(vorbisClock, link);
  if (granules && c != nullptr) granules->samples = -c->StartTrim();
}

void CStreamReader::FeedVorbisHeaders(size_t link, std::vector<uint8_t>* to) {
  const std::vector<uint8_t>& headers =
      link < linkVorbisHeaders.size() && !linkVorbisHeaders[link].empty() ? linkVorbisHeaders[link] : vorbisHeaders;
  if (headers.empty()) return;
  size_t pos = 0;
  size_t sizes[2];
  size_t starts[2];
  for (int i = 0; i < 2; ++i) {
    if (!ReadLacing(headers, pos, sizes[i])) return;
    starts[i] = pos;
    // A size that runs past the stored bytes feeds nothing.
    if (sizes[i] > headers.size() - pos) return;
    pos += sizes[i];
  }
  const size_t third = pos;
  const size_t thirdSize = headers.size() - pos;
  const size_t offsets[3] = {starts[0], starts[1], third};
  const size_t lengths[3] = {sizes[0], sizes[1], thirdSize};
  const bool known = granules != nullptr && granules->link == link;
  if (!known) {
    granules = std::make_unique<VorbisGranules>();
    granules->link = link;
  }
  flushTarget = to;
  for (int i = 0; i < 3; ++i) {
    ogg_packet op;
    std::memset(&op, 0, sizeof op);
    op.packet = const_cast<unsigned char*>(headers.data() + offsets[i]);
    op.bytes = static_cast<long>(lengths[i]);
    op.b_o_s = i == 0 ? 1 : 0;
    op.e_o_s = 0;
    op.granulepos = 0;
    op.packetno = i;
    if (!known) granules->blocks.AddHeader(op);
    ogg_stream_packetin(output.get(), &op);
    // The identification header has a page of its own; the other two end
    // the header pages, so that audio starts on a page of its own.
    if (i == 0 || i == 2) FlushPages();
  }
  flushTarget = nullptr;
  // The stream starts again: its first audio packet only primes a decoder.
  granules->blocks.Restart();
  granules->samples = 0;
  granules->haveHeld = false;
  granules->placed = false;
}

int64_t CStreamReader::VorbisStreamSample(int64_t e) const {
  if (vorbisClock == nullptr) return 0;
  const size_t link = LinkOfEntry(e);
  const StreamClock& c = vorbisClock->Link(link);
  const int64_t local = e - (link < links.size() ? links[link].firstPage : 0);
  return c.LinkSample(static_cast<size_t>(local));
}

void CStreamReader::SubmitHeldVorbis(bool last) {
  if (!granules || !granules->haveHeld) return;
  VorbisGranules& g = *granules;
  ogg_packet op;
  std::memset(&op, 0, sizeof op);
  op.packet = g.held.data();
  op.bytes = static_cast<long>(g.held.size());
  op.packetno = g.heldPacketNo;
  g.samples = AddSaturating(g.samples, g.blocks.Samples(op));
  // Below 0 (the samples a start trim cuts) a position is none.
  op.granulepos = g.samples >= 0 ? g.samples : -1;
  if (last) {
    op.e_o_s = 1;
    // The stream ends where the source's last granule position says: the
    // rest of its last block is padding, which decoders cut off.
    if (const StreamClock* c = LinkClock(vorbisClock, outputLink)) {
      const int64_t end = c->OwnEnd() - c->Offset();
      if (end >= 0 && end < op.granulepos) op.granulepos = end;
    }
  }
  ogg_stream_packetin(output.get(), &op);
  g.haveHeld = false;
  // The first audio packets, up to the first whose granule position is
  // above 0 (the first packet only primes a decoder; a start trim puts
  // the first ones below), have a page of their own: its granule position
  // says where the stream's samples start, even where the next page
  // already ends the stream.
  if (!g.placed && op.granulepos > 0) {
    g.placed = true;
    if (!last) FlushPages();
  }
}

void CStreamReader::DrainPages(std::vector<uint8_t>& out) {
  ogg_page og;
  while (ogg_stream_pageout(output.get(), &og) != 0) AppendPage(out, og);
}

void CStreamReader::FlushPagesTo(std::vector<uint8_t>& out) {
  ogg_page og;
  while (ogg_stream_flush(output.get(), &og) != 0) AppendPage(out, og);
}

void CStreamReader::FlushPages() {
  ogg_page og;
  if (flushTarget != nullptr) {
    FlushPagesTo(*flushTarget);
    return;
  }
  while (ogg_stream_flush(output.get(), &og) != 0) {
    AppendPending(og.header, static_cast<size_t>(og.header_len));
    AppendPending(og.body, static_cast<size_t>(og.body_len));
  }
}

bool CStreamReader::ReadChunk(std::vector<uint8_t>& out) {
  out.clear();
  if (isNative) return ReadNativeChunk(out);
  if (isVorbis) {
    if (!NextPacket()) {
      SubmitHeldVorbis(true);
      FlushPages();
      return false;
    }
    if (packet.bytes > 0 && (packet.packet[0] & 1) != 0) {
      // A header packet: the next link's first one starts it; the headers
      // of the link read are in the re-packaged stream already.
      if (pageLink != outputLink) StartVorbisLink(pageLink, out);
      return true;
    }
    // Is this the first packet after lost pages?
    size_t entry = 0;
    int64_t gap = 0;
    TakeJump(gapClock, &entry, &gap);
    SubmitHeldVorbis(false);
    if (!granules) granules = std::make_unique<VorbisGranules>();
    if (gap > 0) {
      // Pages lost before this packet: what came before goes out on pages
      // of its own, the gap is marked after them, and the granule
      // positions from here on count the samples lost.
      FlushPagesTo(out);
      gaps.push_back(Gap{bytesQueued + out.size(), gap});
      granules->samples = AddSaturating(granules->samples, gap);
    }
    granules->held.assign(packet.packet, packet.packet + (packet.bytes > 0 ? packet.bytes : 0));
    granules->heldPacketNo = packet.packetno;
    granules->haveHeld = true;
    DrainPages(out);
    if (pageCursor >= pageFirst && pageCursor < pageEnd) {
      packetCursor = packetFirst + pages[pageCursor].firstPacket;
    }
    return true;
  }
  if (!NextPacket()) return false;
  // The chunk this packet's payload goes into is put in next. The first
  // packet of a later link comes after the silence between the links.
  const size_t link = pageLink;
  if (link != outputLink) {
    const int64_t between = LinkGap(outputLink, link);
    outputLink = link;
    if (between > 0) gaps.push_back(Gap{bytesQueued, between});
  }
  size_t entry = 0;
  int64_t gap = 0;
  if (TakeJump(gapClock, &entry, &gap) && gap > 0) gaps.push_back(Gap{bytesQueued, gap});
  const int lengthBytes = OgmLengthBytes(OgmFirstByte(packet));
  const long payload = static_cast<long>(OgmPayloadBytes(packet));
  if (payload > 0) {
    // PCM read from a page that starts inside a sample frame starts with
    // the next whole one.
    const long skip = static_cast<long>(std::min<int64_t>(pcmSkip, payload));
    pcmSkip -= skip;
    out.insert(out.end(), packet.packet + 1 + lengthBytes + skip, packet.packet + packet.bytes);
  }
  return true;
}

void CStreamReader::AppendPending(const uint8_t* bytes, size_t n) {
  if (n == 0) return;
  bytesQueued += n;
  // Drop what was taken before growing, so the queue stays compact.
  if (pendingStart > 0 && pendingStart >= pending.size() / 2) {
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pendingStart));
    pendingStart = 0;
  }
  pending.insert(pending.end(), bytes, bytes + n);
}

uint32_t CStreamReader::TakePending(uint8_t* destination, uint32_t n) {
  const size_t available = PendingSize();
  const size_t take = std::min<size_t>(available, n);
  if (take > 0) std::memcpy(destination, pending.data() + pendingStart, take);
  pendingStart += take;
  bytesTaken += take;
  // Gaps read over by a reader that does not stop at them are gone.
  while (!gaps.empty() && gaps.front().at < bytesTaken) gaps.erase(gaps.begin());
  if (pendingStart == pending.size()) {
    pending.clear();
    pendingStart = 0;
  }
  return static_cast<uint32_t>(take);
}

uint32_t CStreamReader::ReadBytes(uint8_t* destination, uint32_t n, int64_t* gap) {
  if (gap != nullptr) {
    *gap = 0;
    if (!gaps.empty() && gaps.front().at == bytesTaken) {
      *gap = gaps.front().units;
      gaps.erase(gaps.begin());
      return 0;
    }
  }
  // Reading stops at a gap when the caller stops there.
  const auto stopped = [&] { return gap != nullptr && !gaps.empty(); };
  if (PendingSize() < n && !stopped()) {
    bool ok;
    do {
      ok = ReadChunk(chunk);
      if (ok && !chunk.empty()) AppendPending(chunk.data(), chunk.size());
    } while (PendingSize() < n && ok && !stopped());
  }
  if (stopped()) {
    const uint64_t before = gaps.front().at - bytesTaken;
    if (before == 0) return ReadBytes(destination, n, gap);
    if (before < n) n = static_cast<uint32_t>(before);
  }
  return TakePending(destination, n);
}

}  // namespace container
