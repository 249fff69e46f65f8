// The project's own name for the public header norvogmfile3/interfaces.h.
#pragma once

#include "norvogmfile3/interfaces.h"
