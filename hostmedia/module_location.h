// Finding the host media module (module_classes.h), in this order:
//   1. NORV_HOSTMEDIA_MODULE, when it is set: that file and no other;
//   2. beside the library holding this code (libnorv_hostmedia.so):
//      <its folder>/<library to module folder>/NorvHostMedia.so, the
//      relative folder fixed at build time (norvogmfile3 by default).
// The build tree is laid out as an install is, so a program in the build
// tree finds the module that build made, and an installed one never looks
// into a build tree.
#pragma once

// The declarations are those of the public header norvogmfile3/hostmedia.h.
#include "norvogmfile3/hostmedia.h"
