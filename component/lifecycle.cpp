// Construction and destruction, and the module's lifetime count.
#include <atomic>

#include "component/ogm_file3.h"
#include "norvogmfile3/types.h"

namespace component {

namespace {
// Builds the object's host controls, takes everything down again, and counts what keeps the module
// loaded. The constructor only sets up members that need no error code; Construct then obtains the
// mutex and the controls and stops at the first failure. The destructor cleans up after a full or
// a partial construction alike. The counter is shared with the class factory's server locks, and
// the module reports that it can be unloaded only at 0.
std::atomic<uint32_t> moduleCount{0};
}  // namespace

void ModuleAddRef() { moduleCount.fetch_add(1); }
void ModuleRelease() { moduleCount.fetch_sub(1); }
uint32_t ModuleCount() { return moduleCount.load(); }

COGMFile3::COGMFile3(IUnknown* outer)
    : inner(this), outerUnknown(outer != nullptr ? outer : &inner), points(this) {
  points.AddPoint(DIID__IOGMFile3Events);
  points.AddPoint(platform::IID_IPropertyNotifySink);
  // Paired with the ModuleRelease in the destructor, which also runs when Construct fails.
  ModuleAddRef();
}

int32_t COGMFile3::Construct() {
  if (!mutex.Create()) return kErrorMemory;
  if (!videoPath.CreateControls()) return kErrorControlNotInstalled;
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
  videoPath.ReleaseControls();
  audioPath.ReleaseControls();
  subtitlePath.ReleaseOverlay();
  FreeBuffers();
  videoPath.ReleaseStaging();
  mutex.Close();
  catalogue.FreeTracks();
  points.DisconnectAll();
  ModuleRelease();
}

void COGMFile3::FreeBuffers() {
  subtitlePath.ForgetCues();
  videoPath.FreeBuffers();
  audioPath.FreeBuffers();
}

}  // namespace component
