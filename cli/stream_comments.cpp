/*
 * Finds the comment headers of chosen Ogg streams by feeding the file through libogg.
 * ReadStreamComments cuts the file into pages, gives each wanted serial its own Stream to join
 * packets that span pages, and hands the second packet to ParseCommentPacket. Reading stops once
 * each wanted stream has delivered that packet, or at the end of the file.
 */
#include "cli/stream_comments.h"

#include <ogg/ogg.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

#include "container/byte_io.h"

namespace cli {

namespace {

struct Stream {
  ogg_stream_state state;
  int packets = 0;  // taken so far
  explicit Stream(int serial) { ogg_stream_init(&state, serial); }
  ~Stream() { ogg_stream_clear(&state); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
};

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

// A false result can leave the fields read so far in out, so callers must test the result before
// using them.
bool ParseCommentPacket(const uint8_t* data, size_t size, Comments* out) {
  out->clear();
  if (size < 7 || !((data[0] == 0x03 && std::memcmp(data + 1, "vorbis", 6) == 0) ||
                    (data[0] == 0x81 && std::memcmp(data + 1, "theora", 6) == 0))) {
    return false;
  }
  size_t pos = 7;
  container::ByteReader r(data, size);
  auto take32 = [&](uint32_t* v) {
    if (!r.Holds(pos, 4)) return false;
    *v = r.Le32(pos);
    pos += 4;
    return true;
  };
  uint32_t vendor = 0;
  // pos never passes size, so size - pos cannot wrap, whereas pos + vendor could where size_t has
  // 32 bits.
  if (!take32(&vendor) || vendor > size - pos) return false;
  pos += vendor;
  uint32_t count = 0;
  if (!take32(&count)) return false;
  // No memory is reserved from count: one larger than the packet can hold just fails at the first
  // missing length.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    if (!take32(&length) || length > size - pos) return false;
    const std::string field(reinterpret_cast<const char*>(data + pos), length);
    pos += length;
    const size_t eq = field.find('=');
    if (eq == std::string::npos) {
      out->emplace_back(field, "");
    } else {
      out->emplace_back(field.substr(0, eq), field.substr(eq + 1));
    }
  }
  return true;
}

std::map<int32_t, Comments> ReadStreamComments(const std::string& path, const std::set<int32_t>& serials) {
  std::map<int32_t, Comments> found;
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file || serials.empty()) return found;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  std::map<int32_t, std::unique_ptr<Stream>> streams;
  size_t open = serials.size();  // streams whose second packet has not come
  ogg_page page;
  while (open > 0) {
    const int got = ogg_sync_pageout(&sync, &page);
    if (got < 0) continue;  // bytes skipped to the next page
    if (got == 0) {
      char* buffer = ogg_sync_buffer(&sync, 65536);
      if (buffer == nullptr) break;
      const size_t n = std::fread(buffer, 1, 65536, file.get());
      if (n == 0) break;
      ogg_sync_wrote(&sync, static_cast<long>(n));
      continue;
    }
    const int32_t serial = ogg_page_serialno(&page);
    if (serials.count(serial) == 0) continue;
    auto& s = streams[serial];
    if (!s) {
      // The map entry stays null until a beginning-of-stream page comes, so this test runs again
      // for later pages of the serial.
      if (!ogg_page_bos(&page)) continue;  // joined midway: its headers are not here
      s = std::make_unique<Stream>(serial);
    }
    if (s->packets >= 2 || ogg_stream_pagein(&s->state, &page) != 0) continue;
    ogg_packet packet;
    while (s->packets < 2 && ogg_stream_packetout(&s->state, &packet) == 1) {
      // The first packet is only counted. The second lowers open whether or not it parses, and the
      // limit of 2 keeps open from dropping twice for one serial.
      if (++s->packets < 2) continue;
      Comments comments;
      if (ParseCommentPacket(packet.packet, static_cast<size_t>(packet.bytes), &comments)) {
        found[serial] = std::move(comments);
      }
      --open;
    }
  }
  ogg_sync_clear(&sync);
  return found;
}

std::string CommentValue(const Comments& comments, const std::string& key) {
  for (const auto& [name, value] : comments) {
    if (strcasecmp(name.c_str(), key.c_str()) == 0) return value;
  }
  return "";
}

}  // namespace cli
