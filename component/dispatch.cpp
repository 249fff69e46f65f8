// IDispatch on the component: members by name and by DISPID, with VARIANT
// arguments, so that a scripting host can drive it.
#include <cctype>
#include <functional>
#include <string>

#include "component/ogm_file3.h"
#include "platform/excep_info.h"

namespace component {

using platform::DISPATCH_METHOD;
using platform::DISPATCH_PROPERTYGET;
using platform::DISPATCH_PROPERTYPUT;
using platform::DISPID;
using platform::DISPPARAMS;
using platform::S_OK;
using platform::VARIANT;

namespace {

// One call as it arrived: its arguments in parameter order and the place
// for the result.
class Call {
 public:
  Call(DISPPARAMS* params, VARIANT* result) : params_(params), result_(result) {}

  // Null params counts as no arguments, so the argument readers that check the index against this
  // count report DISP_E_BADPARAMCOUNT instead of reading through a null pointer.
  uint32_t Count() const { return params_ == nullptr ? 0 : params_->cArgs; }

  // Argument i (0 is the first parameter) converted to vt; arguments are
  // stored last parameter first.
  HRESULT Arg(uint32_t i, platform::VARTYPE vt, platform::Variant* out) const {
    // This check has to come first: the index below is unsigned, so an i at or past the count
    // would wrap round to a huge value.
    if (i >= Count()) return platform::DISP_E_BADPARAMCOUNT;
    // With two arguments, parameter 0 sits in rgvarg[1] and parameter 1 in rgvarg[0].
    const VARIANT& src = params_->rgvarg[Count() - 1 - i];
    VARIANT direct;
    platform::VariantInit(&direct);
    // A scripting host may pass a variable by reference. VariantCopyInd follows the reference and
    // makes an owned copy, so the conversion works on a plain value and the host's own variable
    // stays untouched.
    HRESULT hr = platform::VariantCopyInd(&direct, &src);
    if (platform::FAILED(hr)) return hr;
    VARIANT converted;
    platform::VariantInit(&converted);
    hr = platform::VariantChangeType(&converted, &direct, 0, vt);
    // The intermediate copy is cleared before hr is tested, so it is released whether or not the
    // conversion worked.
    platform::VariantClear(&direct);
    // Every failed conversion, an overflow as much as an unsuitable type, is reported as a type
    // mismatch. Invoke looks for this code to tell a bad argument from a failure inside the
    // component.
    if (platform::FAILED(hr)) return platform::DISP_E_TYPEMISMATCH;
    *out = platform::Variant(converted);
    return S_OK;
  }

  // Like the other typed readers, this leaves *v alone on failure, so the caller must test the
  // result before using the value.
  HRESULT Int(uint32_t i, int32_t* v) const {
    platform::Variant x;
    const HRESULT hr = Arg(i, platform::VT_I4, &x);
    if (platform::SUCCEEDED(hr)) *v = x->lVal;
    return hr;
  }
  HRESULT Real(uint32_t i, double* v) const {
    platform::Variant x;
    const HRESULT hr = Arg(i, platform::VT_R8, &x);
    if (platform::SUCCEEDED(hr)) *v = x->dblVal;
    return hr;
  }
  HRESULT Bool(uint32_t i, VARIANT_BOOL* v) const {
    platform::Variant x;
    const HRESULT hr = Arg(i, platform::VT_BOOL, &x);
    if (platform::SUCCEEDED(hr)) *v = x->boolVal;
    return hr;
  }
  HRESULT String(uint32_t i, platform::BStr* v) const {
    platform::Variant x;
    const HRESULT hr = Arg(i, platform::VT_BSTR, &x);
    // The caller gets a string of its own, apart from the temporary VARIANT. Copying by
    // SysStringLen rather than up to a terminator keeps any zero characters inside the string.
    if (platform::SUCCEEDED(hr)) v->Attach(platform::SysAllocStringLen(x->bstrVal, platform::SysStringLen(x->bstrVal)));
    return hr;
  }
  // Reads an object argument, where "no object" is a valid value: VT_EMPTY and VT_NULL succeed and
  // leave *v as it was, which is null for the wrappers here. Other types must convert to
  // VT_UNKNOWN.
  HRESULT Object(uint32_t i, ComPtr<IUnknown>* v) const {
    // The range is checked here as well as in Arg, because the type is looked at in rgvarg before
    // Arg is called.
    if (i >= Count()) return platform::DISP_E_BADPARAMCOUNT;
    const VARIANT& src = params_->rgvarg[Count() - 1 - i];
    if (src.vt == platform::VT_EMPTY || src.vt == platform::VT_NULL) return S_OK;
    platform::Variant x;
    const HRESULT hr = Arg(i, platform::VT_UNKNOWN, &x);
    if (platform::SUCCEEDED(hr)) *v = ComPtr<IUnknown>(x->punkVal);
    return hr;
  }
  // Hands over the argument in whatever type the host sent, with references followed but nothing
  // converted. It suits a parameter whose type depends on the call.
  HRESULT RawVariant(uint32_t i, VARIANT* v) const {
    if (i >= Count()) return platform::DISP_E_BADPARAMCOUNT;
    return platform::VariantCopyInd(v, &params_->rgvarg[Count() - 1 - i]);
  }

