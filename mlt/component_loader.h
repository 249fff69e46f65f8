// The component as this producer loads it, once per process and as any host
// does: the host media controls registered, the module loaded from beside
// the host media library, its class factory kept for every file opened.
#pragma once

#include <norvogmfile3/norvogmfile3.h>

#include <string>

namespace norvmlt {

using File = platform::ComPtr<component::INorvVideoFileTemplate>;

// A new COGMFile3, or none with the reason in *why.
File CreateComponent(std::string* why);

// The error name and the thread's error message for a failed call.
std::string DescribeError(platform::HRESULT hr);

}  // namespace norvmlt
