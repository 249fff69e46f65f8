#include "hostmedia/video/transform_filter.h"

#include <new>

#include "hostmedia/common/hand_out.h"
#include "hostmedia/common/one_interface.h"

namespace hostmedia {

namespace {

class TransformFilter final
    : public OneInterface<TransformFilter, host::FrameTransformFilter, host::IID_FrameTransformFilter> {
 public:
  explicit TransformFilter(host::VideoDecoder* decoder) : decoder_(decoder) {}

 private:
  friend OneInterface;
  ~TransformFilter() = default;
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
