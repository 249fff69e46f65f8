/*
 * Closes the reader's file on request or on destruction, whichever comes first.
 */
#include "container/format.h"

namespace container {

CFormat::~CFormat() { CFormat::Close(); }

void CFormat::Close() {
  if (file != nullptr) {
    std::fclose(file);
    file = nullptr;
  }
}

}  // namespace container
