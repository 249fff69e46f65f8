/*
 * Keeps a process-wide list of installed codecs and runs the instances opened from it. Opening
 * copies the codec's opener out of the list under a lock, calls it with the lock released, and
 * wraps the resulting codec in a heap handle that the caller must close. Messages go straight to
 * that codec, and exceptions it throws become error codes. An open handle owns its codec, so
 * removing the list entry does not close it.
 */
#include "platform/video_compression.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct CodecInstance {
  std::unique_ptr<InstalledCodec> codec;
};

namespace {

struct Installed {
  uint32_t fccType;
  uint32_t fccHandler;
  std::u16string description;
  CodecOpener opener;
};

struct Registry {
  std::mutex lock;
  std::vector<Installed> codecs;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// capacity counts the terminator and must be at least 1; with 128, a longer text is cut to 127
// units.
void CopyName(WCHAR* out, size_t capacity, const std::u16string& s) {
  const size_t n = std::min(s.size(), capacity - 1);
  std::copy_n(s.begin(), n, out);
  out[n] = 0;
}

}  // namespace

bool ICInstall(uint32_t fccType, uint32_t fccHandler, const WCHAR* description, CodecOpener opener) {
  // ICOpen takes an empty opener to mean no match, so one may not enter the list.
  if (!opener) return false;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (const Installed& c : r.codecs) {
    if (c.fccType == fccType && c.fccHandler == fccHandler) return false;
  }
  r.codecs.push_back(Installed{fccType, fccHandler,
                               description != nullptr ? std::u16string(description) : std::u16string(),
                               std::move(opener)});
  return true;
}

bool ICRemove(uint32_t fccType, uint32_t fccHandler) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = std::find_if(r.codecs.begin(), r.codecs.end(), [&](const Installed& c) {
    return c.fccType == fccType && c.fccHandler == fccHandler;
  });
  if (it == r.codecs.end()) return false;
  r.codecs.erase(it);
  return true;
}

bool ICInfo(uint32_t fccType, uint32_t index, ICINFO* info) {
  if (info == nullptr) return false;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  uint32_t seen = 0;
  for (const Installed& c : r.codecs) {
    if (fccType != 0 && c.fccType != fccType) continue;
    // Only entries of the wanted type are counted: in a list of types A, B, A, index 1 for A finds
    // the third entry.
    if (seen++ != index) continue;
    *info = ICINFO{};
    info->dwSize = sizeof(ICINFO);
    info->fccType = c.fccType;
    info->fccHandler = c.fccHandler;
    CopyName(info->szDescription, 128, c.description);
    return true;
  }
  return false;
}

HIC ICOpen(uint32_t fccType, uint32_t fccHandler, uint32_t mode) {
  CodecOpener opener;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const Installed& c : r.codecs) {
      if (c.fccType == fccType && c.fccHandler == fccHandler) {
        opener = c.opener;
        break;
      }
    }
  }
  // The lock is already released here, so an opener that itself calls ICInstall or ICInfo does not
  // deadlock on the non-recursive mutex.
  if (!opener) return nullptr;
  std::unique_ptr<InstalledCodec> codec;
  try {
    codec = opener(mode);
  } catch (...) {
    return nullptr;
  }
  if (!codec) return nullptr;
  auto* instance = new CodecInstance{std::move(codec)};
  return instance;
}

intptr_t ICSendMessage(HIC codec, uint32_t message, intptr_t param1, intptr_t param2) {
  if (codec == nullptr || !codec->codec) return ICERR_BADFORMAT;
  try {
    return codec->codec->Message(message, param1, param2);
  } catch (...) {
    return ICERR_ERROR;
  }
}

intptr_t ICDecompress(HIC codec, uint32_t flags, BITMAPINFOHEADER* inputFormat, void* input,
                      BITMAPINFOHEADER* outputFormat, void* output) {
  // The record lives in this stack frame, so a codec may use it only until Message returns.
  ICDECOMPRESS d{flags, inputFormat, input, outputFormat, output, 0};
  return ICSendMessage(codec, ICM_DECOMPRESS, reinterpret_cast<intptr_t>(&d),
                       static_cast<intptr_t>(sizeof d));
}

intptr_t ICClose(HIC codec) {
  if (codec == nullptr) return ICERR_BADFORMAT;
  delete codec;
  return ICERR_OK;
}

}  // namespace platform
