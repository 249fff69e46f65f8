// The abstract base of container readers: the open file and the link to the
// component's catalogue.
#pragma once

#include <cstdint>
#include <cstdio>

#include "container/media_catalogue.h"
#include "container/progress_sink.h"
#include "platform/wide_string.h"

namespace container {

class CFormat {
 public:
  explicit CFormat(MediaCatalogue* owner) : catalogue(owner) {}
  virtual ~CFormat();
  CFormat(const CFormat&) = delete;
  CFormat& operator=(const CFormat&) = delete;

  virtual bool Scan(ProgressSink* sink) = 0;
  virtual bool Open(const platform::WCHAR* path) = 0;
  virtual void Close();

 protected:
  FILE* file = nullptr;
  MediaCatalogue* catalogue;
  int32_t granuleShift = 0;
};

}  // namespace container
