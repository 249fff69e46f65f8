// The per-call objects of our host media library: what every sample holds
// (a buffer, its size and used length, a start time and a duration, each
// with a flag telling whether it was set, and the discontinuity mark), and
// the classes made of it: VideoSample (a compressed video packet,
// answering MediaSample), AudioSample (answering AudioSample and
// MediaSample) and VideoFrame (video_frame.h).
//
// Times are double milliseconds. Buffers come from av_malloc (aligned for
// the SIMD code of FFmpeg) and are zero-filled by Allocate.
#pragma once

#include <cstdint>

#include "hostmedia/common/ffmpeg_util.h"
#include "hostmedia/common/hand_out.h"
#include "norvogmfile3/media_samples.h"
#include "norvogmfile3/media_info.h"
#include "norvogmfile3/unknown.h"

namespace hostmedia {

// What a sample of ours tells beyond host::MediaSample: whether it was
// marked as following a jump.
inline constexpr platform::GUID IID_SampleFlags = {
    0x2A9E5C13, 0x6F41, 0x4D8B, {0xA0, 0x37, 0xC4, 0x1B, 0x92, 0x6E, 0x0F, 0x55}};

struct SampleFlags : platform::IUnknown {
  virtual platform::HRESULT GetDiscontinuity(platform::VARIANT_BOOL* discontinuity) = 0;
};

// Bytes Allocate accepts for a sample buffer.
inline constexpr int64_t kMaxSampleBytes = int64_t{512} * 1024 * 1024;

class SampleBase {
 public:
  SampleBase() = default;
  SampleBase(const SampleBase&) = delete;
  SampleBase& operator=(const SampleBase&) = delete;

 protected:
  ~SampleBase() = default;

  // A fresh zero-filled buffer of `size` bytes replacing the old one; the
  // length becomes 0. E_INVALIDARG for a negative size, E_OUTOFMEMORY
  // above kMaxSampleBytes or when memory runs out (the old buffer is then
  // kept).
  platform::HRESULT AllocateBytes(int64_t size, bool zero = true);
  // Takes over a buffer of `size` bytes.
  void AdoptBuffer(AvBuffer buffer, int32_t size);
  void DropBuffer();

  platform::HRESULT BaseGetPointer(uint8_t** pointer) const;
  platform::HRESULT BaseGetSize(int32_t* size) const;
  platform::HRESULT BaseGetLength(int32_t* length) const;
  platform::HRESULT BaseSetLength(int32_t length);
  platform::HRESULT BaseSetDiscontinuity(platform::VARIANT_BOOL discontinuity);
  platform::HRESULT BaseGetDiscontinuity(platform::VARIANT_BOOL* discontinuity) const;
  platform::HRESULT BaseHasStartTime(platform::VARIANT_BOOL* has) const;
  platform::HRESULT BaseGetStartTime(double* ms) const;
  platform::HRESULT BaseSetStartTime(double ms);
  platform::HRESULT BaseHasDuration(platform::VARIANT_BOOL* has) const;
  platform::HRESULT BaseGetDuration(double* ms) const;
  platform::HRESULT BaseSetDuration(double ms);

  uint8_t* Data() const { return buffer_.get(); }
  int32_t Size() const { return size_; }
  int32_t Length() const { return length_; }
  bool HasStart() const { return hasStart_; }
  double Start() const { return start_; }
  bool HasLength() const { return hasDuration_; }
  double Duration() const { return duration_; }

  platform::RefCount refs_;

 private:
  AvBuffer buffer_;
  int32_t size_ = 0;
  int32_t length_ = 0;
  double start_ = 0.0;
  double duration_ = 0.0;
  bool hasStart_ = false;
  bool hasDuration_ = false;
  bool discontinuity_ = false;
};

// A compressed video packet for a VideoDecoder.
class VideoSampleObject final : public host::MediaSample, public SampleFlags, public SampleBase {
 public:
  platform::HRESULT QueryInterface(platform::REFIID iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  platform::HRESULT Allocate(int32_t size) override;
  platform::HRESULT GetPointer(uint8_t** pointer) override { return BaseGetPointer(pointer); }
  platform::HRESULT GetSize(int32_t* size) override { return BaseGetSize(size); }
  platform::HRESULT SetDiscontinuity(platform::VARIANT_BOOL d) override { return BaseSetDiscontinuity(d); }
  platform::HRESULT HasStartTime(platform::VARIANT_BOOL* has) override { return BaseHasStartTime(has); }
  platform::HRESULT GetStartTime(double* ms) override { return BaseGetStartTime(ms); }
  platform::HRESULT SetStartTime(double ms) override { return BaseSetStartTime(ms); }
  platform::HRESULT HasDuration(platform::VARIANT_BOOL* has) override { return BaseHasDuration(has); }
  platform::HRESULT GetDuration(double* ms) override { return BaseGetDuration(ms); }
  platform::HRESULT SetDuration(double ms) override { return BaseSetDuration(ms); }

  platform::HRESULT GetDiscontinuity(platform::VARIANT_BOOL* d) override { return BaseGetDiscontinuity(d); }
};

// An audio sample: compressed bytes going to the AudioDecoder or PCM
// coming out of it. Size is what was allocated, length the bytes of data.
// Its data starts with a format record, which PcmSampleInfo reads.
class AudioSampleObject final : public host::AudioSample,
                                public host::MediaSample,
                                public host::PcmSampleInfo,
                                public SampleFlags,
                                public SampleBase {
 public:
  platform::HRESULT QueryInterface(platform::REFIID iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  platform::HRESULT Allocate(int32_t size) override;
  platform::HRESULT GetPointer(uint8_t** pointer) override { return BaseGetPointer(pointer); }
  platform::HRESULT GetSize(int32_t* size) override { return BaseGetSize(size); }
  platform::HRESULT GetLength(int32_t* length) override { return BaseGetLength(length); }
  platform::HRESULT SetLength(int32_t length) override { return BaseSetLength(length); }
  platform::HRESULT SetDiscontinuity(platform::VARIANT_BOOL d) override { return BaseSetDiscontinuity(d); }
  platform::HRESULT HasStartTime(platform::VARIANT_BOOL* has) override { return BaseHasStartTime(has); }
  platform::HRESULT GetStartTime(double* ms) override { return BaseGetStartTime(ms); }
  platform::HRESULT SetStartTime(double ms) override { return BaseSetStartTime(ms); }
  platform::HRESULT HasDuration(platform::VARIANT_BOOL* has) override { return BaseHasDuration(has); }
  platform::HRESULT GetDuration(double* ms) override { return BaseGetDuration(ms); }
  platform::HRESULT SetDuration(double ms) override { return BaseSetDuration(ms); }

  platform::HRESULT GetDiscontinuity(platform::VARIANT_BOOL* d) override { return BaseGetDiscontinuity(d); }

  platform::HRESULT GetWaveFormat(platform::WAVEFORMATEX* format) override;
  platform::HRESULT GetFormatRecord(const uint8_t** record, int32_t* bytes) override;
  platform::HRESULT GetData(const uint8_t** data, int32_t* bytes) override;

 private:
  // The bytes of the format record at the start of the data, or 0 when the
  // data holds no whole record.
  int32_t RecordBytes() const;
};

// Class creators for the registry (no aggregation).
platform::HRESULT CreateVideoSample(platform::IUnknown* outer, platform::REFIID iid, void** object);
platform::HRESULT CreateAudioSample(platform::IUnknown* outer, platform::REFIID iid, void** object);

}  // namespace hostmedia
