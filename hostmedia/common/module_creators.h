// Creators of the host media module's own classes (module_classes.h,
// picture_converter.h), for its class object table and for programs that
// link the implementation directly.
#pragma once

#include "norvogmfile3/types.h"
#include "norvogmfile3/unknown.h"

namespace hostmedia {

// CLSID_PictureConverter.
platform::HRESULT CreatePictureConverter(platform::IUnknown* outer, platform::REFIID iid, void** object);
// CLSID_LavcDecompressor: a DecompressorSource opening OpenLavcDecompressor.
platform::HRESULT CreateDecompressorSource(platform::IUnknown* outer, platform::REFIID iid, void** object);

}  // namespace hostmedia
