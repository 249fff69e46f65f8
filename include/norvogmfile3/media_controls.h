// The host's media controls: the objects the component creates once and
// keeps for its life. Operations are listed in interface order.
#pragma once

#include <cstdint>

#include "host_ids.h"
#include "bstr.h"
#include "types.h"
#include "unknown.h"
#include "variant.h"

namespace host {

using platform::HRESULT;
using platform::IUnknown;

struct MediaSample;
struct VideoFormat;

// Only handed to the host; it has no operations of its own.
struct FrameTransformFilter : IUnknown {};

// VideoDecoder::GetState: the decoder is started, and is stopped before it
// is set up again.
inline constexpr int32_t kDecoderStarted = 2;

// AudioDecoder::Restart: the mode the component restarts its audio decoder
// with, for a new track and after a seek.
inline constexpr int32_t kAudioRestartMode = 20;

struct VideoDecoder : IUnknown {
  // kDecoderStarted means started: the decoder is stopped before it is set
  // up again.
  virtual HRESULT GetState(int32_t* state) = 0;
  // The colour-format code of the frames it makes.
  virtual HRESULT GetOutputFormat(int32_t* colorFormat) = 0;
  virtual HRESULT Start() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Decode(int32_t flags, MediaSample* sample) = 0;
  // The next decoded frame, or none (*frame null).
  virtual HRESULT GetFrame(IUnknown** frame) = 0;
  virtual HRESULT OpenWithFormat(VideoFormat* format) = 0;
  // An object answering FrameTransformFilter.
  virtual HRESULT GetTransformFilter(IUnknown** filter) = 0;
  // After the last packet: one frame the decoder still holds back (for
  // reordering or a decoding delay), or none when it holds no more.
  virtual HRESULT Drain(IUnknown** frame) = 0;
};

struct VideoFormat : IUnknown {
  // The host-side description, or none.
  virtual HRESULT GetFormatObject(IUnknown** object) = 0;
  virtual HRESULT SetFourCC(uint32_t fourCC) = 0;
  virtual HRESULT SetBitRate(int32_t bitsPerSecond) = 0;
  virtual HRESULT GetFrameRate(double* fps) = 0;
  virtual HRESULT SetFrameRate(double fps) = 0;
  virtual HRESULT SetWidth(int32_t width) = 0;
  virtual HRESULT SetHeight(int32_t height) = 0;
  virtual HRESULT SetColorFormat(int32_t code) = 0;
  virtual HRESULT SetAspectX(int32_t x) = 0;
  virtual HRESULT SetAspectY(int32_t y) = 0;
  // Host codec id; 0 for none.
  virtual HRESULT SetCodec(int32_t codec) = 0;
};

// Optional, beside VideoFormat: a format control that answers it is told
// the stored picture's bits per pixel when a file opens (0 for Theora).
// The component leaves a control that does not answer it as it is.
struct VideoFormatBitCount : IUnknown {
  virtual HRESULT SetBitCount(int32_t bits) = 0;
};

struct AudioDecoder : IUnknown {
  virtual HRESULT Restart(int32_t mode) = 0;
  // A compressed AudioSample in (format block, then bytes); a decoded one
  // (PCM format record, then samples) or none out.
  virtual HRESULT GetOutput(IUnknown* input, IUnknown** output) = 0;
  virtual HRESULT SetOutputFormat(uint32_t sampleRate, int32_t channels, int32_t bitsPerSample,
                                  int32_t flags) = 0;
  // After the last piece: the audio the decoder still holds (a parser's
  // last frame, a decoder's or resampler's delay) as a decoded sample, or
  // none. The stream then starts afresh with the next piece.
  virtual HRESULT Drain(IUnknown** output) = 0;
};

struct AudioFormat : IUnknown {
  virtual HRESULT GetFormatObject(IUnknown** object) = 0;
  virtual HRESULT SetFormatTag(uint32_t tag) = 0;
  virtual HRESULT SetSampleRate(uint32_t rate) = 0;
  virtual HRESULT SetBitRate(int32_t bitsPerSecond) = 0;
  virtual HRESULT SetChannels(int16_t channels) = 0;
  virtual HRESULT SetBitsPerSample(int32_t bits) = 0;
  virtual HRESULT SetModeA(int32_t mode) = 0;
  virtual HRESULT SetModeB(int32_t mode) = 0;
};

struct TextOverlay : IUnknown {
  // Draws the current text onto a frame (passed as its IUnknown).
  virtual HRESULT Render(IUnknown* frame) = 0;
  // "SetText" with the subtitle command text as a BSTR.
  virtual HRESULT SetParam(platform::BSTR name, platform::VARIANT value) = 0;
};

}  // namespace host
