// The host media library (libnorv_hostmedia): our implementation of the
// host's media controls, which a host registers in its process before it
// creates the component. The component creates its decoders, format
// objects and text overlay through the class registry when it is
// constructed; without them it fails with NORV_E_CONTROL_NOT_INSTALLED.
//
// What RegisterHostMedia registers is light: the controls answer what needs
// no decoding themselves and take their engines from the host media module
// NorvHostMedia.so (FFmpeg, libvorbis, FreeType, fontconfig), which the
// class registry loads the first time a control decodes or draws, or a
// frame or sample object is made. The module is looked for once, by the
// first call:
//   1. NORV_HOSTMEDIA_MODULE, when it is set: that file and no other;
//   2. beside libnorv_hostmedia.so: <its folder>/norvogmfile3/NorvHostMedia.so.
// When it is not found nothing is registered.
#pragma once

#include <string>
#include <vector>

namespace hostmedia {

struct ModuleSearch {
  std::string path;                 // the module found; empty when none was
  std::vector<std::string> looked;  // every file looked for, in order
};

// Registers the classes in the platform's class registry. Safe to call
// more than once, from any thread.
void RegisterHostMedia();

// Where RegisterHostMedia found the module, or where it looked in vain
// (calls RegisterHostMedia first).
const ModuleSearch& HostMediaModule();

// Loads the module now unless it is loaded, for a host that wants to know
// before it decodes whether it can: false with why it cannot (what is not
// installed, or the loader's message) in *why.
bool LoadHostMedia(std::string* why);

// Looks for the module as RegisterHostMedia does, without registering.
ModuleSearch FindHostMediaModule();

// "NorvHostMedia.so is not installed: no /a/NorvHostMedia.so, no /b/...".
std::string NotInstalledMessage(const ModuleSearch& search);

}  // namespace hostmedia
