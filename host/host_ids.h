// The project's own name for the public header norvogmfile3/host_ids.h.
#pragma once

#include "norvogmfile3/host_ids.h"
