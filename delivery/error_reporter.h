// How a delivery path reports a failure: as the component's error, with
// its message in the thread's error information.
#pragma once

#include <cstdint>
#include <new>

#include "norvogmfile3/errors.h"
#include "norvogmfile3/types.h"

namespace component {

// A failure the error table has no row of its own for: "Unexpected error.".
inline constexpr int32_t kErrorUnexpected = -1;

class ErrorReporter {
 public:
  // The HRESULT of code (an error table row), its error information set.
  virtual platform::HRESULT ReportError(int32_t code) = 0;

 protected:
  ~ErrorReporter() = default;
};

// Runs work; running out of memory in it fails the call with "Memory
// error." and leaves the caller usable. Any other exception (a host
// control's) fails it with "Unexpected error.": none reaches the host.
template <class Work>
platform::HRESULT GuardMemory(ErrorReporter& errors, Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return errors.ReportError(kErrorMemory);
  } catch (...) {
    return errors.ReportError(kErrorUnexpected);
  }
}

}  // namespace component
