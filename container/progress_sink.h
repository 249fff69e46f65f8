// What the scan reports its progress to: the component raises the event to
// its connected sinks. Cancel may be changed by the handlers.
#pragma once

#include <cstdint>

namespace container {

class ProgressSink {
 public:
  virtual int32_t RaiseProcessVideoFile(int32_t id, int32_t percent, int16_t* cancel) = 0;

 protected:
  ~ProgressSink() = default;
};

}  // namespace container
