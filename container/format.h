// The abstract base of container readers: the open file and the link to the
// component's catalogue.
#pragma once

#include <cstdint>
#include <cstdio>

#include "container/media_catalogue.h"
#include "container/progress_sink.h"
#include "norvogmfile3/wide_string.h"

namespace container {

// How a scan ended.
enum class ScanOutcome {
  Finished,     // the whole file was read; it holds at least one usable stream
  Cancelled,    // the host's progress handler asked to stop
  OutOfMemory,  // the indexes or the stream states could not grow
  Unusable,     // read to its end, the file held no stream that can be read
};

class CFormat {
 public:
  explicit CFormat(MediaCatalogue* owner) : catalogue(owner) {}
  virtual ~CFormat();
  CFormat(const CFormat&) = delete;
  CFormat& operator=(const CFormat&) = delete;

  virtual ScanOutcome Scan(ProgressSink* sink) = 0;
  virtual bool Open(const platform::WCHAR* path) = 0;
  virtual void Close();

 protected:
  FILE* file = nullptr;
  MediaCatalogue* catalogue;
  int32_t granuleShift = 0;
};

}  // namespace container
