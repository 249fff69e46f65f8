#include "container/page_sync.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define NORV_HAVE_CLMUL_PATH 1
#endif

namespace container {

namespace {

// The Ogg page checksum: CRC-32, polynomial 0x04C11DB7, most significant bit
// first, initial value 0, no final XOR. Blocks of 16 bytes are folded with
// carry-less multiplication; the last 128-bit remainder and the tail go
// through a byte table.
constexpr uint64_t kPoly = 0x104C11DB7ull;

constexpr uint32_t XPowModP(unsigned n) {
  uint64_t r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if ((r & 0x100000000ull) != 0) r ^= kPoly;
  }
  return static_cast<uint32_t>(r);
}

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04C11DB7u : r << 1;
    t[i] = r;
  }
  return t;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

// Fold constants: x^(d+64) mod P for the high half and x^d mod P for the low
// half of a 128-bit remainder moved d bits on.
constexpr uint64_t kFold512Hi = XPowModP(512 + 64);
constexpr uint64_t kFold512Lo = XPowModP(512);
constexpr uint64_t kFold128Hi = XPowModP(128 + 64);
constexpr uint64_t kFold128Lo = XPowModP(128);

uint32_t TableCrc(uint32_t crc, const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) crc = (crc << 8) ^ kTable[((crc >> 24) ^ p[i]) & 0xFF];
  return crc;
}

#ifdef NORV_HAVE_CLMUL_PATH

__attribute__((target("pclmul,ssse3"))) inline __m128i Load(const unsigned char* p,
                                                            __m128i reverse) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

__attribute__((target("pclmul,ssse3"))) inline __m128i Fold(__m128i a, __m128i k) {
  // k holds the low-half constant in its low lane and the high-half one in
  // its high lane.
  return _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x11), _mm_clmulepi64_si128(a, k, 0x00));
}

uint32_t WideCrc(const unsigned char* p, size_t n);
bool HaveWide();

// The end of either folding: the 16-byte blocks left folded into the
// remainder a, the remainder back in file byte order, then the tail.
__attribute__((target("pclmul,ssse3"))) uint32_t FinishCrc(__m128i a, const unsigned char* p, size_t n) {
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128Hi),
                                      static_cast<long long>(kFold128Lo));
  while (n >= 16) {
    a = _mm_xor_si128(Fold(a, k128), Load(p, reverse));
    p += 16;
    n -= 16;
  }
  alignas(16) unsigned char rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), _mm_shuffle_epi8(a, reverse));
  return TableCrc(TableCrc(0, rest, 16), p, n);
}

__attribute__((target("pclmul,ssse3"))) uint32_t ClmulCrc(const unsigned char* p, size_t n) {
  if (n >= 512 && HaveWide()) return WideCrc(p, n);
  if (n < 16) return TableCrc(0, p, n);
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128Hi),
                                      static_cast<long long>(kFold128Lo));
  __m128i a = Load(p, reverse);
  p += 16;
  n -= 16;
  if (n >= 64) {
    const __m128i k512 = _mm_set_epi64x(static_cast<long long>(kFold512Hi),
                                        static_cast<long long>(kFold512Lo));
    __m128i b = Load(p, reverse);
    __m128i c = Load(p + 16, reverse);
    __m128i d = Load(p + 32, reverse);
    p += 48;
    n -= 48;
    while (n >= 64) {
      a = _mm_xor_si128(Fold(a, k512), Load(p, reverse));
      b = _mm_xor_si128(Fold(b, k512), Load(p + 16, reverse));
      c = _mm_xor_si128(Fold(c, k512), Load(p + 32, reverse));
      d = _mm_xor_si128(Fold(d, k512), Load(p + 48, reverse));
      p += 64;
      n -= 64;
    }
    a = _mm_xor_si128(Fold(a, k128), b);
    a = _mm_xor_si128(Fold(a, k128), c);
    a = _mm_xor_si128(Fold(a, k128), d);
  }
  return FinishCrc(a, p, n);
}

// Wider still where the processor folds four 128-bit lanes at once
// (VPCLMULQDQ on 512-bit registers): four registers take 256 bytes a
// step, then fold into the four lanes the code above works on.
constexpr uint64_t kFold2048Hi = XPowModP(2048 + 64);
constexpr uint64_t kFold2048Lo = XPowModP(2048);

