// The host audio decoder: compressed pieces (a format record, then bytes)
// in, 16-bit interleaved PCM behind a PCM format record out.
#pragma once

#include "norvogmfile3/types.h"
#include "norvogmfile3/unknown.h"

namespace hostmedia {

// Creator for platform::RegisterClassCreator (host::CLSID_AudioDecoder).
platform::HRESULT CreateAudioDecoder(platform::IUnknown* outer, platform::REFIID iid,
                                     void** object);

}  // namespace hostmedia
