#include "tests/support/repaginate.h"

#include <algorithm>
#include <stdexcept>

namespace testsupport {

std::vector<Bytes> StreamPackets(const PageRewriter& file, uint32_t serial) {
  std::vector<Bytes> packets;
  Bytes open;
  for (size_t i : file.PagesOf(serial)) {
    for (const Segment& s : file.Pages()[i].Pieces()) {
      open.insert(open.end(), s.bytes.begin(), s.bytes.end());
      if (s.packetEnds) {
        packets.push_back(std::move(open));
        open.clear();
      }
    }
  }
  return packets;
}

void Repaginate(PageRewriter& file, uint32_t serial, size_t keepPages, size_t bodyBytes,
                const std::function<int64_t(size_t)>& granuleOf) {
  if (bodyBytes < 255) throw std::invalid_argument("pages of fewer than 255 bytes");
  const std::vector<Bytes> all = StreamPackets(file, serial);
  const std::vector<size_t> old = file.PagesOf(serial);
  size_t kept = 0;
  uint32_t sequence = 0;
  for (size_t n = 0; n < keepPages && n < old.size(); ++n) {
    kept += static_cast<size_t>(file.Pages()[old[n]].PacketsEnded());
    sequence = file.Pages()[old[n]].sequence + 1;
  }

  std::vector<RawPage> laid;
  std::vector<Segment> pieces;
  RawPage page;
  page.serial = serial;
  size_t used = 0;
  size_t lacing = 0;
  bool continues = false;
  auto close = [&](bool next) {
    page.continued = continues;
    page.sequence = sequence++;
    page.SetPieces(pieces);
    laid.push_back(page);
    page = RawPage{};
    page.serial = serial;
    pieces.clear();
    used = lacing = 0;
    continues = next;
  };
  for (size_t k = kept; k < all.size(); ++k) {
    const Bytes& b = all[k];
    size_t at = 0;
    for (;;) {
      const size_t left = b.size() - at;
      if (left < bodyBytes - used && lacing + left / 255 + 1 <= 255) {
        pieces.push_back(Segment{Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.end()), true});
        used += left;
        lacing += left / 255 + 1;
        page.granule = granuleOf(k);
        break;
      }
      const size_t take = std::min({bodyBytes - used, left, 255 * (255 - lacing)}) / 255 * 255;
      if (take > 0) {
        pieces.push_back(Segment{Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                                       b.begin() + static_cast<std::ptrdiff_t>(at + take)),
                                 false});
        at += take;
        if (std::none_of(pieces.begin(), pieces.end(), [](const Segment& s) { return s.packetEnds; })) {
          page.granule = -1;
        }
      }
      close(take > 0);
    }
    if (used + 255 > bodyBytes) close(false);
  }
  if (!pieces.empty()) close(false);
  if (!laid.empty()) laid.back().eos = true;

  // The new pages into the old ones' places.
  std::vector<RawPage> out;
  size_t next = 0;
  size_t seen = 0;
  const size_t lastOld = old.empty() ? 0 : old.back();
  for (size_t i = 0; i < file.Pages().size(); ++i) {
    const RawPage& p = file.Pages()[i];
    if (p.serial != serial || seen++ < keepPages) {
      out.push_back(p);
    } else if (next < laid.size()) {
      out.push_back(laid[next++]);
    }
    if (!old.empty() && i == lastOld) {
      while (next < laid.size()) out.push_back(laid[next++]);
    }
  }
  file.Pages() = std::move(out);
}

}  // namespace testsupport
