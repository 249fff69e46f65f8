// The host text overlay: keeps the subtitle last set by a "SetText"
// command and draws it onto the frames it is given.
#pragma once

#include <string>

#include "norvogmfile3/types.h"
#include "norvogmfile3/unknown.h"

namespace hostmedia {

// Creator for platform::RegisterClassCreator (host::CLSID_TextOverlay).
platform::HRESULT CreateTextOverlay(platform::IUnknown* outer, platform::REFIID iid,
                                    void** object);

// The same with the font taken from fontFile (no font when it cannot be
// loaded: the overlay then draws nothing).
platform::HRESULT CreateTextOverlayWithFont(const std::string& fontFile, platform::REFIID iid,
                                            void** object);

}  // namespace hostmedia
