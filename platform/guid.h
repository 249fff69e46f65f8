// The project's own name for the public header norvogmfile3/guid.h.
#pragma once

#include "norvogmfile3/guid.h"
