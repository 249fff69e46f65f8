// The project's own name for the public header norvogmfile3/unknown.h.
#pragma once

#include "norvogmfile3/unknown.h"
