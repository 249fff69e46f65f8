// Doubles the delivery tests need beyond the shared host doubles.
#pragma once

#include <cstdint>

#include "norvogmfile3/media_controls.h"
#include "tests/support/host_doubles.h"

namespace deliverytest {

// An audio decoder whose outputs are empty chunks: a buffer of a format
// record and four bytes, whose length counts only the record; outputs
// numbered from dataFrom (0 the first) up to dataUntil instead carry their
// input's bytes after the record as PCM. It replaces the shared
// AudioDecoder double in the class registry while it lives (the fixture
// must leave that class out).
class EmptyChunkAudioDecoder final : public host::AudioDecoder {
 public:
  EmptyChunkAudioDecoder();
  ~EmptyChunkAudioDecoder();
  EmptyChunkAudioDecoder(const EmptyChunkAudioDecoder&) = delete;
  EmptyChunkAudioDecoder& operator=(const EmptyChunkAudioDecoder&) = delete;

  platform::HRESULT QueryInterface(platform::REFIID iid, void** object) override;
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override { return --refs; }
  platform::HRESULT Restart(int32_t mode) override;
  platform::HRESULT GetOutput(platform::IUnknown* input, platform::IUnknown** output) override;
  platform::HRESULT SetOutputFormat(uint32_t sampleRate, int32_t channels, int32_t bitsPerSample,
                                    int32_t flags) override;
  // Holds nothing back.
  platform::HRESULT Drain(platform::IUnknown** output) override;

  int32_t dataFrom = 0;
  int32_t dataUntil = 0;
  // GetOutput calls so far.
  int32_t outputs = 0;
  uint32_t sampleRate = 0;
  int32_t channels = 0;
  uint32_t refs = 0;
};

}  // namespace deliverytest
