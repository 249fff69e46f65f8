// The project's own name for the public header norvogmfile3/task_memory.h.
#pragma once

#include "norvogmfile3/task_memory.h"
