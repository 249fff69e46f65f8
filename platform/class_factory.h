// The project's own name for the public header norvogmfile3/class_factory.h.
#pragma once

#include "norvogmfile3/class_factory.h"
