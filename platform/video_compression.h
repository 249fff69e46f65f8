// The installable video decompressors: a registry of codecs in installation
// order, found by type and index, opened in a mode and driven by messages,
// as the platform's video compression manager does it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "norvogmfile3/media_records.h"
#include "norvogmfile3/wide_string.h"

namespace platform {

inline constexpr uint32_t ICTYPE_VIDEO = MakeFourCC('v', 'i', 'd', 'c');
inline constexpr uint32_t ICMODE_COMPRESS = 1;
inline constexpr uint32_t ICMODE_DECOMPRESS = 2;

inline constexpr uint32_t ICM_DECOMPRESS_GET_FORMAT = 0x400A;
inline constexpr uint32_t ICM_DECOMPRESS_QUERY = 0x400B;
inline constexpr uint32_t ICM_DECOMPRESS_BEGIN = 0x400C;
inline constexpr uint32_t ICM_DECOMPRESS = 0x400D;
inline constexpr uint32_t ICM_DECOMPRESS_END = 0x400E;

inline constexpr uint32_t ICDECOMPRESS_NOTKEYFRAME = 0x08000000;

inline constexpr intptr_t ICERR_OK = 0;
inline constexpr intptr_t ICERR_UNSUPPORTED = -1;
inline constexpr intptr_t ICERR_BADFORMAT = -2;
inline constexpr intptr_t ICERR_ERROR = -100;

struct ICINFO {
  uint32_t dwSize;
  uint32_t fccType;
  uint32_t fccHandler;
  uint32_t dwFlags;
  uint32_t dwVersion;
  uint32_t dwVersionICM;
  WCHAR szName[16];
  WCHAR szDescription[128];
  WCHAR szDriver[128];
};

// What ICM_DECOMPRESS carries in its first parameter.
struct ICDECOMPRESS {
  uint32_t dwFlags;
  BITMAPINFOHEADER* lpbiInput;
  void* lpInput;
  BITMAPINFOHEADER* lpbiOutput;
  void* lpOutput;
  uint32_t ckid;
};

// One open instance of an installed codec. Message answers the codec
// messages above: for ICM_DECOMPRESS_QUERY, GET_FORMAT and BEGIN the first
// parameter is the input BITMAPINFOHEADER* and the second the output one
// (or 0); for ICM_DECOMPRESS the first is an ICDECOMPRESS* and the second
// its size.
class InstalledCodec {
 public:
  virtual ~InstalledCodec() = default;
  virtual intptr_t Message(uint32_t message, intptr_t param1, intptr_t param2) = 0;
};

// Makes an instance for a mode; none when the codec cannot open in it.
using CodecOpener = std::function<std::unique_ptr<InstalledCodec>(uint32_t mode)>;

// Installs a codec after those installed before; false when one with the
// same type and handler is installed already.
bool ICInstall(uint32_t fccType, uint32_t fccHandler, const WCHAR* description, CodecOpener opener);
bool ICRemove(uint32_t fccType, uint32_t fccHandler);

struct CodecInstance;
using HIC = CodecInstance*;

// The index-th installed codec of a type (0 for every type); false past the end.
bool ICInfo(uint32_t fccType, uint32_t index, ICINFO* info);
HIC ICOpen(uint32_t fccType, uint32_t fccHandler, uint32_t mode);
intptr_t ICSendMessage(HIC codec, uint32_t message, intptr_t param1, intptr_t param2);
// ICM_DECOMPRESS with the given flags; a fault inside the codec gives ICERR_ERROR.
intptr_t ICDecompress(HIC codec, uint32_t flags, BITMAPINFOHEADER* inputFormat, void* input,
                      BITMAPINFOHEADER* outputFormat, void* output);
intptr_t ICClose(HIC codec);

}  // namespace platform
