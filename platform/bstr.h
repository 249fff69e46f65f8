// The project's own name for the public header norvogmfile3/bstr.h.
#pragma once

#include "norvogmfile3/bstr.h"
