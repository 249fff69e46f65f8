// ITrackCatalogue: the catalogue's values that the host interface's
// properties do not give, and the tracks' comment headers.
#include <algorithm>
#include <limits>
#include <new>

#include "component/ogm_file3.h"

namespace component {

using platform::E_INVALIDARG;
using platform::E_POINTER;
using platform::S_OK;

bool COGMFile3::CatalogueSerial(int32_t kind, int32_t track, int32_t* serial) const {
  if (status != kStatusOpen || !ogm || track < 0) return false;
  switch (kind) {
    case kTrackKindVideo:
      if (track != 0 || !videoPath.Active()) return false;
      *serial = ogm->VideoSerial();
      return true;
    case kTrackKindAudio:
      if (track >= audioPath.TrackCount()) return false;
      *serial = ogm->AudioSerial(static_cast<uint32_t>(track));
      return true;
    case kTrackKindText:
      if (track >= subtitlePath.TrackCount()) return false;
      *serial = ogm->TextSerial(static_cast<uint32_t>(track));
      return true;
    default:
      return false;
  }
}

// Both callers hold the mutex for as long as they use *fields. A std::bad_alloc from the lookup
// becomes E_OUTOFMEMORY, so it does not pass out through a method that reports by HRESULT.
HRESULT COGMFile3::CatalogueComments(int32_t kind, int32_t track, const CommentFields** fields) {
  int32_t serial = -1;
  if (!CatalogueSerial(kind, track, &serial)) return E_INVALIDARG;
  try {
    return ogm->CommentsOf(serial, fields) ? S_OK : platform::E_FAIL;
  } catch (const std::bad_alloc&) {
    return platform::E_OUTOFMEMORY;
  }
}

HRESULT COGMFile3::GetVideoBytes(uint64_t* bytes) {
  if (bytes == nullptr) return E_POINTER;
  MemberCall call(*this);
  int32_t serial = -1;
  *bytes = CatalogueSerial(kTrackKindVideo, 0, &serial) ? catalogue.VideoBytes() : 0;
  return S_OK;
}

HRESULT COGMFile3::GetVideoBitCount(int32_t* bits) {
  if (bits == nullptr) return E_POINTER;
  MemberCall call(*this);
  int32_t serial = -1;
  *bits = CatalogueSerial(kTrackKindVideo, 0, &serial) ? catalogue.VideoBitCount() : 0;
  return S_OK;
}

HRESULT COGMFile3::GetVideoBufferSize(int64_t* bytes) {
  if (bytes == nullptr) return E_POINTER;
  MemberCall call(*this);
  int32_t serial = -1;
  *bytes = CatalogueSerial(kTrackKindVideo, 0, &serial) ? catalogue.BufferSize() : 0;
  return S_OK;
}

HRESULT COGMFile3::GetAudioBytes(int32_t track, uint64_t* bytes) {
  if (bytes == nullptr) return E_POINTER;
  MemberCall call(*this);
  int32_t serial = -1;
  if (!CatalogueSerial(kTrackKindAudio, track, &serial)) return E_INVALIDARG;
  *bytes = catalogue.AudioBytes(static_cast<uint32_t>(track));
  return S_OK;
}

HRESULT COGMFile3::GetAudioIsVorbis(int32_t track, VARIANT_BOOL* vorbis) {
  if (vorbis == nullptr) return E_POINTER;
  MemberCall call(*this);
  int32_t serial = -1;
  if (!CatalogueSerial(kTrackKindAudio, track, &serial)) return E_INVALIDARG;
  *vorbis = catalogue.AudioIsVorbis(static_cast<uint32_t>(track)) ? platform::VARIANT_TRUE : platform::VARIANT_FALSE;
  return S_OK;
}

HRESULT COGMFile3::GetTextDuration(int32_t track, double* ms) {
  if (ms == nullptr) return E_POINTER;
  MemberCall call(*this);
  int32_t serial = -1;
  if (!CatalogueSerial(kTrackKindText, track, &serial)) return E_INVALIDARG;
  // Text times are held in milliseconds already.
  *ms = static_cast<double>(catalogue.TextDuration(static_cast<uint32_t>(track)));
  return S_OK;
}

HRESULT COGMFile3::GetCommentCount(int32_t kind, int32_t track, int32_t* count) {
  if (count == nullptr) return E_POINTER;
  MemberCall call(*this);
  const CommentFields* fields = nullptr;
  const HRESULT hr = CatalogueComments(kind, track, &fields);
  if (platform::FAILED(hr)) return hr;
  // A packet's field count is a 32-bit number read from the file.
  if (fields->size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return platform::E_FAIL;
  *count = static_cast<int32_t>(fields->size());
  return S_OK;
}

HRESULT COGMFile3::GetComment(int32_t kind, int32_t track, int32_t index, uint8_t* buffer, int32_t capacity,
                              int32_t* size) {
  if (size == nullptr || (buffer == nullptr && capacity > 0)) return E_POINTER;
  if (capacity < 0 || index < 0) return E_INVALIDARG;
  MemberCall call(*this);
  const CommentFields* fields = nullptr;
  const HRESULT hr = CatalogueComments(kind, track, &fields);
  if (platform::FAILED(hr)) return hr;
  if (static_cast<size_t>(index) >= fields->size()) return E_INVALIDARG;
  const std::string& field = (*fields)[static_cast<size_t>(index)];
  if (field.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return platform::E_FAIL;
  *size = static_cast<int32_t>(field.size());
  const size_t copied = std::min(field.size(), static_cast<size_t>(capacity));
  if (copied > 0) std::copy_n(reinterpret_cast<const uint8_t*>(field.data()), copied, buffer);
  return S_OK;
}

HRESULT COGMFile3::GetSkippedCount(int32_t* count) {
  if (count == nullptr) return E_POINTER;
  MemberCall call(*this);
  *count = 0;
  if (status != kStatusOpen || !ogm) return S_OK;
  *count = static_cast<int32_t>(ogm->SkippedStreams().size());
  return S_OK;
}

HRESULT COGMFile3::GetSkipped(int32_t index, int32_t* serial, uint8_t* buffer, int32_t capacity, int32_t* size) {
  if (serial == nullptr || size == nullptr || (buffer == nullptr && capacity > 0)) return E_POINTER;
  if (capacity < 0 || index < 0) return E_INVALIDARG;
  MemberCall call(*this);
  if (status != kStatusOpen || !ogm) return E_INVALIDARG;
  const auto& skipped = ogm->SkippedStreams();
  if (static_cast<size_t>(index) >= skipped.size()) return E_INVALIDARG;
  try {
    const container::SkippedStream& s = skipped[static_cast<size_t>(index)];
    const std::string text = s.Text();
    *serial = s.serial;
    *size = static_cast<int32_t>(text.size());
    const size_t copied = std::min(text.size(), static_cast<size_t>(capacity));
    if (copied > 0) std::copy_n(reinterpret_cast<const uint8_t*>(text.data()), copied, buffer);
  } catch (const std::bad_alloc&) {
    return platform::E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace component
