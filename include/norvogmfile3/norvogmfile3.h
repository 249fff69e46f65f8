// Everything a host of the NorvOGMFile3 component needs: the platform's
// component model (interfaces, GUIDs, HRESULTs, BSTR, VARIANT, the class
// registry, error information, connection points), the component's
// interfaces and error codes, the interfaces of the objects it hands out,
// and the host media library's registration. docs/host-guide.md tells how
// to use them.
#pragma once

#include "types.h"
#include "guid.h"
#include "wide_string.h"
#include "bstr.h"
#include "safearray.h"
#include "unknown.h"
#include "variant.h"
#include "dispatch.h"
#include "task_memory.h"
#include "class_factory.h"
#include "class_registry.h"
#include "error_info.h"
#include "connection_points.h"
#include "media_records.h"

#include "interfaces.h"
#include "track_catalogue.h"
#include "picture_cache.h"
#include "errors.h"
#include "module.h"

#include "host_ids.h"
#include "media_controls.h"
#include "media_samples.h"
#include "media_info.h"
#include "colour_formats.h"
#include "codec_ids.h"

#include "hostmedia.h"
