// IPictureCache: the host's budget for the video path's cache of decoded
// pictures, and what the cache holds.
#include "component/ogm_file3.h"

namespace component {

HRESULT COGMFile3::SetPictureCacheBytes(int64_t bytes) {
  MemberCall call(*this);
  if (bytes < kPictureCacheDefault) return platform::E_INVALIDARG;
  videoPath.Scrub().SetHostBudget(bytes);
  return platform::S_OK;
}

HRESULT COGMFile3::GetPictureCacheBytes(int64_t* bytes) {
  MemberCall call(*this);
  if (bytes == nullptr) return platform::E_POINTER;
  *bytes = videoPath.Scrub().Cache().Budget();
  return platform::S_OK;
}

HRESULT COGMFile3::GetPictureCacheUse(int64_t* bytes, int32_t* pictures) {
  MemberCall call(*this);
  if (bytes == nullptr || pictures == nullptr) return platform::E_POINTER;
  *bytes = videoPath.Scrub().Cache().Bytes();
  *pictures = videoPath.Scrub().Cache().Count();
  return platform::S_OK;
}

}  // namespace component
