// The threads video decoders of the process may use between them. Each
// decoder asks for its threads when its engine opens (when decoding starts)
// and gives them back when it closes; once the process's budget is spent, a
// decoder decodes on its caller's thread alone, so that many open files
// cannot make threads without end.
#pragma once

namespace hostmedia {

// The threads one decoder asks for: one a core, at most 8, or
// NORV_DECODER_THREADS (1 to 64) when it is set.
int WantedDecoderThreads();

// The threads one decoder holds, from the process's budget: what it asked
// for, or what is left of the budget, or 1 (no threads of its own).
class DecoderThreadGrant {
 public:
  DecoderThreadGrant() = default;
  explicit DecoderThreadGrant(int wanted);
  ~DecoderThreadGrant() { Release(); }
  DecoderThreadGrant(DecoderThreadGrant&& other) noexcept : extra_(other.extra_) { other.extra_ = 0; }
  DecoderThreadGrant& operator=(DecoderThreadGrant&& other) noexcept;
  DecoderThreadGrant(const DecoderThreadGrant&) = delete;
  DecoderThreadGrant& operator=(const DecoderThreadGrant&) = delete;

  // The thread count to give the codec (1: none beyond the caller's).
  int Count() const { return 1 + extra_; }
  void Release();

 private:
  int extra_ = 0;
};

// Threads beyond their callers' the decoders of the process may hold at
// once: two decoders' worth.
int DecoderThreadBudget();

}  // namespace hostmedia
