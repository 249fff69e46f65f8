// Page synchronisation with a fast page checksum.
#pragma once

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>

namespace container {

// ogg_sync_pageseek with the page checksum computed by carry-less
// multiplication: the same results and the same synchroniser state after
// every call, at several times the speed. Without the instructions it is
// ogg_sync_pageseek itself.
long SyncPageSeek(ogg_sync_state* oy, ogg_page* og);

// At the end of the data: a page header whose body never arrived (bytes
// that only looked like a page, or a cut page) would hold back every real
// page that follows it. Gives up on it as on a page with a wrong checksum:
// skips to the next possible capture pattern and returns minus the bytes
// skipped, or 0 when nothing is waiting.
long SyncSkipUnfinished(ogg_sync_state* oy);

// The Ogg page checksum (CRC-32, polynomial 0x04C11DB7, initial value 0, no
// final XOR) of n bytes, by the fastest method this processor offers.
uint32_t PageChecksum(const unsigned char* p, size_t n);

}  // namespace container
