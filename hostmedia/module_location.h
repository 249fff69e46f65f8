// Finding the host media module (module_classes.h), in this order:
//   1. NORV_HOSTMEDIA_MODULE, when it is set: that file and no other;
//   2. where it is installed beside the program holding this code:
//      <the program's folder>/<bin to module folder>/NorvHostMedia.so, the
//      relative folder fixed at build time (../lib/norvogmfile3 by default);
//   3. for a program that lies in the build tree, the module that build made.
// An installed program never looks into a build tree.
#pragma once

#include <string>
#include <vector>

#include "hostmedia/module_classes.h"

namespace hostmedia {

struct ModuleSearch {
  std::string path;                 // the module found; empty when none was
  std::vector<std::string> looked;  // every file looked for, in order
};

ModuleSearch FindHostMediaModule();

// Another of our loadable modules, installed in the same folder and
// looked for the same way: fileName there, environment the variable that
// names it instead, buildModule the file its build makes.
ModuleSearch FindModule(const char* fileName, const char* environment, const char* buildModule);

// "NorvHostMedia.so is not installed: no /a/NorvHostMedia.so, no /b/...".
std::string NotInstalledMessage(const ModuleSearch& search, const char* fileName = kModuleFileName);

}  // namespace hostmedia