__attribute__((target("avx512f,avx512bw,vpclmulqdq"))) inline __m512i Load4(const unsigned char* p,
                                                                            __m512i reverse) {
  return _mm512_shuffle_epi8(_mm512_loadu_si512(p), reverse);
}

__attribute__((target("avx512f,avx512bw,vpclmulqdq"))) inline __m512i Fold4(__m512i a, __m512i k) {
  return _mm512_xor_si512(_mm512_clmulepi64_epi128(a, k, 0x11), _mm512_clmulepi64_epi128(a, k, 0x00));
}

__attribute__((target("avx512f,avx512bw,vpclmulqdq,pclmul,ssse3"))) uint32_t WideCrc(const unsigned char* p,
                                                                                     size_t n) {
  // The same 128-bit pattern in each lane (set by 64-bit halves: GCC 12's
  // broadcast and extract intrinsics trip its own uninitialised-use warning).
  constexpr long long kReverseHi = 0x0001020304050607;
  constexpr long long kReverseLo = 0x08090A0B0C0D0E0F;
  const __m512i reverse =
      _mm512_set_epi64(kReverseHi, kReverseLo, kReverseHi, kReverseLo, kReverseHi, kReverseLo, kReverseHi, kReverseLo);
  constexpr long long k2048Hi = static_cast<long long>(kFold2048Hi);
  constexpr long long k2048Lo = static_cast<long long>(kFold2048Lo);
  const __m512i k2048 = _mm512_set_epi64(k2048Hi, k2048Lo, k2048Hi, k2048Lo, k2048Hi, k2048Lo, k2048Hi, k2048Lo);
  constexpr long long k512Hi = static_cast<long long>(kFold512Hi);
  constexpr long long k512Lo = static_cast<long long>(kFold512Lo);
  const __m512i k512 = _mm512_set_epi64(k512Hi, k512Lo, k512Hi, k512Lo, k512Hi, k512Lo, k512Hi, k512Lo);
  __m512i z0 = Load4(p, reverse);
  __m512i z1 = Load4(p + 64, reverse);
  __m512i z2 = Load4(p + 128, reverse);
  __m512i z3 = Load4(p + 192, reverse);
  p += 256;
  n -= 256;
  while (n >= 256) {
    z0 = _mm512_xor_si512(Fold4(z0, k2048), Load4(p, reverse));
    z1 = _mm512_xor_si512(Fold4(z1, k2048), Load4(p + 64, reverse));
    z2 = _mm512_xor_si512(Fold4(z2, k2048), Load4(p + 128, reverse));
    z3 = _mm512_xor_si512(Fold4(z3, k2048), Load4(p + 192, reverse));
    p += 256;
    n -= 256;
  }
  z0 = _mm512_xor_si512(Fold4(z0, k512), z1);
  z0 = _mm512_xor_si512(Fold4(z0, k512), z2);
  z0 = _mm512_xor_si512(Fold4(z0, k512), z3);
  while (n >= 64) {
    z0 = _mm512_xor_si512(Fold4(z0, k512), Load4(p, reverse));
    p += 64;
    n -= 64;
  }
  // The four lanes, as the 128-bit loop leaves them, then its end.
  const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128Hi),
                                      static_cast<long long>(kFold128Lo));
  alignas(64) unsigned char lanes[64];
  _mm512_store_si512(lanes, z0);
  const auto lane = [&lanes](int i) { return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 16 * i)); };
  __m128i a = lane(0);
  a = _mm_xor_si128(Fold(a, k128), lane(1));
  a = _mm_xor_si128(Fold(a, k128), lane(2));
  a = _mm_xor_si128(Fold(a, k128), lane(3));
  return FinishCrc(a, p, n);
}

bool HaveWide() {
  static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("vpclmulqdq");
  return have;
}

bool HaveClmul() {
  static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
  return have;
}

#endif  // NORV_HAVE_CLMUL_PATH

// Fuzzing builds take every page's checksum as right: a mutated page then
// reaches the stream layer and the header and packet parsers instead of
// stopping at a check no mutation passes. A file with right checksums is
// read the same way in both builds.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr bool kAnyChecksum = true;
#else
constexpr bool kAnyChecksum = false;
#endif

