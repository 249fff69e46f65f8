// The norvogm producer: an MLT producer whose pictures and audio come from
// the component. One component object reads the pictures and a second the
// audio, so that each keeps its own place and MLT's threads asking for one
// do not wait on the other.
#pragma once

#include <framework/mlt.h>

namespace norvmlt {

// The producer for FILE (or "norvogm:FILE"); null when the file cannot be
// opened.
mlt_producer CreateProducer(mlt_profile profile, const char* resource);

}  // namespace norvmlt
