// Registers the video classes of our host media library and installs its
// libavcodec decompressor.
#include "hostmedia/video/lavc_decompressor.h"
#include "hostmedia/common/media_formats.h"
#include "hostmedia/module/register_direct.h"
#include "hostmedia/common/sample_base.h"
#include "hostmedia/video/video_decoder.h"
#include "hostmedia/video/video_frame.h"
#include "norvogmfile3/host_ids.h"
#include "norvogmfile3/class_registry.h"

namespace hostmedia {

void RegisterVideoClasses() {
  platform::RegisterClassCreator(host::CLSID_VideoDecoder, CreateVideoDecoder, nullptr, nullptr);
  platform::RegisterClassCreator(host::CLSID_VideoFormat, CreateVideoFormat, nullptr, nullptr);
  platform::RegisterClassCreator(host::CLSID_TheoraVideoFormat, CreateTheoraVideoFormat, nullptr, nullptr);
  platform::RegisterClassCreator(host::CLSID_AudioFormat, CreateAudioFormat, nullptr, nullptr);
  platform::RegisterClassCreator(host::CLSID_VideoFrame, CreateVideoFrame, nullptr, nullptr);
  platform::RegisterClassCreator(host::CLSID_VideoSample, CreateVideoSample, nullptr, nullptr);
  platform::RegisterClassCreator(host::CLSID_AudioSample, CreateAudioSample, nullptr, nullptr);
  // False when it is installed already: a second call changes nothing.
  platform::ICInstall(platform::ICTYPE_VIDEO, kLavcHandler, u"libavcodec video decompressor",
                      OpenLavcDecompressor);
}

}  // namespace hostmedia
