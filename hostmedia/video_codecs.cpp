#include "hostmedia/video_codecs.h"

namespace hostmedia {

bool DecodesHostCodec(int32_t hostCodecId) {
  switch (hostCodecId) {
    case 1: case 21: case 256: case 257: case 258: case 259: case 260: case 261: case 262:
    case 263: case 264: case 265: case 266: case 268: case 269: case 270: case 275: case 282:
    case 283: case 284: case 285: case 286: case 300: case 301: case 305: case 306:
      return true;
    default:
      return false;
  }
}

bool NeedsSetupBytes(int32_t hostCodecId) {
  return hostCodecId == 275 || hostCodecId == 305 || hostCodecId == 306;
}

}  // namespace hostmedia
