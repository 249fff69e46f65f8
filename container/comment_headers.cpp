#include "container/comment_headers.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "container/byte_io.h"
#include "container/codec_id.h"
#include "container/ogg_state.h"
#include "container/ogm.h"
#include "container/page_sync.h"
#include "platform/crt_io.h"

namespace container {

namespace {

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd != -1) crt::_close(fd);
  }
};

// One stream whose second packet is looked for.
struct Wanted {
  int64_t firstPage = 0;  // file offset of its first page
  bool begun = false;
  bool done = false;
  int packets = 0;  // taken so far
  StreamState state;
};

}  // namespace

bool ParseCommentPacket(const uint8_t* data, size_t size, CommentFields* out) {
  out->clear();
  if (!IsCommentHeader(data, size)) return false;
  ByteReader r(data, size);
  size_t pos = 7;
  auto take32 = [&](uint32_t* v) {
    if (!r.Holds(pos, 4)) return false;
    *v = r.Le32(pos);
    pos += 4;
    return true;
  };
  uint32_t vendor = 0;
  if (!take32(&vendor) || vendor > size - pos) return false;
  pos += vendor;
  uint32_t count = 0;
  if (!take32(&count)) return false;
  CommentFields fields;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    if (!take32(&length) || length > size - pos) return false;
    fields.emplace_back(reinterpret_cast<const char*>(data + pos), length);
    pos += length;
  }
  *out = std::move(fields);
  return true;
}

bool COgm::ReadCommentHeaders(std::map<int32_t, CommentFields>* comments) const {
  std::vector<int32_t> serials;
  if (VideoSerial() != -1) serials.push_back(VideoSerial());
  for (int32_t i = 0; i < AudioTrackCount(); ++i) serials.push_back(AudioSerial(static_cast<uint32_t>(i)));
  for (int32_t i = 0; i < TextTrackCount(); ++i) serials.push_back(TextSerial(static_cast<uint32_t>(i)));

  // Each stream's second packet ends on the last indexed page whose first
  // completed packet is at most the second; the pass reads from the
  // earliest first page to the latest such page.
  std::map<int32_t, std::unique_ptr<Wanted>> wanted;
  int64_t from = std::numeric_limits<int64_t>::max();
  int64_t to = 0;
  for (const int32_t serial : serials) {
    const auto packets = Packets().find(serial);
    const auto pages = Pages().find(serial);
    if (packets == Packets().end() || pages == Pages().end() || packets->second.size() < 2 ||
        pages->second.empty() || wanted.count(serial) != 0) {
      continue;
    }
    const std::vector<PageEntry>& entries = pages->second;
    size_t last = 0;
    while (last + 1 < entries.size() && entries[last + 1].firstPacket <= 1) ++last;
    auto w = std::make_unique<Wanted>();
    w->state = NewStreamState(serial);
    if (!w->state) return false;
    w->firstPage = entries.front().fileOffset;
    from = std::min(from, entries.front().fileOffset);
    to = std::max(to, entries[last].fileOffset + kLargestPageBytes);
    wanted.emplace(serial, std::move(w));
  }
  comments->clear();
  if (wanted.empty()) return true;

  if (file == nullptr) return false;
  Descriptor d{crt::_dup(crt::_fileno(file))};
  if (d.fd == -1 || crt::_lseeki64(d.fd, from, SEEK_SET) < 0) return false;
  OggSync sync;
  ogg_page page;
  int64_t at = from;  // the file offset of the next page the sync gives
  size_t open = wanted.size();
  while (open > 0 && at < to) {
    const long n = SyncPageSeek(sync.get(), &page);
    if (n < 0) {
      at += -n;
      continue;
    }
    if (n == 0) {
      char* buffer = ogg_sync_buffer(sync.get(), kReadBlock);
      if (buffer == nullptr) return false;
      const int got = crt::_read(d.fd, buffer, static_cast<unsigned int>(kReadBlock));
      if (got < 0) return false;
      if (got == 0) break;
      ogg_sync_wrote(sync.get(), got);
      continue;
    }
    const int64_t pageAt = at;
    at += n;
    const auto it = wanted.find(ogg_page_serialno(&page));
    if (it == wanted.end()) continue;
    Wanted& w = *it->second;
    if (w.done || (!w.begun && pageAt != w.firstPage)) continue;
    w.begun = true;
    if (ogg_stream_pagein(w.state.get(), &page) != 0) continue;
    ogg_packet packet;
    for (;;) {
      const int got = ogg_stream_packetout(w.state.get(), &packet);
      if (got < 0) continue;  // a gap, passed over as the scan does
      if (got == 0) break;
      if (++w.packets < 2) continue;
      CommentFields fields;
      if (ParseCommentPacket(packet.packet, static_cast<size_t>(packet.bytes), &fields)) {
        (*comments)[it->first] = std::move(fields);
      }
      w.done = true;
      --open;
      break;
    }
  }
  return true;
}

}  // namespace container
