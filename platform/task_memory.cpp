#include "norvogmfile3/task_memory.h"

#include <cstdlib>

namespace platform {

void* CoTaskMemAlloc(size_t size) { return std::malloc(size > 0 ? size : 1); }
void CoTaskMemFree(void* block) { std::free(block); }

}  // namespace platform
