// The engine for a re-packaged Ogg Vorbis stream: libogg synchronises the
// pages and libvorbis (the reference decoder) reads the three headers.
// libavcodec's decoder synthesises the audio packets, being several times
// faster, unless it refuses the headers (it knows no codebooks of lookup
// type 2, which the libVorbis 1.0 beta encoders wrote): then libvorbis
// synthesises them, so that every stream libvorbis decodes decodes here.
// A beginning-of-stream page starts a new stream (a chained file's next
// link).
#pragma once

#include <memory>
#include <string>

#include "hostmedia/audio_engines.h"

namespace hostmedia::audio {

std::unique_ptr<Engine> CreateVorbisEngine();

}  // namespace hostmedia::audio
