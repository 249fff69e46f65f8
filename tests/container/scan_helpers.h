// What the container tests share: a file written to disk, opened and
// scanned, and a progress sink that records what it is told.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vorbis/codec.h>

#include "container/media_catalogue.h"
#include "container/ogm.h"
#include "container/progress_sink.h"
#include "tests/support/ogg_file_builder.h"
#include "tests/support/stream_packets.h"
#include "tests/support/temp_file.h"

namespace norvtest {

using container::PacketEntry;
using container::PageEntry;
using testsupport::Bytes;

class RecordingSink final : public container::ProgressSink {
 public:
  struct Event {
    int32_t id;
    int32_t percent;
    int16_t cancelIn;  // the cancel value the handler was given
  };

  // The handler of event number cancelAt (0 is the opening event) sets the
  // cancel value to cancelValue.
  explicit RecordingSink(int cancelAtEvent = -1, int16_t value = 1)
      : cancelAt(cancelAtEvent), cancelValue(value) {}

  int32_t RaiseProcessVideoFile(int32_t id, int32_t percent, int16_t* cancel) override {
    events.push_back(Event{id, percent, *cancel});
    if (static_cast<int>(events.size()) - 1 == cancelAt) *cancel = cancelValue;
    return 0;
  }

  std::vector<Event> events;

 private:
  int cancelAt;
  int16_t cancelValue;
};

// Names parameterised cases after their name field.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// Prints a case as its name in failure messages. Test files bring it into
// the namespace of their cases with a using-declaration.
template <typename Case>
  requires requires(const Case& c) { std::string(c.name); }
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The block size libvorbis gives an audio packet of the stream the headers
// describe whose first byte is firstByte; -1 when the headers are refused.
// The encoder's streams have two modes, so bit 1 of the first byte (after
// the packet type in bit 0) picks the short (0x00) or the long (0x02) block.
inline long VorbisBlockSize(const testsupport::VorbisHeaders& h, uint8_t firstByte) {
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_info_init(&vi);
  vorbis_comment_init(&vc);
  long size = -1;
  const Bytes* headers[3] = {&h.identification, &h.comment, &h.setup};
  bool ok = true;
  for (int i = 0; i < 3 && ok; ++i) {
    ogg_packet op{};
    op.packet = const_cast<unsigned char*>(headers[i]->data());
    op.bytes = static_cast<long>(headers[i]->size());
    op.b_o_s = i == 0 ? 1 : 0;
    op.packetno = i;
    ok = vorbis_synthesis_headerin(&vi, &vc, &op) == 0;
  }
  if (ok) {
    unsigned char audio[4] = {firstByte, 0, 0, 0};
    ogg_packet op{};
    op.packet = audio;
    op.bytes = 4;
    op.packetno = 3;
    size = vorbis_packet_blocksize(&vi, &op);
  }
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return size;
}

// A Vorbis audio packet of n bytes (at least 1) with the given first byte.
inline Bytes VorbisAudioPacket(uint8_t firstByte, size_t n, uint8_t fill = 0x11) {
  Bytes p(n, fill);
  p[0] = firstByte;
  return p;
}

// The bytes on disk, a catalogue and a COgm that has opened and scanned them.
struct ScannedFile {
  explicit ScannedFile(const Bytes& bytes, container::ProgressSink* sink = nullptr)
      : file(bytes), path(file.WidePath()), ogm(&catalogue) {
    opened = ogm.Open(path.c_str());
    if (opened) outcome = ogm.Scan(sink);
    // Read to the end: with or without a usable stream.
    scanned = opened && (outcome == container::ScanOutcome::Finished ||
                         outcome == container::ScanOutcome::Unusable);
  }

  // A stream's index entries; empty when the stream has none.
  std::vector<PageEntry> PagesOf(int32_t serial) const {
    auto it = ogm.Pages().find(serial);
    return it == ogm.Pages().end() ? std::vector<PageEntry>{} : it->second;
  }
  std::vector<PacketEntry> PacketsOf(int32_t serial) const {
    auto it = ogm.Packets().find(serial);
    return it == ogm.Packets().end() ? std::vector<PacketEntry>{} : it->second;
  }
  std::vector<int64_t> PageTimes(int32_t serial) const {
    std::vector<int64_t> times;
    for (const PageEntry& e : PagesOf(serial)) times.push_back(int64_t{e.time});  // packed: copy
    return times;
  }

  testsupport::TempFile file;
  std::u16string path;
  container::MediaCatalogue catalogue;
  container::COgm ogm;
  bool opened = false;
  bool scanned = false;
  container::ScanOutcome outcome = container::ScanOutcome::Unusable;
};

}  // namespace norvtest
