// For programs that link our host media implementation itself (its tests,
// fuzzers, benchmarks of it): registers its classes under the host's class
// ids directly, with no light controls and no module to load. Safe to call
// more than once. Not for hosts: RegisterHostMedia (norvogmfile3/hostmedia.h) is theirs.
#pragma once

namespace hostmedia {

// The video decoder, the formats, frames and samples, and the installed
// libavcodec decompressor.
void RegisterVideoClasses();
// The audio decoder and the text overlay.
void RegisterAudioAndTextClasses();

}  // namespace hostmedia
