// The project's own name for the public header norvogmfile3/media_records.h.
#pragma once

#include "norvogmfile3/media_records.h"
