// Registers our host media library's classes in the platform's class
// registry, and its video decompressor with the platform's decompressor
// manager, so that the component finds them. Safe to call more than once.
//
// What it registers is light: the controls a component makes at
// construction (lazy_controls.h) and the format objects, which need no
// decoding library, and the rest as served by the host media module
// (module_classes.h), which the registry loads when a control first
// decodes or draws, or a host first asks for a frame, a sample or the
// picture converter. A process that only opens files and reads their
// formats loads no FFmpeg, FreeType or fontconfig, unless a file's video is
// one only the installed decompressor takes: opening it asks the
// decompressor whether it can.
//
// The functions are declared in the public header norvogmfile3/hostmedia.h.
// The module is looked for once, by the first call (module_location.h).
// When it is not found nothing is registered: the component then reports
// "Control not installed." when it is constructed.
#pragma once

#include "norvogmfile3/hostmedia.h"
