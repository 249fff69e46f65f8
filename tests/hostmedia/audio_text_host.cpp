#include "audio_text_host.h"

#include <cstring>
#include <mutex>
#include <new>

#include "norvogmfile3/host_ids.h"
#include "hostmedia/module/register_direct.h"
#include "norvogmfile3/class_registry.h"

namespace audio_text_test {

namespace {

using platform::HRESULT;
using platform::REFIID;

// The allocated size and the used length are separate. Allocate and SetLength together keep
// length_ between 0 and bytes_.size().
class TestAudioSample final : public host::AudioSample {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (iid == platform::IID_IUnknown || iid == host::IID_AudioSample) {
      *object = static_cast<host::AudioSample*>(this);
      // The caller receives a reference of its own and has to release it.
      AddRef();
      return platform::S_OK;
    }
    *object = nullptr;
    return platform::E_NOINTERFACE;
  }
  uint32_t AddRef() override { return refs_.Increment(); }
  uint32_t Release() override {
    // The count is kept in a local because refs_ is gone once the object has deleted itself.
    const uint32_t n = refs_.Decrement();
    if (n == 0) delete this;
    return n;
  }
  HRESULT Allocate(int32_t size) override {
    if (size < 0) return platform::E_INVALIDARG;
    // Allocating again discards the old contents and resets the length, so SetLength must come
    // after it. Pointers handed out earlier may no longer be valid.
    bytes_.assign(static_cast<size_t>(size), 0);
    length_ = 0;
    return platform::S_OK;
  }
  // An empty buffer yields a null pointer along with S_OK, so callers must test the pointer and
  // not just the result.
  HRESULT GetPointer(uint8_t** p) override {
    *p = bytes_.empty() ? nullptr : bytes_.data();
    return platform::S_OK;
  }
  HRESULT GetSize(int32_t* size) override {
    *size = static_cast<int32_t>(bytes_.size());
    return platform::S_OK;
  }
  HRESULT GetLength(int32_t* length) override {
    *length = length_;
    return platform::S_OK;
  }
  HRESULT SetLength(int32_t length) override {
    // The negative test comes first because -1 cast to size_t would be a huge number.
    if (length < 0 || static_cast<size_t>(length) > bytes_.size()) return platform::E_INVALIDARG;
    length_ = length;
    return platform::S_OK;
  }
  HRESULT SetStartTime(double) override { return platform::S_OK; }
  HRESULT SetDuration(double) override { return platform::S_OK; }

 private:
  // Being private, the destructor leaves Release as the way to destroy a sample; a sample on the
  // stack does not compile.
  ~TestAudioSample() = default;
  platform::RefCount refs_;
  std::vector<uint8_t> bytes_;
  int32_t length_ = 0;
};

// A frame in one block: I420 planes with padded pitches, packed RGB rows
// padded to four bytes; pictures of the decompressor format stored
// bottom-up.
class TestFrame final : public host::VideoFrame, public host::FrameInfo {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (iid == platform::IID_IUnknown || iid == host::IID_VideoFrame) {
      *object = static_cast<host::VideoFrame*>(this);
    } else if (iid == host::IID_FrameInfo) {
      *object = static_cast<host::FrameInfo*>(this);
    } else {
      *object = nullptr;
      return platform::E_NOINTERFACE;
    }
    AddRef();
    return platform::S_OK;
  }
  uint32_t AddRef() override { return refs_.Increment(); }
  uint32_t Release() override {
    const uint32_t n = refs_.Decrement();
    if (n == 0) delete this;
    return n;
  }
  HRESULT Allocate(int32_t) override {
    Layout();
    return platform::S_OK;
  }
  HRESULT GetPointer(uint8_t** p) override {
    *p = bytes_.data();
    return platform::S_OK;
  }
  HRESULT GetSize(int32_t* size) override {
    *size = static_cast<int32_t>(bytes_.size());
    return platform::S_OK;
  }
  HRESULT SetDiscontinuity(platform::VARIANT_BOOL) override { return platform::S_OK; }
  HRESULT SetStartTime(double) override { return platform::S_OK; }
  HRESULT SetDuration(double) override { return platform::S_OK; }
  HRESULT GetPlanePointer(int32_t plane, uint8_t** p) override {
    if (plane < 0 || plane >= planes_) return platform::E_INVALIDARG;
    *p = bytes_.data() + offsets_[plane];
    return platform::S_OK;
  }
  HRESULT GetPlanePitch(int32_t plane, int32_t* pitch) override {
    if (plane < 0 || plane >= planes_) return platform::E_INVALIDARG;
    *pitch = pitches_[plane];
    return platform::S_OK;
  }
  HRESULT SetColorFormat(int32_t code) override {
    format_ = code;
    return platform::S_OK;
  }
  HRESULT Prepare() override {
    Layout();
    return platform::S_OK;
  }
  HRESULT SetWidth(int32_t w) override {
    width_ = w;
    return platform::S_OK;
  }
  HRESULT SetHeight(int32_t h) override {
    height_ = h;
    return platform::S_OK;
  }
  HRESULT SetAspectX(int32_t) override { return platform::S_OK; }
  HRESULT SetAspectY(int32_t) override { return platform::S_OK; }
  HRESULT SetMode(int32_t) override { return platform::S_OK; }

  HRESULT GetWidth(int32_t* w) override {
    *w = width_;
    return platform::S_OK;
  }
  HRESULT GetHeight(int32_t* h) override {
    *h = height_;
    return platform::S_OK;
  }
  HRESULT GetColorFormat(int32_t* code) override {
    *code = format_;
    return platform::S_OK;
  }
  HRESULT GetPlaneCount(int32_t* planes) override {
    *planes = planes_;
    return platform::S_OK;
  }
  HRESULT IsTopDown(platform::VARIANT_BOOL* topDown) override {
    *topDown = format_ == static_cast<int32_t>(0x80000200u) ? platform::VARIANT_FALSE
                                                            : platform::VARIANT_TRUE;
    return platform::S_OK;
  }
  HRESULT GetStartTime(double* ms) override {
    *ms = 0;
    return platform::S_OK;
  }
  HRESULT GetDuration(double* ms) override {
    *ms = 0;
    return platform::S_OK;
  }

