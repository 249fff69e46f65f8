#include "cli/ogg_vorbis_export.h"

#include <ogg/ogg.h>

#include <cstring>
#include <memory>
#include <vector>

#include "container/ogg_state.h"
#include "container/stream_reader.h"
#include "container/vorbis_blocks.h"

namespace cli {

namespace {

// The reader keeps each of the first two headers behind its laced size,
// and the third one after them.
bool SplitHeaders(const std::vector<uint8_t>& laced, std::vector<uint8_t> (&headers)[3]) {
  size_t pos = 0;
  for (int i = 0; i < 2; ++i) {
    size_t size = 0;
    for (;;) {
      if (pos >= laced.size()) return false;
      const uint8_t b = laced[pos++];
      size += b;
      if (b < 255) break;
    }
    if (size > laced.size() - pos) return false;
    headers[i].assign(laced.begin() + static_cast<std::ptrdiff_t>(pos),
                      laced.begin() + static_cast<std::ptrdiff_t>(pos + size));
    pos += size;
  }
  headers[2].assign(laced.begin() + static_cast<std::ptrdiff_t>(pos), laced.end());
  return !headers[2].empty();
}

class PageWriter {
 public:
  explicit PageWriter(FILE* f) : file(f) {}
  bool Write(const ogg_page& page) {
    ok = ok && std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), file) ==
                   static_cast<size_t>(page.header_len);
    ok = ok && std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), file) ==
                   static_cast<size_t>(page.body_len);
    if (ok) written += static_cast<uint64_t>(page.header_len + page.body_len);
    return ok;
  }
  FILE* file;
  bool ok = true;
  uint64_t written = 0;
};

// One audio packet as read, with what its page said of it.
struct Held {
  std::vector<uint8_t> bytes;
  int64_t sourceGranule = -1;  // -1 unless a page of the source ends with it
  int64_t end = 0;             // the sample after it, counted from block sizes
};

}  // namespace

OggVorbisResult WriteOggVorbis(container::CStreamReader& reader, FILE* out) {
  OggVorbisResult r;
  std::vector<uint8_t> headers[3];
  if (!SplitHeaders(reader.VorbisHeaders(), headers)) {
    r.message = "the Vorbis track has no complete headers";
    return r;
  }
  auto blocksOf = std::make_unique<container::VorbisBlocks>();
  const container::StreamState stream = container::NewStreamState(reader.Serial());
  if (!stream) {
    r.message = "out of memory for the Ogg stream";
    return r;
  }
  PageWriter pages(out);
  ogg_page page;
  // A chained track is written as a chain: each link a stream of its own
  // that starts with its own headers.
  int links = 0;
  auto startLink = [&](std::vector<uint8_t>* linkHeaders) {
    if (links > 0) ogg_stream_reset_serialno(stream.get(), reader.Serial() + links);
    ++links;
    blocksOf = std::make_unique<container::VorbisBlocks>();
    container::VorbisBlocks& blocks = *blocksOf;
    for (int i = 0; i < 3; ++i) {
      ogg_packet op{};
      op.packet = linkHeaders[i].data();
      op.bytes = static_cast<long>(linkHeaders[i].size());
      op.b_o_s = i == 0 ? 1 : 0;
      op.packetno = i;
      if (!blocks.AddHeader(op)) return false;
      ogg_stream_packetin(stream.get(), &op);
    }
    // The identification header has a page of its own and the audio
    // starts on a fresh page.
    while (ogg_stream_flush(stream.get(), &page) != 0) pages.Write(page);
    return true;
  };
  if (!startLink(headers)) {
    r.message = "the Vorbis track's headers cannot be read";
    return r;
  }
  const auto& blocks = blocksOf;

  // Each packet after the first adds a quarter of the block before it and
  // of its own (the overlapping halves). One packet is held back so that
  // the last one can carry the end-of-stream mark.
  int64_t total = 0;
  int64_t packetNo = 3;
  // The granules count from the stream's first sample. The source's own
  // granules are not taken for that (a muxer may write them off by whole
  // pages, or as 0 throughout); only where they trim the stream within
  // its first page (fewer samples than its packets hold: Vorbis drops the
  // surplus at the start) or within its last packet are they kept.
  bool placed = false;
  int64_t shift = 0;
  int64_t lastSourceGranule = -1;
  Held held;
  bool holding = false;
  auto emit = [&](Held& h, bool last) {
    ogg_packet op{};
    op.packet = h.bytes.data();
    op.bytes = static_cast<long>(h.bytes.size());
    op.packetno = packetNo++;
    op.granulepos = h.end + shift;
    if (last) {
      op.e_o_s = 1;
      // The source's last granule ends the stream inside its last block
      // when it says so.
      if (lastSourceGranule >= 0 && lastSourceGranule < op.granulepos &&
          lastSourceGranule > op.granulepos - (blocks->LastBlock() / 2)) {
        op.granulepos = lastSourceGranule;
      }
    }
    if (op.granulepos < 0) op.granulepos = 0;
    r.samples = op.granulepos;
    ogg_stream_packetin(stream.get(), &op);
    // Pages end where the source's did, so that the packets a page holds,
    // and with them a start or end trim, stay as they were.
    const bool flush = last || h.sourceGranule >= 0;
    while ((flush ? ogg_stream_flush(stream.get(), &page) : ogg_stream_pageout(stream.get(), &page)) != 0) {
      pages.Write(page);
    }
  };
  while (reader.NextPacket()) {
    const ogg_packet& in = reader.Packet();
    if (in.bytes <= 0) continue;
    if ((in.packet[0] & 1) != 0 && in.packet[0] == 1 && holding) {
      // The next link's identification header: the link before ends, and
      // the next one starts with its three headers, its granules counted
      // from its own first sample.
      emit(held, true);
      holding = false;
      std::vector<uint8_t> next[3];
      next[0].assign(in.packet, in.packet + in.bytes);
      for (int i = 1; i < 3 && reader.NextPacket(); ++i) {
        next[i].assign(reader.Packet().packet, reader.Packet().packet + reader.Packet().bytes);
      }
      if (!startLink(next)) {
        r.message = "a later link's Vorbis headers cannot be read";
        return r;
      }
      total = 0;
      packetNo = 3;
      placed = false;
      shift = 0;
      lastSourceGranule = -1;
      continue;
    }
    if (blocks->BlockOf(in) == 0) continue;  // not an audio packet: it holds no samples
    total += blocks->Samples(in);
    if (holding) emit(held, false);
    held.bytes.assign(in.packet, in.packet + in.bytes);
    held.end = total;
    held.sourceGranule = in.granulepos;
    holding = true;
    if (in.granulepos >= 0) {
      lastSourceGranule = in.granulepos;
      if (!placed) {
        placed = true;
        if (in.granulepos > 0 && in.granulepos < total) shift = in.granulepos - total;
      }
    }
    if (!pages.ok) break;
  }
  if (holding) emit(held, true);
  if (!pages.ok) {
    r.message = "cannot write";
    return r;
  }
  r.written = pages.written;
  r.ok = true;
  return r;
}

}  // namespace cli
