// Construction and destruction, and the module's lifetime count.
#include <atomic>

#include "component/ogm_file3.h"
#include "norvogmfile3/types.h"

namespace component {

namespace {
std::atomic<uint32_t> moduleCount{0};
}  // namespace

void ModuleAddRef() { moduleCount.fetch_add(1); }
void ModuleRelease() { moduleCount.fetch_sub(1); }
uint32_t ModuleCount() { return moduleCount.load(); }

COGMFile3::COGMFile3(IUnknown* outer)
    : inner(this), outerUnknown(outer != nullptr ? outer : &inner), points(this) {
  points.AddPoint(DIID__IOGMFile3Events);
  points.AddPoint(platform::IID_IPropertyNotifySink);
  ModuleAddRef();
}

template <class T>
bool COGMFile3::CreateControl(const platform::GUID& clsid, const platform::GUID& iid, ComPtr<T>* out) {
  *out = CreateHostObject<T>(clsid, iid);
  return static_cast<bool>(*out);
}

int32_t COGMFile3::Construct() {
  if (!mutex.Create()) return kErrorMemory;
  if (!CreateControl(host::CLSID_VideoDecoder, host::IID_VideoDecoder, &videoDecoderCtl) ||
      !CreateControl(host::CLSID_VideoFormat, host::IID_VideoFormat, &videoFormatCtl)) {
    return kErrorControlNotInstalled;
  }
  ComPtr<IUnknown> subObject;
  if (platform::FAILED(videoDecoderCtl->GetTransformFilter(subObject.Put())) || !subObject ||
      platform::FAILED(subObject->QueryInterface(host::IID_FrameTransformFilter,
                                                 frameTransformFilterRef.PutVoid())) ||
      !frameTransformFilterRef) {
    return kErrorControlNotInstalled;
  }
  subObject.Reset();
  if (!audioPath.CreateControls()) return kErrorControlNotInstalled;
  if (!subtitlePath.CreateOverlay()) return kErrorControlNotInstalled;
  return kErrorNone;
}

COGMFile3::~COGMFile3() {
  try {
    if (status != kStatusClosed) Self()->CloseFile();
  } catch (...) {
    // Destruction always completes.
  }
  // The frames kept are the host media library's: they go before its
  // controls do.
  scrub.Reset();
  videoDecoderCtl.Reset();
  videoFormatCtl.Reset();
  frameTransformFilterRef.Reset();
  audioPath.ReleaseControls();
  subtitlePath.ReleaseOverlay();
  FreeBuffers();
  ReleaseStaging();
  mutex.Close();
  catalogue.FreeTracks();
  points.DisconnectAll();
  ModuleRelease();
}

void COGMFile3::FreeBuffers() {
  subtitlePath.ForgetCues();
  frameQueue.clear();
  audioPath.FreeBuffers();
}

}  // namespace component
