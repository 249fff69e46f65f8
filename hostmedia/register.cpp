#include "hostmedia/register.h"

#include <mutex>

namespace hostmedia {

void RegisterHostMedia() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterVideoClasses();
    RegisterAudioAndTextClasses();
  });
}

}  // namespace hostmedia
