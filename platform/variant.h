// The project's own name for the public header norvogmfile3/variant.h.
#pragma once

#include "norvogmfile3/variant.h"
