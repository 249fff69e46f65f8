// Registers the audio decoder and the text overlay with the class registry.
#include "norvogmfile3/host_ids.h"
#include "hostmedia/audio/audio_decoder.h"
#include "hostmedia/module/register_direct.h"
#include "hostmedia/text/text_overlay.h"
#include "norvogmfile3/class_registry.h"

namespace hostmedia {

void RegisterAudioAndTextClasses() {
  platform::RegisterClassCreator(host::CLSID_AudioDecoder, &CreateAudioDecoder, nullptr, nullptr);
  platform::RegisterClassCreator(host::CLSID_TextOverlay, &CreateTextOverlay, nullptr, nullptr);
}

}  // namespace hostmedia
