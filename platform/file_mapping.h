// Unnamed memory backed by the paging file, not by any file: a mapping
// object of a fixed size and views of it.
#pragma once

#include <cstdint>

#include "norvogmfile3/wide_string.h"

namespace platform {

struct KernelObject;
using HANDLE = KernelObject*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~uintptr_t{0});

inline constexpr uint32_t PAGE_READWRITE = 0x04;
inline constexpr uint32_t FILE_MAP_ALL_ACCESS = 0xF001F;

// Only unnamed mappings of the paging file (file INVALID_HANDLE_VALUE) are
// made; a size of 0 is refused, as no file gives the size. Null on failure.
HANDLE CreateFileMappingW(HANDLE file, const void* security, uint32_t protect, uint32_t sizeHigh,
                          uint32_t sizeLow, const WCHAR* name);
// A zero-filled view of the mapping, or null. bytes 0 maps the whole size.
void* MapViewOfFile(HANDLE mapping, uint32_t access, uint32_t offsetHigh, uint32_t offsetLow,
                    uint64_t bytes);
bool UnmapViewOfFile(const void* view);
bool CloseHandle(HANDLE handle);

// The machine's physical memory in bytes; 0 when it cannot be told.
uint64_t PhysicalMemoryBytes();

}  // namespace platform
