// The engine for a re-packaged Ogg Vorbis stream: libogg synchronises the
// pages and libvorbis (the reference decoder) reads the three headers.
// libavcodec's decoder synthesises the audio packets, being several times
// faster, unless it refuses the headers (it knows no codebooks of lookup
// type 2, which the libVorbis 1.0 beta encoders wrote) or the setup header
// asks for what it decodes otherwise than the format defines
// (vorbis_setup.h): then libvorbis synthesises them, so that every stream
// libvorbis decodes decodes here to libvorbis's samples.
// A beginning-of-stream page starts a new stream (a chained file's next
// link).
#pragma once

#include <array>
#include <memory>
#include <string>

#include "hostmedia/audio/audio_engines.h"

namespace hostmedia::audio {

// For each WAVE channel of a stream of 1 to 8 channels, the channel in
// Vorbis order it comes from. Vorbis (and Opus's mapping family 1) orders
// 3 to 8 channels its own way; WAVE files and libavcodec's layouts take
// front left, front right, centre, LFE, then back and side.
inline constexpr std::array<std::array<int, 8>, 8> kWaveFromVorbis = {{
    {0},
    {0, 1},
    {0, 2, 1},
    {0, 1, 2, 3},
    {0, 2, 1, 3, 4},
    {0, 2, 1, 5, 3, 4},
    {0, 2, 1, 6, 5, 3, 4},
    {0, 2, 1, 7, 5, 6, 3, 4},
}};

std::unique_ptr<Engine> CreateVorbisEngine();

}  // namespace hostmedia::audio
