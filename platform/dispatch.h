// The project's own name for the public header norvogmfile3/dispatch.h.
#pragma once

#include "norvogmfile3/dispatch.h"
