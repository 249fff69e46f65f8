// The project's own name for the public header norvogmfile3/module.h.
#pragma once

#include "norvogmfile3/module.h"
