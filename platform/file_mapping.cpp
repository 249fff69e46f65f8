#include "platform/file_mapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace platform {

struct KernelObject {
  uint64_t size;
};

namespace {

// munmap needs a length but callers pass only an address, so the length of each live view is kept
// here.
struct Views {
  std::mutex lock;
  std::map<const void*, uint64_t> sizes;
};

Views& TheViews() {
  static Views views;
  return views;
}

}  // namespace

HANDLE CreateFileMappingW(HANDLE file, const void*, uint32_t protect, uint32_t sizeHigh,
                          uint32_t sizeLow, const WCHAR* name) {
  if (file != INVALID_HANDLE_VALUE || protect != PAGE_READWRITE || name != nullptr) return nullptr;
  // High 1 and low 0 give 4 GiB.
  const uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
  if (size == 0) return nullptr;
  return new KernelObject{size};
}

void* MapViewOfFile(HANDLE mapping, uint32_t, uint32_t offsetHigh, uint32_t offsetLow, uint64_t bytes) {
  if (mapping == nullptr || mapping == INVALID_HANDLE_VALUE) return nullptr;
  const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  // Views start at offset 0 and may be shorter than the mapping, not longer.
  if (offset != 0 || bytes > mapping->size) return nullptr;
  const uint64_t length = bytes == 0 ? mapping->size : bytes;
  void* view = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (view == MAP_FAILED) return nullptr;
  Views& v = TheViews();
  std::lock_guard<std::mutex> guard(v.lock);
  v.sizes[view] = length;
  return view;
}

bool UnmapViewOfFile(const void* view) {
  Views& v = TheViews();
  // The lock covers both the unmapping and the erase; otherwise another thread could be given the
  // same address in between and lose its new entry.
  std::lock_guard<std::mutex> guard(v.lock);
  auto it = v.sizes.find(view);
  if (it == v.sizes.end()) return false;
  munmap(const_cast<void*>(view), it->second);
  v.sizes.erase(it);
  return true;
}

bool CloseHandle(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  delete handle;
  return true;
}

uint64_t PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

}  // namespace platform
