#include "delivery/video/theora_headers.h"

#include <cstring>
#include <vector>

namespace component {

int32_t TheoraHeadersArray(const container::COgm& ogm, platform::SAFEARRAY** out, size_t link) {
  const uint64_t total = ogm.TheoraHeaderBytes(link);
  if (out == nullptr) return static_cast<int32_t>(total);
  *out = nullptr;
  if (total + 6 > 0xFFFFFFFFu) return 0;
  const std::vector<uint8_t> block = ogm.TheoraHeaderBlock(link);
  platform::SAFEARRAY* array = platform::SafeArrayCreateVector(platform::VT_UI1, 0, static_cast<uint32_t>(block.size()));
  if (array == nullptr) return 0;
  void* data = nullptr;
  platform::SafeArrayAccessData(array, &data);
  std::memcpy(data, block.data(), block.size());
  platform::SafeArrayUnaccessData(array);
  *out = array;
  return static_cast<int32_t>(total);
}

}  // namespace component
