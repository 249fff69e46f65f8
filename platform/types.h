// The project's own name for the public header norvogmfile3/types.h.
#pragma once

#include "norvogmfile3/types.h"
