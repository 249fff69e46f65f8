// The properties MLT's own producers give a file, set from what the
// component read: length and out in frames of the profile, the streams
// under meta.media, the chosen tracks.
#pragma once

#include "media_info.h"

#include <framework/mlt.h>

namespace norvmlt {

void SetProducerProperties(mlt_properties p, const MediaInfo& info, mlt_profile profile);

// What a frame carries of them: the picture's description, for MLT's
// automatic profile and the filters after the producer.
void SetFrameProperties(mlt_properties frame, mlt_properties producer);

}  // namespace norvmlt
