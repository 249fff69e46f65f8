// Finding the host media module (module_classes.h), in this order:
//   1. NORV_HOSTMEDIA_MODULE, when it is set: that file and no other;
//   2. beside the library holding this code (libnorv_hostmedia.so):
//      <its folder>/<library to module folder>/NorvHostMedia.so, the
//      relative folder fixed at build time (norvogmfile3 by default).
// The build tree is laid out as an install is, so a program in the build
// tree finds the module that build made, and an installed one never looks
// into a build tree.
#pragma once

// The declarations a host sees are those of the public header
// norvogmfile3/hostmedia.h; ogmread's own modules are found the same way.
#include "norvogmfile3/hostmedia.h"

#include "hostmedia/common/module_classes.h"

namespace hostmedia {

// Another of our loadable modules, installed in the same folder as the host
// media module and looked for the same way: fileName there, or the file
// the environment variable of that name gives.
ModuleSearch FindModule(const char* fileName, const char* environment);

// NotInstalledMessage for another module's file name.
std::string NotInstalledMessage(const ModuleSearch& search, const char* fileName);

}  // namespace hostmedia