  void ReturnInt(int32_t v) const { Set(platform::MakeVariantI4(v)); }
  void ReturnReal(double v) const { Set(platform::MakeVariantR8(v)); }
  void ReturnBool(VARIANT_BOOL v) const {
    VARIANT x;
    platform::VariantInit(&x);
    x.vt = platform::VT_BOOL;
    x.boolVal = v;
    Set(x);
  }
  // Takes over the reference.
  void ReturnObject(IUnknown* v) const {
    VARIANT x;
    platform::VariantInit(&x);
    x.vt = platform::VT_UNKNOWN;
    x.punkVal = v;
    // The reference in v must end up with exactly one owner: the host's VARIANT if there is one,
    // otherwise it is released here. A caller must not release v afterwards.
    if (result_ != nullptr) {
      platform::VariantClear(result_);
      *result_ = x;
    } else if (v != nullptr) {
      v->Release();
    }
  }

 private:
  // Stores the value by plain assignment, which is enough for the integers, reals and booleans
  // that come this way, as they own nothing. The old content is cleared first, so the host's
  // VARIANT has to be initialised. A host that wants no result passes null, and the value is
  // dropped.
  void Set(const VARIANT& v) const {
    if (result_ == nullptr) return;
    platform::VariantClear(result_);
    *result_ = v;
  }
  // Both pointers are borrowed from the caller of Invoke, so a Call must not outlive that one
  // invocation.
  DISPPARAMS* params_;
  VARIANT* result_;
};

using Getter = std::function<HRESULT(COGMFile3&, const Call&)>;
using Putter = std::function<HRESULT(COGMFile3&, const Call&)>;

// One row of the dispatch table. An empty put marks a member that can't be assigned; Invoke tests
// for that before calling it.
struct Member {
  const char* name;
  DISPID id;
  Getter method;  // a method, or a property's get
  Putter put;     // a property's put, if it has one
};

// The Get, Put and With helpers turn a typed COGMFile3 method into the uniform signature of the
// table. The lambda captures only the method pointer; the object arrives with each call. The
// result is stored only on success, so a failing getter leaves the host's VARIANT as it was.
Getter GetI4(HRESULT (COGMFile3::*get)(int32_t*)) {
  return [get](COGMFile3& c, const Call& call) {
    int32_t v = 0;
    const HRESULT hr = (c.*get)(&v);
    if (platform::SUCCEEDED(hr)) call.ReturnInt(v);
    return hr;
  };
}

// The new value is argument 0 of the call. If it doesn't convert, the error is returned and the
// setter never runs.
Putter PutI4(HRESULT (COGMFile3::*put)(int32_t)) {
  return [put](COGMFile3& c, const Call& call) {
    int32_t v = 0;
    const HRESULT hr = call.Int(0, &v);
    return platform::FAILED(hr) ? hr : (c.*put)(v);
  };
}

Getter GetR8(HRESULT (COGMFile3::*get)(double*)) {
  return [get](COGMFile3& c, const Call& call) {
    double v = 0;
    const HRESULT hr = (c.*get)(&v);
    if (platform::SUCCEEDED(hr)) call.ReturnReal(v);
    return hr;
  };
}

Getter GetBool(HRESULT (COGMFile3::*get)(VARIANT_BOOL*)) {
  return [get](COGMFile3& c, const Call& call) {
    VARIANT_BOOL v = 0;
    const HRESULT hr = (c.*get)(&v);
    if (platform::SUCCEEDED(hr)) call.ReturnBool(v);
    return hr;
  };
}

Putter PutBool(HRESULT (COGMFile3::*put)(VARIANT_BOOL)) {
  return [put](COGMFile3& c, const Call& call) {
    VARIANT_BOOL v = 0;
    const HRESULT hr = call.Bool(0, &v);
    return platform::FAILED(hr) ? hr : (c.*put)(v);
  };
}

// The getter's reference is passed on without an extra AddRef: ReturnObject takes it over on
// success, and a reference left behind by a failing getter is released here.
Getter GetObject(HRESULT (COGMFile3::*get)(IUnknown**)) {
  return [get](COGMFile3& c, const Call& call) {
    IUnknown* v = nullptr;
    const HRESULT hr = (c.*get)(&v);
    if (platform::SUCCEEDED(hr)) {
      call.ReturnObject(v);
    } else if (v != nullptr) {
      v->Release();
    }
    return hr;
  };
}

// The ComPtr holds the object for the length of the setter call. An Empty or Null argument reaches
// the setter as a null pointer.
Putter PutObject(HRESULT (COGMFile3::*put)(IUnknown*)) {
  return [put](COGMFile3& c, const Call& call) {
    ComPtr<IUnknown> v;
    const HRESULT hr = call.Object(0, &v);
    return platform::FAILED(hr) ? hr : (c.*put)(v.Get());
  };
}

// Serves the properties that take a parameter: argument 0 is the index, passed on unchecked, so
// the range is for the getter to judge. The reference is handled as in GetObject.
Getter IndexedObject(HRESULT (COGMFile3::*get)(int32_t, IUnknown**)) {
  return [get](COGMFile3& c, const Call& call) {
    int32_t index = 0;
    HRESULT hr = call.Int(0, &index);
    if (platform::FAILED(hr)) return hr;
    IUnknown* v = nullptr;
    hr = (c.*get)(index, &v);
    if (platform::SUCCEEDED(hr)) {
      call.ReturnObject(v);
    } else if (v != nullptr) {
      v->Release();
    }
    return hr;
  };
}

// The string belongs to this wrapper and lasts only until the method returns.
Getter WithString(HRESULT (COGMFile3::*m)(platform::BSTR)) {
  return [m](COGMFile3& c, const Call& call) {
    platform::BStr s;
    const HRESULT hr = call.String(0, &s);
    return platform::FAILED(hr) ? hr : (c.*m)(s.Get());
  };
}

Getter WithReal(HRESULT (COGMFile3::*m)(double)) {
  return [m](COGMFile3& c, const Call& call) {
    double v = 0;
    const HRESULT hr = call.Real(0, &v);
    return platform::FAILED(hr) ? hr : (c.*m)(v);
  };
}

// Has the same body as PutObject but fills the method slot, so it is reached by a method call and
// not by a property assignment.
Getter WithObject(HRESULT (COGMFile3::*m)(IUnknown*)) {
  return [m](COGMFile3& c, const Call& call) {
    ComPtr<IUnknown> v;
    const HRESULT hr = call.Object(0, &v);
    return platform::FAILED(hr) ? hr : (c.*m)(v.Get());
  };
}

// The table is built on the first call and never changed afterwards, so the Member pointers that
// FindMember gives out stay valid. A new scriptable member needs a row here, with a name and
// DISPID of its own, since both lookups stop at the first match.
const std::vector<Member>& Members() {
  static const std::vector<Member> members = {
      {"Status", dispid::kStatus, GetI4(&COGMFile3::get_Status), nullptr},
      {"OpenFile", dispid::kOpenFile, WithString(&COGMFile3::OpenFile), nullptr},
      {"CreateVideoFile", dispid::kCreateVideoFile, WithString(&COGMFile3::CreateVideoFile), nullptr},
      {"CloseFile", dispid::kCloseFile, [](COGMFile3& c, const Call&) { return c.CloseFile(); }, nullptr},
      {"SetAddParam", dispid::kSetAddParam,
       [](COGMFile3& c, const Call& call) {
         platform::BStr name;
         HRESULT hr = call.String(0, &name);
         if (platform::FAILED(hr)) return hr;
         platform::Variant value;
         // The value keeps the type the host gave it, while the name before it is converted to a
         // string.
         hr = call.RawVariant(1, value.Put());
         return platform::FAILED(hr) ? hr : c.SetAddParam(name.Get(), *value.Get());
       },
       nullptr},
      {"GetAddParam", dispid::kGetAddParam,
       [](COGMFile3& c, const Call& call) {
         platform::BStr name;
         const HRESULT hr = call.String(0, &name);
         if (platform::FAILED(hr)) return hr;
         platform::Variant value;
         return c.GetAddParam(name.Get(), value.Put());
       },
       nullptr},
      {"ReadVideo", dispid::kReadVideo, GetObject(&COGMFile3::ReadVideo), nullptr},
      {"ReadAudio", dispid::kReadAudio,
       [](COGMFile3& c, const Call& call) {
         double d = 0;
         HRESULT hr = call.Real(0, &d);
         if (platform::FAILED(hr)) return hr;
         IUnknown* v = nullptr;
         hr = c.ReadAudio(d, &v);
         // Unlike GetObject, this passes the object on whatever hr says. ReturnObject then owns
         // the reference in both cases, so no release is needed here.
         call.ReturnObject(v);
         return hr;
       },
       nullptr},
      {"ReadAudioSamples", dispid::kReadAudioSamples,
       [](COGMFile3& c, const Call& call) {
         int32_t n = 0;
         HRESULT hr = call.Int(0, &n);
         if (platform::FAILED(hr)) return hr;
         IUnknown* v = nullptr;
         hr = c.ReadAudioSamples(n, &v);
         // As in ReadAudio, the object is handed over before hr is looked at, and hr still goes
         // back to Invoke.
         call.ReturnObject(v);
         return hr;
       },
       nullptr},
      {"ReadData", dispid::kReadData, GetObject(&COGMFile3::ReadData), nullptr},
      {"WriteVideo", dispid::kWriteVideo, WithObject(&COGMFile3::WriteVideo), nullptr},
      {"WriteAudio", dispid::kWriteAudio, WithObject(&COGMFile3::WriteAudio), nullptr},
      {"WriteData", dispid::kWriteData, WithObject(&COGMFile3::WriteData), nullptr},
      {"SeekEnabled", dispid::kSeekEnabled, GetBool(&COGMFile3::get_SeekEnabled), nullptr},
      {"SeekMode", dispid::kSeekMode, GetI4(&COGMFile3::get_SeekMode), PutI4(&COGMFile3::put_SeekMode)},
      {"Seek", dispid::kSeek, WithReal(&COGMFile3::Seek), nullptr},
      {"SkipVideo", dispid::kSkipVideo, WithReal(&COGMFile3::SkipVideo), nullptr},
      {"SkipAudio", dispid::kSkipAudio, WithReal(&COGMFile3::SkipAudio), nullptr},
      {"SkipData", dispid::kSkipData, WithReal(&COGMFile3::SkipData), nullptr},
      {"CompressedVideo", dispid::kCompressedVideo, GetBool(&COGMFile3::get_CompressedVideo),
       PutBool(&COGMFile3::put_CompressedVideo)},
      {"CompressedAudio", dispid::kCompressedAudio, GetBool(&COGMFile3::get_CompressedAudio),
       PutBool(&COGMFile3::put_CompressedAudio)},
      {"CompressedData", dispid::kCompressedData, GetBool(&COGMFile3::get_CompressedData),
       PutBool(&COGMFile3::put_CompressedData)},
      {"videoFormat", dispid::kVideoFormat, GetObject(&COGMFile3::get_videoFormat),
       PutObject(&COGMFile3::put_videoFormat)},
      {"audioFormat", dispid::kAudioFormat, GetObject(&COGMFile3::get_audioFormat),
       PutObject(&COGMFile3::put_audioFormat)},
      {"dataFormat", dispid::kDataFormat, GetObject(&COGMFile3::get_dataFormat),
       PutObject(&COGMFile3::put_dataFormat)},
      {"videoCurrentTime", dispid::kVideoCurrentTime, GetR8(&COGMFile3::get_videoCurrentTime), nullptr},
      {"audioCurrentTime", dispid::kAudioCurrentTime, GetR8(&COGMFile3::get_audioCurrentTime), nullptr},
      {"dataCurrentTime", dispid::kDataCurrentTime, GetR8(&COGMFile3::get_dataCurrentTime), nullptr},
      {"videoDuration", dispid::kVideoDuration, GetR8(&COGMFile3::get_videoDuration), nullptr},
      {"audioDuration", dispid::kAudioDuration, GetR8(&COGMFile3::get_audioDuration), nullptr},
      {"dataDuration", dispid::kDataDuration, GetR8(&COGMFile3::get_dataDuration), nullptr},
      {"videoTracksCount", dispid::kVideoTracksCount, GetI4(&COGMFile3::get_videoTracksCount),
       PutI4(&COGMFile3::put_videoTracksCount)},
      {"audioTracksCount", dispid::kAudioTracksCount, GetI4(&COGMFile3::get_audioTracksCount),
       PutI4(&COGMFile3::put_audioTracksCount)},
      {"dataTracksCount", dispid::kDataTracksCount, GetI4(&COGMFile3::get_dataTracksCount),
       PutI4(&COGMFile3::put_dataTracksCount)},
      {"videoTrackNumber", dispid::kVideoTrackNumber, GetI4(&COGMFile3::get_videoTrackNumber),
       PutI4(&COGMFile3::put_videoTrackNumber)},
      {"audioTrackNumber", dispid::kAudioTrackNumber, GetI4(&COGMFile3::get_audioTrackNumber),
       PutI4(&COGMFile3::put_audioTrackNumber)},
      {"dataTrackNumber", dispid::kDataTrackNumber, GetI4(&COGMFile3::get_dataTrackNumber),
       PutI4(&COGMFile3::put_dataTrackNumber)},
      {"availableVideoFormatsCount", dispid::kAvailableVideoFormatsCount,
       GetI4(&COGMFile3::get_availableVideoFormatsCount), nullptr},
      {"availableAudioFormatsCount", dispid::kAvailableAudioFormatsCount,
       GetI4(&COGMFile3::get_availableAudioFormatsCount), nullptr},
      {"availableDataFormatsCount", dispid::kAvailableDataFormatsCount,
       GetI4(&COGMFile3::get_availableDataFormatsCount), nullptr},
      {"availableVideoFormat", dispid::kAvailableVideoFormat,
       IndexedObject(&COGMFile3::get_availableVideoFormat), nullptr},
      {"availableAudioFormat", dispid::kAvailableAudioFormat,
       IndexedObject(&COGMFile3::get_availableAudioFormat), nullptr},
      {"availableDataFormat", dispid::kAvailableDataFormat,
       IndexedObject(&COGMFile3::get_availableDataFormat), nullptr},
      {"VideoFrameTrasformFilter", dispid::kVideoFrameTrasformFilter,
       GetObject(&COGMFile3::get_VideoFrameTrasformFilter), nullptr},
      {"ExtraData", dispid::kExtraData, GetObject(&COGMFile3::get_ExtraData),
       PutObject(&COGMFile3::put_ExtraData)},
      {"ExtraDataEnabled", dispid::kExtraDataEnabled, GetBool(&COGMFile3::get_ExtraDataEnabled),
       PutBool(&COGMFile3::put_ExtraDataEnabled)},
  };
  return members;
}

// Compares without regard to case, for ASCII names only. "Seek" against "SeekMode" runs through
// four equal letters and then fails at the end, because b still has an "M" where it should stop.
bool SameName(const char* a, const platform::WCHAR* b) {
  size_t i = 0;
  for (; a[i] != 0; ++i) {
    // A zero means b is the shorter name. Rejecting anything above 0x7F also keeps the argument of
    // tolower within the range it is defined for.
    if (b[i] == 0 || b[i] > 0x7F) return false;
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<int>(b[i]))) return false;
  }
  return b[i] == 0;
}

