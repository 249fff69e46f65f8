// The project's own name for the public header norvogmfile3/safearray.h.
#pragma once

#include "norvogmfile3/safearray.h"
