// Registers our host media library's classes in the platform's class
// registry, and the installed video decompressor with the platform's
// decompressor manager, so that the component finds them. Safe to call
// more than once.
#pragma once

namespace hostmedia {

void RegisterHostMedia();

// The parts, each registering its own classes.
void RegisterVideoClasses();
void RegisterAudioAndTextClasses();

}  // namespace hostmedia