// Returns null for an unknown DISPID, which Invoke turns into DISP_E_MEMBERNOTFOUND.
const Member* FindMember(DISPID id) {
  for (const Member& m : Members()) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

}  // namespace

// Only names[0] is looked up as a member; further names would be those of parameters, which are
// not supported. Asking for "Seek" with one parameter name fills ids[0] with kSeek, leaves ids[1]
// at DISPID_UNKNOWN and returns DISP_E_UNKNOWNNAME.
HRESULT COGMFile3::GetIDsOfNames(platform::REFIID, const platform::WCHAR** names, uint32_t count,
                                 platform::LCID, DISPID* ids) {
  if (names == nullptr || ids == nullptr || count == 0) return platform::E_INVALIDARG;
  // All entries are set beforehand, so the ones that are not resolved read as unknown on each
  // return below.
  for (uint32_t i = 0; i < count; ++i) ids[i] = platform::DISPID_UNKNOWN;
  if (names[0] == nullptr) return platform::DISP_E_UNKNOWNNAME;
  for (const Member& m : Members()) {
    if (SameName(m.name, names[0])) {
      ids[0] = m.id;
      // Parameters are passed by position only.
      return count > 1 ? platform::DISP_E_UNKNOWNNAME : S_OK;
    }
  }
  return platform::DISP_E_UNKNOWNNAME;
}

