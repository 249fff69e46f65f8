#include "hostmedia/video/decoder_threads.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace hostmedia {

namespace {
std::atomic<int> extraInUse{0};
}  // namespace

int WantedDecoderThreads() {
  if (const char* v = std::getenv("NORV_DECODER_THREADS")) {
    const long n = std::strtol(v, nullptr, 10);
    if (n >= 1 && n <= 64) return static_cast<int>(n);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, 8u));
}

int DecoderThreadBudget() { return 2 * (WantedDecoderThreads() - 1); }

DecoderThreadGrant::DecoderThreadGrant(int wanted) {
  if (wanted <= 1) return;
  const int budget = DecoderThreadBudget();
  int used = extraInUse.load();
  int extra = 0;
  do {
    extra = std::min(wanted - 1, budget - used);
    if (extra <= 0) return;
  } while (!extraInUse.compare_exchange_weak(used, used + extra));
  extra_ = extra;
}

DecoderThreadGrant& DecoderThreadGrant::operator=(DecoderThreadGrant&& other) noexcept {
  if (this != &other) {
    Release();
    extra_ = other.extra_;
    other.extra_ = 0;
  }
  return *this;
}

void DecoderThreadGrant::Release() {
  if (extra_ > 0) extraInUse.fetch_sub(extra_);
  extra_ = 0;
}

}  // namespace hostmedia