 private:
  ~TestFrame() = default;
  // Format 2 has three planes, with the chroma sizes rounded up. For 5x3 the pitches are 17, 9 and
  // 9, the offsets 0, 51 and 69, and the buffer has 87 bytes.
  void Layout() {
    const int w = width_, h = height_;
    if (format_ == 2) {
      planes_ = 3;
      // The pitch exceeds the row's width, so code that takes rows as packed reads padding as
      // picture.
      pitches_[0] = w + 12;
      pitches_[1] = pitches_[2] = (w + 1) / 2 + 6;
      offsets_[0] = 0;
      offsets_[1] = static_cast<size_t>(pitches_[0]) * h;
      offsets_[2] = offsets_[1] + static_cast<size_t>(pitches_[1]) * ((h + 1) / 2);
      bytes_.assign(offsets_[2] + static_cast<size_t>(pitches_[2]) * ((h + 1) / 2), 0);
      return;
    }
    // Formats other than 0x800 and 0x40 count as three bytes per pixel. A row of 5 such pixels has
    // 15 bytes and a pitch of 16.
    const int bpp = format_ == 0x800 ? 2 : format_ == 0x40 ? 4 : 3;
    planes_ = 1;
    pitches_[0] = (w * bpp + 3) / 4 * 4;
    offsets_[0] = 0;
    bytes_.assign(static_cast<size_t>(pitches_[0]) * h, 0);
  }

  platform::RefCount refs_;
  int32_t format_ = 0, width_ = 0, height_ = 0;
  int planes_ = 0;
  int32_t pitches_[3] = {};
  size_t offsets_[3] = {};
  std::vector<uint8_t> bytes_;
};

template <class T, class I>
HRESULT Create(platform::IUnknown* outer, REFIID iid, void** object) {
  *object = nullptr;
  if (outer != nullptr) return platform::CLASS_E_NOAGGREGATION;
  auto* p = new T();
  // This reference holds the object during QueryInterface. After the Release below, the caller's
  // reference is the one left, or the object goes away if the interface was refused.
  p->AddRef();
  const HRESULT hr = static_cast<I*>(p)->QueryInterface(iid, object);
  p->Release();
  return hr;
}

// Tests a class by really creating an object, which is released again on return. Both a success
// code and a non-null pointer are required.
bool Creates(platform::REFCLSID clsid, platform::REFIID iid) {
  platform::ComPtr<platform::IUnknown> object;
  return platform::SUCCEEDED(platform::CoCreateInstance(clsid, nullptr, platform::CLSCTX_INPROC_SERVER,
                                                        iid, object.PutVoid())) &&
         object;
}

}  // namespace

void InstallSampleClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The library's own samples and frames; stand-ins only where a build
    // has none.
    hostmedia::RegisterVideoClasses();
    if (!Creates(host::CLSID_AudioSample, host::IID_AudioSample)) {
      platform::RegisterClassCreator(host::CLSID_AudioSample,
                                     &Create<TestAudioSample, host::AudioSample>, nullptr, nullptr);
    }
    if (!Creates(host::CLSID_VideoFrame, host::IID_FrameInfo)) {
      platform::RegisterClassCreator(host::CLSID_VideoFrame, &Create<TestFrame, host::VideoFrame>,
                                     nullptr, nullptr);
    }
  });
}

platform::ComPtr<host::AudioSample> MakeAudioSample(const std::vector<uint8_t>& bytes) {
  platform::ComPtr<host::AudioSample> s;
  platform::CoCreateInstance(host::CLSID_AudioSample, nullptr, platform::CLSCTX_INPROC_SERVER,
                             host::IID_AudioSample, s.PutVoid());
  if (!s) return s;
  // The order matters: Allocate resets the length to 0, and SetLength refuses more than was
  // allocated.
  s->Allocate(static_cast<int32_t>(bytes.size()));
  uint8_t* p = nullptr;
  s->GetPointer(&p);
  if (p != nullptr && !bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  s->SetLength(static_cast<int32_t>(bytes.size()));
  return s;
}

// A null object, one that is not an AudioSample and one with no data all give an empty vector. The
// bytes are copied, so the result outlives the sample.
std::vector<uint8_t> SampleBytes(platform::IUnknown* sample) {
  platform::ComPtr<host::AudioSample> s;
  if (sample == nullptr ||
      platform::FAILED(sample->QueryInterface(host::IID_AudioSample, s.PutVoid()))) {
    return {};
  }
  uint8_t* p = nullptr;
  int32_t length = 0;
  s->GetPointer(&p);
  s->GetLength(&length);
  if (p == nullptr || length <= 0) return {};
  return std::vector<uint8_t>(p, p + length);
}

platform::ComPtr<host::VideoFrame> MakeFrame(int32_t colorFormat, int32_t width, int32_t height) {
  platform::ComPtr<host::VideoFrame> f;
  platform::CoCreateInstance(host::CLSID_VideoFrame, nullptr, platform::CLSCTX_INPROC_SERVER,
                             host::IID_VideoFrame, f.PutVoid());
  if (!f) return f;
  f->SetColorFormat(colorFormat);
  f->SetWidth(width);
  f->SetHeight(height);
  f->SetMode(0);
  f->Prepare();
  f->Allocate(-1);
  return f;
}

}  // namespace audio_text_test