HRESULT COGMFile3::Invoke(DISPID member, platform::REFIID, platform::LCID, uint16_t flags,
                          DISPPARAMS* params, VARIANT* result, platform::EXCEPINFO* excepInfo,
                          uint32_t* argErr) {
  const Member* m = FindMember(member);
  if (m == nullptr) return platform::DISP_E_MEMBERNOTFOUND;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (params == nullptr) params = &none;
  // Arguments claimed but not passed.
  if ((params->cArgs > 0 && params->rgvarg == nullptr) || params->cNamedArgs > params->cArgs ||
      (params->cNamedArgs > 0 && params->rgdispidNamedArgs == nullptr)) {
    return platform::E_INVALIDARG;
  }
  const Call call(params, result);
  HRESULT hr;
  if ((flags & (DISPATCH_PROPERTYPUT | platform::DISPATCH_PROPERTYPUTREF)) != 0) {
    if (!m->put) return platform::DISP_E_MEMBERNOTFOUND;
    if (params->cArgs != 1) return platform::DISP_E_BADPARAMCOUNT;
    if (params->cNamedArgs != 1 || params->rgdispidNamedArgs == nullptr ||
        params->rgdispidNamedArgs[0] != platform::DISPID_PROPERTYPUT) {
      return platform::DISP_E_PARAMNOTFOUND;
    }
    hr = m->put(*this, call);
  } else if ((flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) != 0) {
    if (params->cNamedArgs != 0) return platform::DISP_E_NONAMEDARGS;
    hr = m->method(*this, call);
  } else {
    return platform::DISP_E_MEMBERNOTFOUND;
  }
  if (hr == platform::DISP_E_TYPEMISMATCH || hr == platform::DISP_E_BADPARAMCOUNT) {
    if (argErr != nullptr) *argErr = 0;
    return hr;
  }
  if (platform::FAILED(hr) && excepInfo != nullptr) {
    platform::ExcepInfoFromErrorInfo(hr, excepInfo);
    return platform::DISP_E_EXCEPTION;
  }
  return hr;
}

}  // namespace component
