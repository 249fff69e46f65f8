// What the component's scan learnt about the open file's tracks beyond what
// INorvVideoFileTemplate's properties tell: byte counts, the video header's
// bit count and buffer size, whether an audio track is native Vorbis, the
// text tracks' durations, and each track's comments. A host asks the
// component object for ITrackCatalogue with QueryInterface.
// docs/host-guide.md tells the units, the answers before a file is open
// and the errors.
#pragma once

#include <cstdint>

#include "guid.h"
#include "types.h"
#include "unknown.h"

namespace component {

using platform::HRESULT;
using platform::IUnknown;
using platform::VARIANT_BOOL;

inline constexpr platform::GUID IID_ITrackCatalogue = {
    0x95921A49, 0xB25C, 0x42BE, {0xAB, 0x06, 0x0E, 0x2F, 0x0B, 0x4E, 0x19, 0xE7}};

// The kinds of track GetCommentCount and GetComment take; tracks are
// numbered from 0 within their kind, the video is track 0.
inline constexpr int32_t kTrackKindVideo = 0;
inline constexpr int32_t kTrackKindAudio = 1;
inline constexpr int32_t kTrackKindText = 2;

// Every getter takes the component's lock and returns E_POINTER for a null
// out pointer and E_INVALIDARG for a track the open file does not have
// (with no file open it has none). The values come from the open's scan;
// only the comments are read from the file, on the first ask, and kept
// until it is closed.
struct ITrackCatalogue : IUnknown {
  // Bytes of the video stream's packets, its headers included; 0 without
  // video.
  virtual HRESULT GetVideoBytes(uint64_t* bytes) = 0;
  // Bits per pixel the video's stream header gives; 0 for Theora and
  // without video.
  virtual HRESULT GetVideoBitCount(int32_t* bits) = 0;
  // The buffer size in bytes the OGM video stream header gives; 0 for
  // Theora and without video.
  virtual HRESULT GetVideoBufferSize(int64_t* bytes) = 0;
  // Bytes of an audio track's packets, its headers included.
  virtual HRESULT GetAudioBytes(int32_t track, uint64_t* bytes) = 0;
  // VARIANT_TRUE for a Vorbis stream (one that starts with its own Vorbis
  // headers, as in Ogg Vorbis files and beside OGM video), VARIANT_FALSE
  // for an audio stream behind an OGM stream header.
  virtual HRESULT GetAudioIsVorbis(int32_t track, VARIANT_BOOL* vorbis) = 0;
  // Milliseconds from the file's start to the time of the text track's
  // last timed page.
  virtual HRESULT GetTextDuration(int32_t track, double* ms) = 0;
  // The fields of the track's comment header (the Vorbis-comment packet
  // that follows the stream's first header); 0 when the stream's second
  // packet is none. E_INVALIDARG also for an unknown kind; E_FAIL when the
  // file could not be read; E_OUTOFMEMORY.
  virtual HRESULT GetCommentCount(int32_t kind, int32_t track, int32_t* count) = 0;
  // Field `index` as the header holds it, "NAME=value", its bytes as
  // stored (UTF-8 by the format's rule, not checked) and not terminated:
  // copies at most `capacity` bytes to `buffer` (which may be null when
  // capacity is 0: E_POINTER otherwise) and sets *size to the field's full
  // length. E_INVALIDARG also for an index outside the count or a negative
  // capacity; E_FAIL and E_OUTOFMEMORY as above.
  virtual HRESULT GetComment(int32_t kind, int32_t track, int32_t index, uint8_t* buffer, int32_t capacity,
                             int32_t* size) = 0;
  // The streams of the open file that are not read (a codec the reader
  // does not know, a second video stream, a stream whose header cannot be
  // read), in the order of their first pages; 0 without an open file.
  virtual HRESULT GetSkippedCount(int32_t* count) = 0;
  // Skipped stream `index`: its serial number, and as text what it carries
  // and why it is not read ("Dirac video is not supported"), copied to
  // `buffer` as GetComment copies a field. E_INVALIDARG for an index
  // outside the count or a negative capacity.
  virtual HRESULT GetSkipped(int32_t index, int32_t* serial, uint8_t* buffer, int32_t capacity,
                             int32_t* size) = 0;
};

}  // namespace component
