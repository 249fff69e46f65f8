// Before a call into a library of plain SSE code (libvorbis, libopus,
// libspeex as Debian builds them): after wider vector code that leaves the
// upper halves of the vector registers in use (glibc's AVX-512 copies do on
// some processors), each SSE instruction waits on those halves, and such a
// decoder runs at a half or a third of its speed. Clearing them first costs
// one instruction where the processor has AVX, and nothing elsewhere.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace hostmedia::audio {

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) inline void ClearUpperHalves() { _mm256_zeroupper(); }

inline void BeforePlainSse() {
  static const bool avx = __builtin_cpu_supports("avx") != 0;
  if (avx) ClearUpperHalves();
}
#else
inline void BeforePlainSse() {}
#endif

}  // namespace hostmedia::audio
