// Our VideoFormat, TheoraVideoFormat and AudioFormat: they keep every value
// set on them and hand a snapshot of it out through GetFormatObject, as an
// object answering VideoFormatInfo or AudioFormatInfo (norvogmfile3/media_info.h).
#pragma once

#include <cstdint>
#include <vector>

#include "norvogmfile3/media_info.h"
#include "norvogmfile3/media_controls.h"
#include "norvogmfile3/media_samples.h"
#include "norvogmfile3/unknown.h"

namespace hostmedia {

struct VideoFormatValues {
  uint32_t fourCC = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t aspectX = 0;
  int32_t aspectY = 0;
  double frameRate = 0.0;
  int32_t bitRate = 0;
  int32_t colorFormat = 0;
  int32_t codec = 0;
  int32_t bitCount = 0;
  std::vector<uint8_t> headers;
};

struct AudioFormatValues {
  uint32_t formatTag = 0;
  uint32_t sampleRate = 0;
  int32_t bitRate = 0;
  int16_t channels = 0;
  int32_t bitsPerSample = 0;
  int32_t modeA = 0;
  int32_t modeB = 0;
};

// The VideoFormat, and with `theora` the TheoraVideoFormat as well (which
// answers both interfaces and carries the Theora headers).
class VideoFormatObject final : public host::VideoFormat,
                                public host::TheoraVideoFormat,
                                public host::VideoFormatBitCount {
 public:
  explicit VideoFormatObject(bool theora) : theora_(theora) {}

  platform::HRESULT QueryInterface(platform::REFIID iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  platform::HRESULT GetFormatObject(platform::IUnknown** object) override;
  platform::HRESULT SetFourCC(uint32_t fourCC) override;
  platform::HRESULT SetBitRate(int32_t bitsPerSecond) override;
  platform::HRESULT GetFrameRate(double* fps) override;
  platform::HRESULT SetFrameRate(double fps) override;
  platform::HRESULT SetWidth(int32_t width) override;
  platform::HRESULT SetHeight(int32_t height) override;
  platform::HRESULT SetColorFormat(int32_t code) override;
  platform::HRESULT SetAspectX(int32_t x) override;
  platform::HRESULT SetAspectY(int32_t y) override;
  platform::HRESULT SetCodec(int32_t codec) override;

  platform::HRESULT SetBitCount(int32_t bits) override;

  // Back to an empty description, headers included.
  platform::HRESULT Init() override;
  // Takes over every value of another format whose format object answers
  // VideoFormatInfo; E_NOINTERFACE when it does not.
  platform::HRESULT CopyFrom(host::VideoFormat* format) override;
  // A VT_UI1 array holding exactly three Theora headers (identification,
  // comment, setup: first bytes 0x80, 0x81, 0x82), each behind its two-byte
  // big-endian length; E_INVALIDARG for anything else, the old headers
  // then kept. Bytes after the third header are not kept.
  platform::HRESULT SetHeaders(platform::SAFEARRAY* headers) override;

  const VideoFormatValues& Values() const { return values_; }

 private:
  ~VideoFormatObject() = default;

  platform::RefCount refs_;
  const bool theora_;
  VideoFormatValues values_;
};

class AudioFormatObject final : public host::AudioFormat {
 public:
  platform::HRESULT QueryInterface(platform::REFIID iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  platform::HRESULT GetFormatObject(platform::IUnknown** object) override;
  platform::HRESULT SetFormatTag(uint32_t tag) override;
  platform::HRESULT SetSampleRate(uint32_t rate) override;
  platform::HRESULT SetBitRate(int32_t bitsPerSecond) override;
  platform::HRESULT SetChannels(int16_t channels) override;
  platform::HRESULT SetBitsPerSample(int32_t bits) override;
  platform::HRESULT SetModeA(int32_t mode) override;
  platform::HRESULT SetModeB(int32_t mode) override;

 private:
  ~AudioFormatObject() = default;

  platform::RefCount refs_;
  AudioFormatValues values_;
};

// Reads every value of a format object answering VideoFormatInfo.
platform::HRESULT ReadVideoFormat(platform::IUnknown* formatObject, VideoFormatValues* values);

platform::HRESULT CreateVideoFormat(platform::IUnknown* outer, platform::REFIID iid, void** object);
platform::HRESULT CreateTheoraVideoFormat(platform::IUnknown* outer, platform::REFIID iid, void** object);
platform::HRESULT CreateAudioFormat(platform::IUnknown* outer, platform::REFIID iid, void** object);

}  // namespace hostmedia
