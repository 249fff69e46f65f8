#include "hostmedia/video/transform_filter.h"

#include <new>

#include "hostmedia/common/hand_out.h"

namespace hostmedia {

namespace {

class TransformFilter final : public host::FrameTransformFilter {
 public:
  explicit TransformFilter(host::VideoDecoder* decoder) : decoder_(decoder) {}

  platform::HRESULT QueryInterface(platform::REFIID iid, void** object) override {
    if (object == nullptr) return platform::E_POINTER;
    if (iid == platform::IID_IUnknown || iid == host::IID_FrameTransformFilter) {
      *object = static_cast<host::FrameTransformFilter*>(this);
      AddRef();
      return platform::S_OK;
    }
    *object = nullptr;
    return platform::E_NOINTERFACE;
  }
  uint32_t AddRef() override { return refs_.Increment(); }
  uint32_t Release() override {
    const uint32_t n = refs_.Decrement();
    if (n == 0) delete this;
    return n;
  }

 private:
  ~TransformFilter() = default;
  platform::RefCount refs_;
  platform::ComPtr<host::VideoDecoder> decoder_;
};

}  // namespace

platform::HRESULT MakeTransformFilter(host::VideoDecoder* decoder, platform::IUnknown** filter) {
  if (filter == nullptr) return platform::E_POINTER;
  *filter = nullptr;
  return HandOut(new (std::nothrow) TransformFilter(decoder), platform::IID_IUnknown,
                 reinterpret_cast<void**>(filter));
}

}  // namespace hostmedia
