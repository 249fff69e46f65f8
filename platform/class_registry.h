// The project's own name for the public header norvogmfile3/class_registry.h.
#pragma once

#include "norvogmfile3/class_registry.h"
