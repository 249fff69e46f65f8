// What the objects the component hands out tell a host about themselves.
// A host asks for these interfaces with QueryInterface on what it was
// given: the format objects of videoFormat and audioFormat, the frames of
// ReadVideo and the PCM buffers of ReadAudio / ReadAudioSamples. They are
// answered by the host media library's objects (NorvHostMedia); other
// implementations of the host controls may answer E_NOINTERFACE.
//
// Every getter returns E_POINTER for a null out pointer. Times are double
// milliseconds.
#pragma once

#include <cstdint>

#include "guid.h"
#include "media_records.h"
#include "types.h"
#include "unknown.h"

namespace host {

using platform::HRESULT;
using platform::IUnknown;

inline constexpr platform::GUID IID_VideoFormatInfo = {
    0x4E7C1A90, 0x2B63, 0x4F15, {0x8C, 0x2E, 0x51, 0xD9, 0x07, 0xA4, 0x36, 0xB2}};
inline constexpr platform::GUID IID_AudioFormatInfo = {
    0xB13F6E24, 0x8A5D, 0x4B97, {0x9E, 0x40, 0x2C, 0x71, 0xF8, 0x0D, 0x95, 0x6A}};
inline constexpr platform::GUID IID_FrameInfo = {
    0x6C1A9E52, 0x3B7D, 0x4E0F, {0x9A, 0x41, 0x2D, 0x5C, 0x88, 0x17, 0xE3, 0x06}};
inline constexpr platform::GUID IID_FrameAccess = {
    0x9D4B2F71, 0x5E08, 0x4C3A, {0xB6, 0x1D, 0x73, 0x0A, 0xE2, 0x59, 0x4C, 0x8B}};
inline constexpr platform::GUID IID_PcmSampleInfo = {
    0x5B0E7D3C, 0x91A4, 0x4F62, {0x8E, 0x17, 0x3A, 0xC5, 0x6D, 0x02, 0xB9, 0x48}};

// The object videoFormat hands out: a snapshot of the video's description
// taken when it was asked for.
struct VideoFormatInfo : IUnknown {
  // The FourCC of the compressed video, first character in the low byte;
  // 0 for uncompressed RGB.
  virtual HRESULT GetFourCC(uint32_t* fourCC) = 0;
  virtual HRESULT GetWidth(int32_t* width) = 0;
  // As the file gives it: negative for a top-down RGB picture.
  virtual HRESULT GetHeight(int32_t* height) = 0;
  // The aspect ratio x:y the file gives (Theora: its display aspect,
  // reduced); 0:0 when it gives none, as OGM video headers do.
  virtual HRESULT GetAspectX(int32_t* x) = 0;
  virtual HRESULT GetAspectY(int32_t* y) = 0;
  // Frames per second.
  virtual HRESULT GetFrameRate(double* fps) = 0;
  virtual HRESULT GetBitRate(int32_t* bitsPerSecond) = 0;
  // The colour format of the frames ReadVideo hands out (colour_formats.h).
  virtual HRESULT GetColorFormat(int32_t* code) = 0;
  // Host codec id; 0 for none.
  virtual HRESULT GetCodec(int32_t* codec) = 0;
  // Codec set-up bytes (for Theora its three headers, each behind a
  // two-byte big-endian length). Copies at most `capacity` bytes to
  // `buffer` (which may be null when capacity is 0) and sets *size to the
  // full count.
  virtual HRESULT GetHeaders(uint8_t* buffer, int32_t capacity, int32_t* size) = 0;
  // Bits per pixel of the stored picture as the file gives it; 0 for Theora.
  virtual HRESULT GetBitCount(int32_t* bits) = 0;
};

// The object audioFormat hands out: the selected audio track as it is
// stored (its compressed format tag, rate, channels).
struct AudioFormatInfo : IUnknown {
  virtual HRESULT GetFormatTag(uint32_t* tag) = 0;
  virtual HRESULT GetSampleRate(uint32_t* rate) = 0;
  virtual HRESULT GetBitRate(int32_t* bitsPerSecond) = 0;
  virtual HRESULT GetChannels(int16_t* channels) = 0;
  virtual HRESULT GetBitsPerSample(int32_t* bits) = 0;
  virtual HRESULT GetModeA(int32_t* mode) = 0;
  virtual HRESULT GetModeB(int32_t* mode) = 0;
  // The same as a wave format record: wFormatTag, nChannels,
  // nSamplesPerSec, wBitsPerSample as above, nAvgBytesPerSec the bit rate
  // / 8, nBlockAlign nChannels × wBitsPerSample / 8 (0 when either is 0),
  // cbSize 0.
  virtual HRESULT GetWaveFormat(platform::WAVEFORMATEX* format) = 0;
};

// What a frame from ReadVideo tells about its picture.
struct FrameInfo : IUnknown {
  virtual HRESULT GetWidth(int32_t* width) = 0;
  // Always positive: the number of rows.
  virtual HRESULT GetHeight(int32_t* height) = 0;
  // colour_formats.h.
  virtual HRESULT GetColorFormat(int32_t* code) = 0;
  virtual HRESULT GetPlaneCount(int32_t* planes) = 0;
  // Whether row 0 of plane 0 is the top of the picture.
  virtual HRESULT IsTopDown(platform::VARIANT_BOOL* topDown) = 0;
  virtual HRESULT GetStartTime(double* ms) = 0;
  virtual HRESULT GetDuration(double* ms) = 0;
};

// Reading a frame's planes. A decoded frame may share its picture with the
// decoder, which still predicts later pictures from it: reading through
// GetReadPlane costs nothing, while asking for a writable pointer
// (VideoFrame::GetPlanePointer, GetPointer) first gives the frame a
// picture of its own when the decoder still holds this one.
struct FrameAccess : IUnknown {
  // The plane's first row (row 0 as IsTopDown tells), its pitch (bytes
  // from one row to the next) and its rows; E_INVALIDARG for a plane the
  // colour format does not have, E_FAIL when the frame holds no picture
  // (the blank frame that closes a gap at the end of the video).
  virtual HRESULT GetReadPlane(int32_t plane, const uint8_t** pointer, int32_t* pitch, int32_t* rows) = 0;
  // VARIANT_TRUE while the planes are the decoder's own picture.
  virtual HRESULT IsShared(platform::VARIANT_BOOL* shared) = 0;
  // Whether the frame follows a jump (the first one after a seek).
  virtual HRESULT IsDiscontinuity(platform::VARIANT_BOOL* discontinuity) = 0;
  virtual HRESULT GetAspect(int32_t* x, int32_t* y) = 0;
  virtual HRESULT GetMode(int32_t* mode) = 0;
};

// A PCM buffer from ReadAudio or ReadAudioSamples: a format record, then
// the samples, interleaved.
struct PcmSampleInfo : IUnknown {
  // The fixed part of the format record; E_FAIL when the buffer holds no
  // whole record.
  virtual HRESULT GetWaveFormat(platform::WAVEFORMATEX* format) = 0;
  // The whole record (18 + cbSize bytes: 40 for WAVE_FORMAT_EXTENSIBLE);
  // E_FAIL as above.
  virtual HRESULT GetFormatRecord(const uint8_t** record, int32_t* bytes) = 0;
  // The samples after the record; E_FAIL as above. A buffer may hold no
  // samples (bytes 0).
  virtual HRESULT GetData(const uint8_t** data, int32_t* bytes) = 0;
  // 0 when never set.
  virtual HRESULT GetStartTime(double* ms) = 0;
  virtual HRESULT GetDuration(double* ms) = 0;
};

}  // namespace host
