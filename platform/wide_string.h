// The project's own name for the public header norvogmfile3/wide_string.h.
#pragma once

#include "norvogmfile3/wide_string.h"
