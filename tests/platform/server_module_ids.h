// The classes of the test server module (server_module.cpp).
#pragma once

#include "norvogmfile3/guid.h"

namespace platform_test {

inline constexpr platform::CLSID kServedClass =
    platform::MakeGuid(0x5E7F0A11, 0x0001, 0x0002, 0x0304, 0x000000000001);
inline constexpr platform::CLSID kOtherServedClass =
    platform::MakeGuid(0x5E7F0A11, 0x0001, 0x0002, 0x0304, 0x000000000002);
// Registered as served by the module, which refuses it.
inline constexpr platform::CLSID kRefusedClass =
    platform::MakeGuid(0x5E7F0A11, 0x0001, 0x0002, 0x0304, 0x000000000003);

}  // namespace platform_test
