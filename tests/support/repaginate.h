// Lays a stream of a file the page rewriter holds out on other pages: pages
// cut by size, as libtheora's own paging and other muxers cut them, so that
// a keyframe shares its page with the frames around it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/page_rewriter.h"

namespace testsupport {

// The whole packets of one stream, in order, from its pages.
std::vector<Bytes> StreamPackets(const PageRewriter& file, uint32_t serial);

// The stream's first keepPages pages stay (they must end with a whole
// packet); the packets after them go on new pages of at most bodyBytes
// bytes each (a longer packet spans pages). The new pages take the places
// of the old ones in the file, in order; any more come after the last.
// Each new page's granule position is granuleOf(k) for the last packet k
// (counted from the stream's first) that ends on it, -1 where none does.
// Page numbers run on; the last page ends the stream.
void Repaginate(PageRewriter& file, uint32_t serial, size_t keepPages, size_t bodyBytes,
                const std::function<int64_t(size_t)>& granuleOf);

}  // namespace testsupport
