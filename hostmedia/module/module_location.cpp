#include "hostmedia/module/module_location.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "hostmedia/common/module_classes.h"

namespace hostmedia {

namespace {

namespace fs = std::filesystem;

// Something of this code's own whose address tells which loaded object holds it.
const char kMarker = 0;

// The program or library this code was linked into, as an absolute path
// without links (the kernel's name of the program is one already).
fs::path HolderFile() {
  Dl_info info{};
  link_map* map = nullptr;
  std::error_code ec;
  if (dladdr1(&kMarker, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0 && map != nullptr &&
      map->l_name != nullptr && map->l_name[0] != 0) {
    fs::path library = fs::weakly_canonical(map->l_name, ec);
    return ec ? fs::path(map->l_name) : library;
  }
  // The main program's link map has no name.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe;
}

bool IsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

ModuleSearch FindHostMediaModule() {
  return FindModule(kModuleFileName, "NORV_HOSTMEDIA_MODULE");
}

ModuleSearch FindModule(const char* fileName, const char* environment) {
  ModuleSearch search;
  auto consider = [&search](const fs::path& candidate) {
    search.looked.push_back(candidate.string());
    if (search.path.empty() && IsFile(candidate)) search.path = candidate.string();
  };
  if (const char* chosen = std::getenv(environment); chosen != nullptr && chosen[0] != 0) {
    consider(chosen);
    return search;
  }
  const fs::path holder = HolderFile();
  if (!holder.empty()) {
    consider((holder.parent_path() / NORV_HOSTMEDIA_MODULE_RELDIR / fileName).lexically_normal());
  }
  return search;
}

std::string NotInstalledMessage(const ModuleSearch& search) { return NotInstalledMessage(search, kModuleFileName); }

std::string NotInstalledMessage(const ModuleSearch& search, const char* fileName) {
  std::string text = std::string(fileName) + " is not installed";
  for (size_t i = 0; i < search.looked.size(); ++i) text += (i == 0 ? ": no " : ", no ") + search.looked[i];
  return text;
}

}  // namespace hostmedia