// The body size a page header's lacing values give: on x86 with SSE2
// sixteen values a step (sums of absolute differences against zero), the
// rest one by one.
int LacingSum(const unsigned char* p, int n) {
  int sum = 0;
  int i = 0;
#if defined(NORV_HAVE_CLMUL_PATH) && defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i total = zero;
  for (; n - i >= 16; i += 16) {
    total = _mm_add_epi64(total, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), zero));
  }
  sum = _mm_cvtsi128_si32(total) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(total, total));
#endif
  for (; i < n; ++i) sum += p[i];
  return sum;
}

}  // namespace

uint32_t PageChecksum(const unsigned char* p, size_t n) {
#ifdef NORV_HAVE_CLMUL_PATH
  if (HaveClmul()) return ClmulCrc(p, n);
#endif
  return TableCrc(0, p, n);
}

// ogg_sync_pageseek with the page checksum computed by carry-less
// multiplication: the same results and the same synchroniser state after
// every call, at several times the speed. Without the instructions it is
// ogg_sync_pageseek itself.
long SyncPageSeek(ogg_sync_state* oy, ogg_page* og) {
#ifdef NORV_HAVE_CLMUL_PATH
  if (!HaveClmul() && !kAnyChecksum) return ogg_sync_pageseek(oy, og);
  if (ogg_sync_check(oy) != 0) return 0;
  unsigned char* page = oy->data + oy->returned;
  const long bytes = oy->fill - oy->returned;
  bool synced = true;
  if (oy->headerbytes == 0) {
    if (bytes < 27) return 0;
    if (std::memcmp(page, "OggS", 4) != 0) {
      synced = false;
    } else {
      const int segments = page[26];
      const int headerBytes = segments + 27;
      if (bytes < headerBytes) return 0;
      oy->bodybytes += LacingSum(page + 27, segments);
      oy->headerbytes = headerBytes;
    }
  }
  if (synced) {
    if (oy->bodybytes + oy->headerbytes > bytes) return 0;
    const int length = oy->headerbytes + oy->bodybytes;
    bool right = kAnyChecksum;
    if (!right) {
      unsigned char stored[4];
      std::memcpy(stored, page + 22, 4);
      std::memset(page + 22, 0, 4);
      const uint32_t crc = ClmulCrc(page, static_cast<size_t>(length));
      std::memcpy(page + 22, stored, 4);
      const uint32_t want = static_cast<uint32_t>(stored[0]) | static_cast<uint32_t>(stored[1]) << 8 |
                            static_cast<uint32_t>(stored[2]) << 16 |
                            static_cast<uint32_t>(stored[3]) << 24;
      right = crc == want;
    }
    if (right) {
      if (og != nullptr) {
        og->header = page;
        og->header_len = oy->headerbytes;
        og->body = page + oy->headerbytes;
        og->body_len = oy->bodybytes;
      }
      oy->unsynced = 0;
      oy->returned += length;
      oy->headerbytes = 0;
      oy->bodybytes = 0;
      return length;
    }
  }
  // Lost sync: skip to the next possible capture pattern.
  oy->headerbytes = 0;
  oy->bodybytes = 0;
  const void* found = std::memchr(page + 1, 'O', static_cast<size_t>(bytes - 1));
  const unsigned char* next =
      found != nullptr ? static_cast<const unsigned char*>(found) : oy->data + oy->fill;
  oy->returned = static_cast<int>(next - oy->data);
  return -static_cast<long>(next - page);
#else
  return ogg_sync_pageseek(oy, og);
#endif
}

long SyncSkipUnfinished(ogg_sync_state* oy) {
  if (ogg_sync_check(oy) != 0) return 0;
  const long bytes = oy->fill - oy->returned;
  if (bytes <= 0) return 0;
  unsigned char* page = oy->data + oy->returned;
  oy->headerbytes = 0;
  oy->bodybytes = 0;
  const void* found = bytes > 1 ? std::memchr(page + 1, 'O', static_cast<size_t>(bytes - 1)) : nullptr;
  const unsigned char* next =
      found != nullptr ? static_cast<const unsigned char*>(found) : oy->data + oy->fill;
  oy->returned = static_cast<int>(next - oy->data);
  return -static_cast<long>(next - page);
}

}  // namespace container
