// Recording doubles of the host's media controls; see host_doubles.h.
#include "tests/support/host_doubles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

#include "norvogmfile3/bstr.h"
#include "norvogmfile3/class_registry.h"
#include "norvogmfile3/media_records.h"
#include "norvogmfile3/safearray.h"
#include "norvogmfile3/variant.h"

namespace hostdoubles {

using platform::E_FAIL;
using platform::E_INVALIDARG;
using platform::E_NOINTERFACE;
using platform::E_POINTER;
using platform::IID_IUnknown;
using platform::S_OK;

// ---------------------------------------------------------------- logs

void CallLog::Add(const std::string& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back(entry);
}

// The copy is made under the lock, so a test can walk the result while other threads keep adding
// entries.
std::vector<std::string> CallLog::Entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_;
}

// An entry shorter than the prefix compares unequal and is skipped. An empty prefix matches every
// entry.
std::vector<std::string> CallLog::Matching(const std::string& prefix) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const std::string& e : entries_) {
    if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
  }
  return out;
}

// Compares whole entries. To check the order of two calls, pass the first result plus one as from;
// a from at or past the end gives -1.
long CallLog::IndexOf(const std::string& entry, size_t from) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = from; i < entries_.size(); ++i) {
    if (entries_[i] == entry) return static_cast<long>(i);
  }
  return -1;
}

// Counts exact matches only, arguments included; use Matching to count by method name.
size_t CallLog::Count(const std::string& entry) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(std::count(entries_.begin(), entries_.end(), entry));
}

void CallLog::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

// Every double adds its calls to this one log, so it gives the order of calls across objects,
// which the list inside each object cannot.
CallLog& SharedLog() {
  static CallLog log;
  return log;
}

namespace {

// Holds plain pointers without references: the DoubleObject constructor adds one and the
// destructor takes it out. The mutex guards the vector, not the objects it points to.
struct LiveList {
  std::mutex mutex;
  std::vector<DoubleObject*> objects;
};

// A local static is built on first use, so a double created during static initialisation still
// finds a ready list.
LiveList& Live() {
  static LiveList list;
  return list;
}

// Stores the low byte first, whatever the machine's byte order, and drops the bits above 16:
// 0x1234 becomes 34 12. Writing by bytes also means p needs no alignment.
void Write16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Write32(uint8_t* p, uint32_t v) {
  Write16(p, v & 0xFFFF);
  Write16(p + 2, v >> 16);
}

uint32_t Read16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }

// Makes obj answer iid to the caller, destroying it when it cannot.
template <class T>
HRESULT HandOut(T* obj, REFIID iid, void** object) {
  // This temporary reference keeps obj alive through QueryInterface. On success the caller's own
  // reference outlasts the Release; on failure the Release is the last one and deletes obj, so obj
  // must not be used after it.
  obj->AddRef();
  const HRESULT hr = obj->QueryInterface(iid, object);
  obj->Release();
  return hr;
}

}  // namespace

// Upper-case digits without padding, so expected log text must read 0x40 and not 0x00000040. The
// longest result, 0xFFFFFFFF, takes 11 characters with its terminator.
std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}

// Default stream formatting keeps six significant digits: 40.0 becomes 40, 33.3666667 becomes
// 33.3667 and 1234567 becomes 1.23457e+06. Two close times can therefore look the same in the log,
// so compare the stored fields where precision matters.
std::string Num(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Appending keeps the list in order of creation, which NewestOf depends on. The derived part is
// not built yet at this point, but kind_ is already set.
DoubleObject::DoubleObject(std::string kind) : kind_(std::move(kind)) {
  std::lock_guard<std::mutex> lock(Live().mutex);
  Live().objects.push_back(this);
}

// The derived destructor has finished before this lock is taken. It may release other doubles, as
// the video decoder does with its held frames, and their destructors can then lock the same mutex
// without a deadlock.
DoubleObject::~DoubleObject() {
  std::lock_guard<std::mutex> lock(Live().mutex);
  auto& v = Live().objects;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// One text goes to both logs, for example VideoFrame.SetWidth(320). The object's own list is
// appended to without a lock, while the shared log takes its own.
void DoubleObject::Record(const std::string& method, const std::string& args) {
  std::string entry = kind_ + "." + method + "(" + args + ")";
  calls_.push_back(entry);
  SharedLog().Add(entry);
}

// The opening bracket closes the method name, so asking for SetBit does not pick up SetBitRate.
std::vector<std::string> DoubleObject::CallsTo(const std::string& method) const {
  const std::string prefix = kind_ + "." + method + "(";
  std::vector<std::string> out;
  for (const std::string& c : calls_) {
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  }
  return out;
}

// The count is kept in a local because no member may be read once the object has deleted itself.
uint32_t DoubleObject::ReleaseImpl() {
  const uint32_t n = refs_.Decrement();
  if (n == 0) delete this;
  return n;
}

// Shared tail of the QueryInterface methods. A null p means the interface is not offered: the
// caller's pointer is cleared and E_NOINTERFACE returned. Otherwise the caller receives a
// reference it must release. Callers cast to the exact interface first, since different bases of
// one object can have different addresses.
HRESULT DoubleObject::Answer(IUnknown* p, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = p;
  if (p == nullptr) return E_NOINTERFACE;
  p->AddRef();
  return S_OK;
}

// A double counts until its last reference is released, so a number that stays above its starting
// value shows a leaked reference.
size_t LiveDoubles() {
  std::lock_guard<std::mutex> lock(Live().mutex);
  return Live().objects.size();
}

size_t LiveDoubles(const std::string& kind) {
  std::lock_guard<std::mutex> lock(Live().mutex);
  size_t n = 0;
  for (DoubleObject* o : Live().objects) n += o->Kind() == kind ? 1 : 0;
  return n;
}

// Copies the pointers without adding references, so each one is good only while somebody else
// keeps that object alive.
std::vector<DoubleObject*> LiveDoubleList() {
  std::lock_guard<std::mutex> lock(Live().mutex);
  return Live().objects;
}

// ---------------------------------------------------------------- samples

namespace {

// An empty buffer gives a null pointer together with S_OK, so callers have to test the pointer
// too. The address points into the vector and goes stale when the buffer is next assigned.
HRESULT GetPointerOf(SampleState& s, uint8_t** pointer) {
  if (pointer == nullptr) return E_POINTER;
  *pointer = s.buffer.empty() ? nullptr : s.buffer.data();
  return S_OK;
}

HRESULT GetSizeOf(const SampleState& s, int32_t* size) {
  if (size == nullptr) return E_POINTER;
  *size = static_cast<int32_t>(s.buffer.size());
  return S_OK;
}

HRESULT HasValue(bool has, VARIANT_BOOL* out) {
  if (out == nullptr) return E_POINTER;
  *out = has ? platform::VARIANT_TRUE : platform::VARIANT_FALSE;
  return S_OK;
}

// Succeeds whether or not a value was ever set. Only the matching Has method tells a real time
// from the initial content of the field.
HRESULT GetValue(double v, double* out) {
  if (out == nullptr) return E_POINTER;
  *out = v;
  return S_OK;
}

}  // namespace

VideoFrameDouble::VideoFrameDouble() : DoubleObject("VideoFrame") {}

// IUnknown goes through the same cast on each request, so two requests give equal pointers, as COM
// identity demands. The frame also answers as a MediaSample, which TextOverlayDouble::Render uses
// to read its time.
HRESULT VideoFrameDouble::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_IUnknown || iid == host::IID_VideoFrame) {
    return Answer(static_cast<host::VideoFrame*>(this), object);
  }
  if (iid == host::IID_MediaSample) return Answer(static_cast<host::MediaSample*>(this), object);
  return Answer(nullptr, object);
}

// Format 2 is planar and is handled by the callers before they get here; passed in, it would count
// as 3 bytes.
int32_t VideoFrameDouble::BytesPerPixel(int32_t code) {
  switch (static_cast<uint32_t>(code)) {
    case 0x800: return 2;
    case 0x40: return 4;
    default: return 3;  // 0x200, 0x80000200 and unknown codes
  }
}

// Only this entry point is logged. The decoder calls Resize directly, so the frames it builds add
// no Allocate entries that a test would mistake for the caller's.
HRESULT VideoFrameDouble::Allocate(int32_t size) {
  Record("Allocate", std::to_string(size));
  return Resize(size);
}

HRESULT VideoFrameDouble::Resize(int32_t size) {
  // The bytes are zeroed even when the size is unchanged. Size 0 leaves an empty buffer, for which
  // GetPointer then answers null.
  if (size >= 0) {
    state.buffer.assign(static_cast<size_t>(size), 0);
    return S_OK;
  }
  // Size -1 asks for a buffer worked out from the current width, height and format, so those must
  // be set beforehand. Other negative sizes fail and leave the buffer as it was.
  if (size != -1) return E_INVALIDARG;
  // Widened before abs, because the magnitude of the smallest 32-bit value does not fit in 32
  // bits. Negative dimensions count by their magnitude.
  const int64_t w = std::abs(static_cast<int64_t>(width));
  const int64_t h = std::abs(static_cast<int64_t>(height));
  // Format 2 has one full plane and two of half width and half height: 320 x 240 gives 76800 + 2 *
  // 19200 = 115200 bytes. Halves round down, so 5 x 5 gives 25 + 2 * 4 = 33. With format 0x40, 320
  // x 240 gives 307200.
  const int64_t bytes = colorFormat == 2 ? w * h + 2 * ((w / 2) * (h / 2)) : w * h * BytesPerPixel(colorFormat);
  // The limit of 1 GiB also keeps the size within the int32_t that GetSize reports. A refused
  // request leaves the old buffer in place.
  if (bytes < 0 || bytes > (int64_t{1} << 30)) return platform::E_OUTOFMEMORY;
  state.buffer.assign(static_cast<size_t>(bytes), 0);
  return S_OK;
}

HRESULT VideoFrameDouble::GetPointer(uint8_t** pointer) { return GetPointerOf(state, pointer); }
HRESULT VideoFrameDouble::GetSize(int32_t* size) { return GetSizeOf(state, size); }

// Any non-zero value counts as true, while the log keeps the raw number, so VARIANT_TRUE appears
// as -1.
HRESULT VideoFrameDouble::SetDiscontinuity(VARIANT_BOOL discontinuity) {
  Record("SetDiscontinuity", std::to_string(discontinuity));
  state.discontinuity = discontinuity != 0;
  return S_OK;
}

// The frame's getters leave no log entry, unlike its setters, so a test's own reads do not disturb
// the recorded sequence.
HRESULT VideoFrameDouble::HasStartTime(VARIANT_BOOL* has) { return HasValue(state.hasStart, has); }
HRESULT VideoFrameDouble::GetStartTime(double* ms) { return GetValue(state.start, ms); }

// The separate flag tells a start time of 0 from no start time at all.
HRESULT VideoFrameDouble::SetStartTime(double ms) {
  Record("SetStartTime", Num(ms));
  state.hasStart = true;
  state.start = ms;
  return S_OK;
}

HRESULT VideoFrameDouble::HasDuration(VARIANT_BOOL* has) { return HasValue(state.hasDuration, has); }
HRESULT VideoFrameDouble::GetDuration(double* ms) { return GetValue(state.duration, ms); }

HRESULT VideoFrameDouble::SetDuration(double ms) {
  Record("SetDuration", Num(ms));
  state.hasDuration = true;
  state.duration = ms;
  return S_OK;
}

HRESULT VideoFrameDouble::GetPlanePointer(int32_t plane, uint8_t** pointer) {
  if (pointer == nullptr) return E_POINTER;
  *pointer = nullptr;
  // An empty buffer is answered before the plane number is checked, so even a plane that does not
  // exist gives S_OK and null here.
  if (state.buffer.empty()) return S_OK;
  const size_t w = static_cast<size_t>(std::abs(width));
  const size_t h = static_cast<size_t>(std::abs(height));
  size_t offset = 0;
  if (colorFormat == 2) {
    if (plane < 0 || plane > 2) return E_INVALIDARG;
    // The planes lie one after another. At 320 x 240 plane 0 starts at 0, plane 1 at 76800 and
    // plane 2 at 76800 + 19200 = 96000.
    if (plane >= 1) offset = w * h;
    if (plane == 2) offset += (w / 2) * (h / 2);
  } else if (plane != 0) {
    return E_INVALIDARG;
  }
  // An explicit Allocate can make the buffer smaller than the layout needs. A plane starting
  // beyond its end is reported as null with S_OK; only the start is checked, not whether the whole
  // plane fits.
  if (offset >= state.buffer.size()) return S_OK;
  *pointer = state.buffer.data() + offset;
  return S_OK;
}

// Rows have no padding and the pitch is positive even for a negative width: 320 pixels give 320,
// 160 and 160 in format 2, and 640 in format 0x800. On a wrong plane the output is left untouched,
// whereas GetPlanePointer clears it first.
HRESULT VideoFrameDouble::GetPlanePitch(int32_t plane, int32_t* bytesPerRow) {
  if (bytesPerRow == nullptr) return E_POINTER;
  const int32_t w = std::abs(width);
  if (colorFormat == 2) {
    if (plane < 0 || plane > 2) return E_INVALIDARG;
    *bytesPerRow = plane == 0 ? w : w / 2;
    return S_OK;
  }
  if (plane != 0) return E_INVALIDARG;
  *bytesPerRow = w * BytesPerPixel(colorFormat);
  return S_OK;
}

// Only the code changes; an existing buffer keeps its size. Set the format before Allocate(-1),
// which reads it, or the buffer will not match the plane offsets. The same goes for SetWidth and
// SetHeight.
HRESULT VideoFrameDouble::SetColorFormat(int32_t code) {
  Record("SetColorFormat", Hex(static_cast<uint32_t>(code)));
  colorFormat = code;
  return S_OK;
}

HRESULT VideoFrameDouble::Prepare() {
  Record("Prepare");
  ++prepared;
  return S_OK;
}

// The flag shows that the caller gave a width, whatever its value. Decode writes the width field
// directly, so the flag is not raised by the decoder.
HRESULT VideoFrameDouble::SetWidth(int32_t w) {
  Record("SetWidth", std::to_string(w));
  width = w;
  widthSet = true;
  return S_OK;
}

HRESULT VideoFrameDouble::SetHeight(int32_t h) {
  Record("SetHeight", std::to_string(h));
  height = h;
  heightSet = true;
  return S_OK;
}

HRESULT VideoFrameDouble::SetAspectX(int32_t x) {
  Record("SetAspectX", std::to_string(x));
  aspectX = x;
  return S_OK;
}

HRESULT VideoFrameDouble::SetAspectY(int32_t y) {
  Record("SetAspectY", std::to_string(y));
  aspectY = y;
  return S_OK;
}

HRESULT VideoFrameDouble::SetMode(int32_t m) {
  Record("SetMode", std::to_string(m));
  mode = m;
  return S_OK;
}

VideoSampleDouble::VideoSampleDouble() : DoubleObject("VideoSample") {}

HRESULT VideoSampleDouble::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_IUnknown || iid == host::IID_MediaSample) {
    return Answer(static_cast<host::MediaSample*>(this), object);
  }
  return Answer(nullptr, object);
}

// Here -1 does not mean a computed size as it does for a frame. Any negative size empties the
// buffer and then fails, so the earlier content is lost even on the error path.
HRESULT VideoSampleDouble::Allocate(int32_t size) {
  Record("Allocate", std::to_string(size));
  state.buffer.assign(size > 0 ? static_cast<size_t>(size) : 0, 0);
  return size < 0 ? E_INVALIDARG : S_OK;
}

HRESULT VideoSampleDouble::GetPointer(uint8_t** pointer) { return GetPointerOf(state, pointer); }
HRESULT VideoSampleDouble::GetSize(int32_t* size) { return GetSizeOf(state, size); }

HRESULT VideoSampleDouble::SetDiscontinuity(VARIANT_BOOL discontinuity) {
  Record("SetDiscontinuity", std::to_string(discontinuity));
  state.discontinuity = discontinuity != 0;
  return S_OK;
}

HRESULT VideoSampleDouble::HasStartTime(VARIANT_BOOL* has) { return HasValue(state.hasStart, has); }
HRESULT VideoSampleDouble::GetStartTime(double* ms) { return GetValue(state.start, ms); }

HRESULT VideoSampleDouble::SetStartTime(double ms) {
  Record("SetStartTime", Num(ms));
  state.hasStart = true;
  state.start = ms;
  return S_OK;
}

HRESULT VideoSampleDouble::HasDuration(VARIANT_BOOL* has) { return HasValue(state.hasDuration, has); }
HRESULT VideoSampleDouble::GetDuration(double* ms) { return GetValue(state.duration, ms); }

HRESULT VideoSampleDouble::SetDuration(double ms) {
  Record("SetDuration", Num(ms));
  state.hasDuration = true;
  state.duration = ms;
  return S_OK;
}

AudioSampleDouble::AudioSampleDouble() : DoubleObject("AudioSample") {}

HRESULT AudioSampleDouble::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_IUnknown || iid == host::IID_AudioSample) {
    return Answer(static_cast<host::AudioSample*>(this), object);
  }
  return Answer(nullptr, object);
}

// A negative size is refused before anything changes. Success also sets the length to the full
// size, so a caller that fills the whole buffer need not call SetLength.
HRESULT AudioSampleDouble::Allocate(int32_t size) {
  Record("Allocate", std::to_string(size));
  if (size < 0) return E_INVALIDARG;
  state.buffer.assign(static_cast<size_t>(size), 0);
  state.length = size;
  return S_OK;
}

HRESULT AudioSampleDouble::GetPointer(uint8_t** pointer) { return GetPointerOf(state, pointer); }
HRESULT AudioSampleDouble::GetSize(int32_t* size) { return GetSizeOf(state, size); }

HRESULT AudioSampleDouble::GetLength(int32_t* length) {
  if (length == nullptr) return E_POINTER;
  *length = state.length;
  return S_OK;
}

// The length says how many bytes are in use and is not checked against the buffer.
// AudioDecoderDouble::GetOutput therefore reads the smaller of length and size.
HRESULT AudioSampleDouble::SetLength(int32_t length) {
  Record("SetLength", std::to_string(length));
  state.length = length;
  return S_OK;
}

HRESULT AudioSampleDouble::SetStartTime(double ms) {
  Record("SetStartTime", Num(ms));
  state.hasStart = true;
  state.start = ms;
  return S_OK;
}

HRESULT AudioSampleDouble::SetDuration(double ms) {
  Record("SetDuration", Num(ms));
  state.hasDuration = true;
  state.duration = ms;
  return S_OK;
}

// ---------------------------------------------------------------- small objects

FormatObjectDouble::FormatObjectDouble(std::string ownerKind)
    : DoubleObject("FormatObject"), owner(std::move(ownerKind)) {}

HRESULT FormatObjectDouble::QueryInterface(REFIID iid, void** object) {
  return Answer(iid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr, object);
}

FrameTransformFilterDouble::FrameTransformFilterDouble(bool answers)
    : DoubleObject("FrameTransformFilter"), answersFilter(answers) {}

// With answersFilter off the object still exists and answers IUnknown, but refuses the filter
// interface. The decoder's kNoInterface mode hands out such an object.
HRESULT FrameTransformFilterDouble::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_IUnknown || (answersFilter && iid == host::IID_FrameTransformFilter)) {
    return Answer(static_cast<host::FrameTransformFilter*>(this), object);
  }
  return Answer(nullptr, object);
}

namespace {

// The owner passes its own pointer as kept, so repeated calls give the same object. Callers must
// tell three results apart: an error, success with null, and success with an object.
HRESULT GiveFormatObject(FormatObjectMode mode, const std::string& owner, FormatObjectDouble** kept,
                         IUnknown** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (mode == FormatObjectMode::kFail) return E_FAIL;
  if (mode == FormatObjectMode::kNone) return S_OK;
  // The object is created on first demand with one reference for the owner, which the owner's
  // destructor releases. The AddRef after this block is the caller's, taken on each call.
  if (*kept == nullptr) {
    *kept = new FormatObjectDouble(owner);
    (*kept)->AddRef();
  }
  (*kept)->AddRef();
  *object = *kept;
  return S_OK;
}

}  // namespace

// ---------------------------------------------------------------- video format

VideoFormatDouble::VideoFormatDouble(const VideoFormatSettings& s, std::string kind)
    : DoubleObject(std::move(kind)), settings(s) {}

// Gives up only the owner's reference; a caller that still holds its own keeps the format object
// alive beyond this format.
VideoFormatDouble::~VideoFormatDouble() {
  if (formatObject_ != nullptr) formatObject_->Release();
}

// The bit-count interface depends on a setting, so the same class can stand for a format with it
// or without it.
HRESULT VideoFormatDouble::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_IUnknown || iid == host::IID_VideoFormat) {
    return Answer(static_cast<host::VideoFormat*>(this), object);
  }
  if (iid == host::IID_VideoFormatBitCount && settings.answersBitCount) {
    return Answer(static_cast<host::VideoFormatBitCount*>(this), object);
  }
  return Answer(nullptr, object);
}

HRESULT VideoFormatDouble::SetBitCount(int32_t v) {
  Record("SetBitCount", std::to_string(v));
  bitCount = v;
  return S_OK;
}

// Recorded before the pointer is checked, so a call with a null pointer also shows up in the log.
HRESULT VideoFormatDouble::GetFormatObject(IUnknown** object) {
  Record("GetFormatObject");
  return GiveFormatObject(settings.formatObject, Kind(), &formatObject_, object);
}

HRESULT VideoFormatDouble::SetFourCC(uint32_t v) {
  Record("SetFourCC", Hex(v));
  fourCC = v;
  return S_OK;
}

HRESULT VideoFormatDouble::SetBitRate(int32_t v) {
  Record("SetBitRate", std::to_string(v));
  bitRate = v;
  return S_OK;
}

HRESULT VideoFormatDouble::GetFrameRate(double* fps) {
  if (fps == nullptr) return E_POINTER;
  *fps = frameRate;
  return S_OK;
}

HRESULT VideoFormatDouble::SetFrameRate(double v) {
  Record("SetFrameRate", Num(v));
  frameRate = v;
  return S_OK;
}

// Stored unchecked. Zero has a special effect later: VideoDecoderDouble::OpenWithFormat takes a
// zero width or height as not given and keeps its own.
HRESULT VideoFormatDouble::SetWidth(int32_t v) {
  Record("SetWidth", std::to_string(v));
  width = v;
  return S_OK;
}

HRESULT VideoFormatDouble::SetHeight(int32_t v) {
  Record("SetHeight", std::to_string(v));
  height = v;
  return S_OK;
}

HRESULT VideoFormatDouble::SetColorFormat(int32_t v) {
  Record("SetColorFormat", Hex(static_cast<uint32_t>(v)));
  colorFormat = v;
  return S_OK;
}

HRESULT VideoFormatDouble::SetAspectX(int32_t v) {
  Record("SetAspectX", std::to_string(v));
  aspectX = v;
  return S_OK;
}

HRESULT VideoFormatDouble::SetAspectY(int32_t v) {
  Record("SetAspectY", std::to_string(v));
  aspectY = v;
  return S_OK;
}

HRESULT VideoFormatDouble::SetCodec(int32_t v) {
  Record("SetCodec", std::to_string(v));
  codec = v;
  return S_OK;
}

TheoraVideoFormatDouble::TheoraVideoFormatDouble(const TheoraVideoFormatSettings& s)
    : VideoFormatDouble(s.format, "TheoraVideoFormat"), answersVideoFormat(s.answersVideoFormat) {}

// Replaces the base method instead of extending it, so the bit-count interface is refused here
// even when settings.answersBitCount is on. IUnknown is answered through the Theora interface.
HRESULT TheoraVideoFormatDouble::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_IUnknown || iid == host::IID_TheoraVideoFormat) {
    return Answer(static_cast<host::TheoraVideoFormat*>(this), object);
  }
  if (answersVideoFormat && iid == host::IID_VideoFormat) {
    return Answer(static_cast<host::VideoFormat*>(this), object);
  }
  return Answer(nullptr, object);
}

HRESULT TheoraVideoFormatDouble::Init() {
  Record("Init");
  ++inits;
  return S_OK;
}

// The fields can only be read from another double. A different implementation is logged as "other"
// and accepted with nothing copied; null is logged and then fails with E_POINTER.
HRESULT TheoraVideoFormatDouble::CopyFrom(host::VideoFormat* format) {
  auto* from = dynamic_cast<VideoFormatDouble*>(format);
  Record("CopyFrom", from != nullptr ? from->Kind() : (format == nullptr ? "null" : "other"));
  if (from == nullptr) return format == nullptr ? E_POINTER : S_OK;
  // These assignments overwrite whatever was set before, so values meant to differ from the source
  // must be set after CopyFrom. The bit count is not carried over.
  fourCC = from->fourCC;
  bitRate = from->bitRate;
  frameRate = from->frameRate;
  width = from->width;
  height = from->height;
  colorFormat = from->colorFormat;
  aspectX = from->aspectX;
  aspectY = from->aspectY;
  codec = from->codec;
  return S_OK;
}

// Earlier headers are dropped first, so a null or empty array leaves none. The entry is recorded
// after the copy because it reports the number of bytes taken.
HRESULT TheoraVideoFormatDouble::SetHeaders(platform::SAFEARRAY* array) {
  headers.clear();
  if (array != nullptr) {
    void* data = nullptr;
    // These starting values describe an empty range, so if the bounds cannot be read the copy
    // below is skipped.
    int32_t lower = 0, upper = -1;
    platform::SafeArrayGetLBound(array, 1, &lower);
    platform::SafeArrayGetUBound(array, 1, &upper);
    if (upper >= lower && platform::SUCCEEDED(platform::SafeArrayAccessData(array, &data))) {
      const auto* p = static_cast<const uint8_t*>(data);
      // The upper bound is inclusive: bounds 0 and 41 give 42 bytes. The data pointer already
      // stands at the first element, whatever the lower bound is.
      headers.assign(p, p + (upper - lower + 1));
      platform::SafeArrayUnaccessData(array);
    }
  }
  Record("SetHeaders", std::to_string(headers.size()));
  return S_OK;
}

// ---------------------------------------------------------------- video decoder

VideoDecoderDouble::VideoDecoderDouble(const VideoDecoderSettings& s)
    : DoubleObject("VideoDecoder"), settings(s), state(s.initialState) {}

VideoDecoderDouble::~VideoDecoderDouble() { DropHeld(); }

// Each frame in held carries one reference owned by the decoder, given back here for frames that
// were never collected.
void VideoDecoderDouble::DropHeld() {
  for (VideoFrameDouble* f : held) f->Release();
  held.clear();
}

HRESULT VideoDecoderDouble::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_IUnknown || iid == host::IID_VideoDecoder) {
    return Answer(static_cast<host::VideoDecoder*>(this), object);
  }
  return Answer(nullptr, object);
}

HRESULT VideoDecoderDouble::GetState(int32_t* out) {
  if (out == nullptr) return E_POINTER;
  *out = state;
  return S_OK;
}

HRESULT VideoDecoderDouble::GetOutputFormat(int32_t* colorFormat) {
  if (colorFormat == nullptr) return E_POINTER;
  *colorFormat = settings.outputColorFormat;
  return S_OK;
}

// A failing start result leaves the state as it was, and the call is logged either way.
HRESULT VideoDecoderDouble::Start() {
  Record("Start");
  if (platform::SUCCEEDED(settings.startResult)) state = 2;
  return settings.startResult;
}

// Frames still waiting are lost, so a caller that wants them must call Drain first. The list of
// received packets stays for the test to inspect.
HRESULT VideoDecoderDouble::Stop() {
  Record("Stop");
  state = 0;
  DropHeld();
  return S_OK;
}

// Notes the packet first, then queues at most one frame for GetFrame or Drain to hand out. A null
// sample counts as an empty packet and still yields a frame unless it is dropped or decoding is
// set to fail.
HRESULT VideoDecoderDouble::Decode(int32_t flags, host::MediaSample* sample) {
  Packet packet{{}, false, 0.0, false};
  if (sample != nullptr) {
    uint8_t* p = nullptr;
    int32_t size = 0;
    sample->GetPointer(&p);
    sample->GetSize(&size);
    if (p != nullptr && size > 0) packet.bytes.assign(p, p + size);
    VARIANT_BOOL has = 0;
    sample->HasStartTime(&has);
    packet.hasStart = has != 0;
    sample->GetStartTime(&packet.start);
    // The discontinuity mark is read from the double's own state, so it stays false for any other
    // kind of sample.
    if (auto* d = dynamic_cast<VideoSampleDouble*>(sample)) packet.discontinuity = d->state.discontinuity;
  }
  // A packet of 1024 bytes starting at 40 with flags 0 is logged as VideoDecoder.Decode(0, 1024
  // bytes, 40); without a start time the last part is missing.
  Record("Decode", std::to_string(flags) + ", " + std::to_string(packet.bytes.size()) + " bytes" +
                       (packet.hasStart ? ", " + Num(packet.start) : std::string()));
  // Taken before the packet is stored, so numbering starts at 0. Failed and dropped packets use up
  // a number too, which keeps packetIndex in step with packets.
  const int64_t index = static_cast<int64_t>(packets.size());
  packets.push_back(packet);
  if (platform::FAILED(settings.decodeResult)) return settings.decodeResult;
  // With dropEvery at 3, the packets with index 2, 5 and 8 produce no frame yet report success.
  // Zero turns dropping off.
  if (settings.dropEvery > 0 && (index + 1) % settings.dropEvery == 0) return S_OK;

  auto* frame = new VideoFrameDouble();
  // This reference belongs to held. GetFrame or Drain passes it to the caller, or DropHeld
  // releases it.
  frame->AddRef();
  frame->packetIndex = index;
  frame->colorFormat = settings.outputColorFormat;
  frame->width = openedWidth;
  frame->height = openedHeight;
  // Must follow the format, width and height assignments, since -1 derives the size from them. If
  // the size is refused, the frame is still queued, with an empty buffer.
  frame->Resize(-1);
  // Every byte holds the packet number plus one, so a test can trace pixels back to their packet:
  // index 0 fills with 1, and index 255 wraps to 0.
  std::fill(frame->state.buffer.begin(), frame->state.buffer.end(), static_cast<uint8_t>(index + 1));
  if (packet.hasStart) {
    frame->state.hasStart = true;
    frame->state.start = packet.start;
  }
  held.push_back(frame);
  return S_OK;
}

HRESULT VideoDecoderDouble::GetFrame(IUnknown** frame) {
  if (frame == nullptr) return E_POINTER;
  *frame = nullptr;
  // Imitates a decoder that lags behind its input. With a delay of 2, two held frames give nothing
  // and the third lets the oldest out; with 0 a frame is available right after Decode.
  if (static_cast<int64_t>(held.size()) <= settings.delay) {
    Record("GetFrame", "none");
    return S_OK;
  }
  VideoFrameDouble* f = held.front();
  held.erase(held.begin());
  *frame = static_cast<host::VideoFrame*>(f);  // the held reference moves out
  Record("GetFrame", std::to_string(f->packetIndex));
  return S_OK;
}

// Ignores the delay and gives one frame per call, oldest first, so callers repeat it until the
// frame comes back null.
HRESULT VideoDecoderDouble::Drain(IUnknown** frame) {
  if (frame == nullptr) return E_POINTER;
  *frame = nullptr;
  if (held.empty()) {
    Record("Drain", "none");
    return S_OK;
  }
  VideoFrameDouble* f = held.front();
  held.erase(held.begin());
  *frame = static_cast<host::VideoFrame*>(f);
  Record("Drain", std::to_string(f->packetIndex));
  return S_OK;
}

HRESULT VideoDecoderDouble::OpenWithFormat(host::VideoFormat* format) {
  auto* f = dynamic_cast<VideoFormatDouble*>(format);
  Record("OpenWithFormat", f != nullptr ? f->Kind() : (format == nullptr ? "null" : "other"));
  if (f != nullptr) {
    // A zero dimension keeps the value the decoder already had, while the codec is taken as it is.
    // All this happens before openResult is returned, so even a refused open changes these fields.
    if (f->width != 0) openedWidth = f->width;
    if (f->height != 0) openedHeight = f->height;
    openedCodec = f->codec;
  }
  return settings.openResult;
}

HRESULT VideoDecoderDouble::GetTransformFilter(IUnknown** filter) {
  Record("GetTransformFilter");
  if (filter == nullptr) return E_POINTER;
  *filter = nullptr;
  switch (settings.filter) {
    case FilterMode::kFail: return E_FAIL;
    case FilterMode::kNone: return S_OK;
    case FilterMode::kFilter:
    case FilterMode::kNoInterface: break;
  }
  // Each call makes a new filter that the decoder does not keep, so the caller's reference is the
  // only one. In kNoInterface mode this call succeeds and the failure comes at the caller's next
  // QueryInterface.
  auto* sub = new FrameTransformFilterDouble(settings.filter == FilterMode::kFilter);
  return HandOut(sub, IID_IUnknown, reinterpret_cast<void**>(filter));
}

// ---------------------------------------------------------------- audio

AudioDecoderDouble::AudioDecoderDouble(const AudioDecoderSettings& s)
    : DoubleObject("AudioDecoder"), settings(s) {}

HRESULT AudioDecoderDouble::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_IUnknown || iid == host::IID_AudioDecoder) {
    return Answer(static_cast<host::AudioDecoder*>(this), object);
  }
  return Answer(nullptr, object);
}

// The counter and the carried bytes are cleared even when the configured result is a failure.
HRESULT AudioDecoderDouble::Restart(int32_t mode) {
  Record("Restart", std::to_string(mode));
  inputsSinceRestart = 0;
  carried.clear();
  return settings.restartResult;
}

// Builds the wave format record placed before decoded samples: 18 bytes for one or two channels,
// 40 for more. Samples are always 16-bit, so stereo at 44100 gives an alignment of 4 and 4 * 44100
// = 176400 bytes per second.
Bytes AudioDecoderDouble::PcmRecord(uint32_t rate, uint16_t ch) {
  const bool extensible = ch > 2;
  Bytes f(extensible ? 40 : 18, 0);
  const uint32_t align = ch * 2u;
  Write16(&f[0], extensible ? platform::WAVE_FORMAT_EXTENSIBLE : platform::WAVE_FORMAT_PCM);
  Write16(&f[2], ch);
  Write32(&f[4], rate);
  Write32(&f[8], align * rate);
  Write16(&f[12], align);
  Write16(&f[14], 16);
  // The number of bytes after the first 18, here 40 - 18 = 22. GetOutput reads the same field on
  // its input to find where the payload starts.
  Write16(&f[16], extensible ? 22 : 0);
  if (extensible) {
    static const uint8_t kPcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                     0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    Write16(&f[18], 16);
    // Sets one speaker bit per channel from the lowest up: 6 channels give (1 << 6) - 1 = 0x3F.
    Write32(&f[20], (1u << ch) - 1u);
    std::memcpy(&f[24], kPcm, 16);
  }
  return f;
}

// Splits the input into format record and payload, then lets the settings decide whether the
// payload is swallowed, carried over or turned into samples. S_OK with a null output means that
// more input is needed.
HRESULT AudioDecoderDouble::GetOutput(IUnknown* input, IUnknown** output) {
  if (output == nullptr) return E_POINTER;
  *output = nullptr;
  Bytes in;
  if (input != nullptr) {
    platform::ComPtr<host::AudioSample> sample;
    if (platform::SUCCEEDED(input->QueryInterface(host::IID_AudioSample, sample.PutVoid())) && sample) {
      uint8_t* p = nullptr;
      int32_t size = 0, length = 0;
      sample->GetPointer(&p);
      sample->GetSize(&size);
      sample->GetLength(&length);
      // Bytes beyond the length are unused, and a length beyond the buffer must not be read.
      const int32_t n = std::min(size, length);
      if (p != nullptr && n > 0) in.assign(p, p + n);
    }
  }
  inputs.push_back(in);
  // The record is 18 bytes plus the extra size stored at offset 16. An input of 118 bytes has 100
  // bytes of payload when that size is 0 and 78 when it is 22. Anything shorter than 18 bytes
  // counts wholly as header.
  const size_t header = in.size() >= 18 ? 18 + Read16(&in[16]) : in.size();
  Record("GetOutput", std::to_string(in.size()) + " bytes");
  if (platform::FAILED(settings.outputResult)) return settings.outputResult;

  // The limit matters when the stored extra size reaches past the input: the payload is then empty
  // and the iterator stays in range.
  Bytes data(in.begin() + static_cast<std::ptrdiff_t>(std::min(header, in.size())), in.end());
  // With silentInputs at 2, the first two inputs after a restart or drain give no output and the
  // third does. An input that failed above is not counted.
  if (inputsSinceRestart++ < settings.silentInputs) {
    if (settings.carrySilentInput) carried.insert(carried.end(), data.begin(), data.end());
    return S_OK;
  }
  // Carried bytes came from earlier inputs, so they go in front.
  data.insert(data.begin(), carried.begin(), carried.end());
  carried.clear();
  // Holds back this input's own payload, so output runs one input late: with no silent inputs, A
  // gives nothing, B gives A, and Drain gives B.
  if (settings.holdLast) {
    const size_t mine = in.size() - std::min(header, in.size());
    carried.assign(data.end() - static_cast<std::ptrdiff_t>(mine), data.end());
    data.resize(data.size() - mine);
  }
  return Decoded(data, output);
}

// Hands out what was carried and starts the count of silent inputs afresh, as after a restart.
// With nothing carried it succeeds with a null output.
HRESULT AudioDecoderDouble::Drain(IUnknown** output) {
  if (output == nullptr) return E_POINTER;
  *output = nullptr;
  Bytes data;
  data.swap(carried);
  Record("Drain", std::to_string(data.size()) + " bytes");
  inputsSinceRestart = 0;
  return Decoded(data, output);
}

// Each payload byte becomes a 16-bit sample with that byte as its low half, repeated expansion
// times. For stereo, 100 bytes with an expansion of 2 give 400 bytes after the 18-byte record, 418
// in all.
HRESULT AudioDecoderDouble::Decoded(const Bytes& data, IUnknown** output) {
  if (data.empty()) return S_OK;
  const Bytes record = PcmRecord(sampleRate, static_cast<uint16_t>(channels));
  // Zero or a negative setting counts as 1, so payload is never lost here.
  const size_t expansion = static_cast<size_t>(std::max(1, settings.expansion));
  auto* out = new AudioSampleDouble();
  out->state.buffer = record;
  out->state.buffer.reserve(record.size() + data.size() * expansion * 2);
  for (uint8_t b : data) {
    for (size_t k = 0; k < expansion; ++k) {
      out->state.buffer.push_back(b);
      out->state.buffer.push_back(0);
    }
  }
  out->state.length = static_cast<int32_t>(out->state.buffer.size());
  return HandOut(out, IID_IUnknown, reinterpret_cast<void**>(output));
}

// Rate and channels go into the records of later output, so call this before GetOutput. Bits and
// flags are only logged; the samples stay 16-bit.
HRESULT AudioDecoderDouble::SetOutputFormat(uint32_t rate, int32_t ch, int32_t bits, int32_t flags) {
  Record("SetOutputFormat", std::to_string(rate) + ", " + std::to_string(ch) + ", " + std::to_string(bits) +
                                ", " + std::to_string(flags));
  sampleRate = rate;
  channels = ch;
  return S_OK;
}

AudioFormatDouble::AudioFormatDouble(const AudioFormatSettings& s) : DoubleObject("AudioFormat"), settings(s) {}

AudioFormatDouble::~AudioFormatDouble() {
  if (formatObject_ != nullptr) formatObject_->Release();
}

HRESULT AudioFormatDouble::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_IUnknown || iid == host::IID_AudioFormat) {
    return Answer(static_cast<host::AudioFormat*>(this), object);
  }
  return Answer(nullptr, object);
}

HRESULT AudioFormatDouble::GetFormatObject(IUnknown** object) {
  Record("GetFormatObject");
  return GiveFormatObject(settings.formatObject, Kind(), &formatObject_, object);
}

// Like the other setters of this class, it stores the value without checking it against the rest.
HRESULT AudioFormatDouble::SetFormatTag(uint32_t v) {
  Record("SetFormatTag", Hex(v));
  formatTag = v;
  return S_OK;
}

HRESULT AudioFormatDouble::SetSampleRate(uint32_t v) {
  Record("SetSampleRate", std::to_string(v));
  sampleRate = v;
  return S_OK;
}

HRESULT AudioFormatDouble::SetBitRate(int32_t v) {
  Record("SetBitRate", std::to_string(v));
  bitRate = v;
  return S_OK;
}

HRESULT AudioFormatDouble::SetChannels(int16_t v) {
  Record("SetChannels", std::to_string(v));
  channels = v;
  return S_OK;
}

HRESULT AudioFormatDouble::SetBitsPerSample(int32_t v) {
  Record("SetBitsPerSample", std::to_string(v));
  bitsPerSample = v;
  return S_OK;
}

HRESULT AudioFormatDouble::SetModeA(int32_t v) {
  Record("SetModeA", std::to_string(v));
  modeA = v;
  return S_OK;
}

HRESULT AudioFormatDouble::SetModeB(int32_t v) {
  Record("SetModeB", std::to_string(v));
  modeB = v;
  return S_OK;
}

// ---------------------------------------------------------------- text overlay

TextOverlayDouble::TextOverlayDouble(const TextOverlaySettings& s) : DoubleObject("TextOverlay"), settings(s) {}

HRESULT TextOverlayDouble::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_IUnknown || iid == host::IID_TextOverlay) {
    return Answer(static_cast<host::TextOverlay*>(this), object);
  }
  return Answer(nullptr, object);
}

HRESULT TextOverlayDouble::Render(IUnknown* frame) {
  // NaN marks a render where no start time could be read, because the frame was null or was no
  // MediaSample. It compares unequal to itself, so tests need std::isnan to find it in renders.
  double start = std::numeric_limits<double>::quiet_NaN();
  if (frame != nullptr) {
    platform::ComPtr<host::MediaSample> sample;
    if (platform::SUCCEEDED(frame->QueryInterface(host::IID_MediaSample, sample.PutVoid())) && sample) {
      sample->GetStartTime(&start);
    }
  }
  renders.push_back(start);
  Record("Render", frame == nullptr ? std::string("null") : Num(start));
  return settings.renderResult;
}

// Only string values are decoded. Other types are noted by their type number, so a VT_I4 argument
// is recorded as <vt 3>. Neither argument is freed here.
HRESULT TextOverlayDouble::SetParam(platform::BSTR name, platform::VARIANT value) {
  Param p{platform::Utf8FromBstr(name), {}};
  if (value.vt == platform::VT_BSTR) {
    p.value = platform::Utf8FromBstr(value.bstrVal);
  } else {
    p.value = "<vt " + std::to_string(value.vt) + ">";
  }
  params.push_back(p);
  Record("SetParam", p.name + ", " + p.value);
  return S_OK;
}

// ---------------------------------------------------------------- fixture

namespace {

// The one active fixture, set by its constructor and cleared by its destructor. The creator
// functions reach it through here, as they get no pointer of their own.
HostDoubles* current = nullptr;

// Indexed by the numeric value of HostClass, so the order must follow the enumeration. The texts
// equal the kind strings of the doubles and can be passed to NewestOf or LiveDoubles.
constexpr const char* kNames[kHostClassCount] = {
    "VideoDecoder", "VideoFormat", "AudioDecoder", "AudioFormat",       "TextOverlay",
    "VideoFrame",   "VideoSample", "AudioSample",  "TheoraVideoFormat",
};

// A plain function pointer cannot carry data, so the class is a template argument and each entry
// in kCreators is a separate instance.
template <HostClass C>
HRESULT Creator(IUnknown* outer, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  HostDoubles* f = HostDoubles::Current();
  if (f == nullptr) return platform::CLASS_E_CLASSNOTAVAILABLE;
  return f->Create(C, outer, iid, object);
}

// Must stay in the order of HostClass like kNames; a swapped entry would create the wrong double
// for a class id.
constexpr platform::CreatorFunction kCreators[kHostClassCount] = {
    Creator<HostClass::kVideoDecoder>, Creator<HostClass::kVideoFormat>, Creator<HostClass::kAudioDecoder>,
    Creator<HostClass::kAudioFormat>,  Creator<HostClass::kTextOverlay>, Creator<HostClass::kVideoFrame>,
    Creator<HostClass::kVideoSample>,  Creator<HostClass::kAudioSample>, Creator<HostClass::kTheoraVideoFormat>,
};

size_t Index(HostClass c) { return static_cast<size_t>(c); }

}  // namespace

const char* HostClassName(HostClass c) { return kNames[Index(c)]; }

const platform::GUID& HostClassId(HostClass c) {
  switch (c) {
    case HostClass::kVideoDecoder: return host::CLSID_VideoDecoder;
    case HostClass::kVideoFormat: return host::CLSID_VideoFormat;
    case HostClass::kAudioDecoder: return host::CLSID_AudioDecoder;
    case HostClass::kAudioFormat: return host::CLSID_AudioFormat;
    case HostClass::kTextOverlay: return host::CLSID_TextOverlay;
    case HostClass::kVideoFrame: return host::CLSID_VideoFrame;
    case HostClass::kVideoSample: return host::CLSID_VideoSample;
    case HostClass::kAudioSample: return host::CLSID_AudioSample;
    case HostClass::kTheoraVideoFormat: return host::CLSID_TheoraVideoFormat;
  }
  return host::CLSID_VideoDecoder;
}

HostDoubles::HostDoubles(std::vector<HostClass> leftOut) {
  // Two fixtures would compete for the same class ids and the same log, so the second ends the
  // process at once.
  if (current != nullptr) {
    std::fprintf(stderr, "HostDoubles: only one fixture at a time\n");
    std::abort();
  }
  // Set before any class is registered, so a creator can find the fixture from the first request
  // on.
  current = this;
  creation_.fill(Creation::kNormal);
  SharedLog().Clear();
  for (size_t i = 0; i < kHostClassCount; ++i) {
    const auto c = static_cast<HostClass>(i);
    if (std::find(leftOut.begin(), leftOut.end(), c) == leftOut.end()) Register(c);
  }
}

// Revokes only what this fixture registered, and clears current last. Doubles that are still
// referenced live on; the fixture does not own them.
HostDoubles::~HostDoubles() {
  for (size_t i = 0; i < kHostClassCount; ++i) {
    if (registered_[i]) platform::RevokeClassObject(HostClassId(static_cast<HostClass>(i)));
  }
  SharedLog().Clear();
  current = nullptr;
}

void HostDoubles::Register(HostClass c) {
  // The flag is raised only on success, so the destructor does not revoke a class that was never
  // registered here.
  if (platform::SUCCEEDED(platform::RegisterClassCreator(HostClassId(c), kCreators[Index(c)], nullptr, nullptr))) {
    registered_[Index(c)] = true;
  }
}

// Lowering the flag makes a second call harmless and stops the destructor from revoking the class
// again.
void HostDoubles::LeaveOut(HostClass c) {
  if (registered_[Index(c)]) platform::RevokeClassObject(HostClassId(c));
  registered_[Index(c)] = false;
}

// Affects requests made from now on. The class stays registered, so a request still reaches Create
// and is counted, unlike after LeaveOut.
void HostDoubles::SetCreation(HostClass c, Creation how) { creation_[Index(c)] = how; }

size_t HostDoubles::Requests(HostClass c) const { return requests_[Index(c)]; }

HostDoubles* HostDoubles::Current() { return current; }

HRESULT HostDoubles::Create(HostClass c, IUnknown* outer, REFIID iid, void** object) {
  // Counted before any refusal, so Requests includes the attempts that fail.
  ++requests_[Index(c)];
  if (outer != nullptr) return platform::CLASS_E_NOAGGREGATION;
  switch (creation_[Index(c)]) {
    case Creation::kFail: return platform::E_OUTOFMEMORY;
    // Success without an object: Creator has already cleared the pointer, so the caller sees S_OK
    // and null.
    case Creation::kNullObject: return S_OK;
    case Creation::kNormal: break;
  }
  // HandOut destroys the new double if it lacks the requested interface, so a failed request
  // leaves no live object behind.
  switch (c) {
    case HostClass::kVideoDecoder: return HandOut(new VideoDecoderDouble(videoDecoder), iid, object);
    case HostClass::kVideoFormat: return HandOut(new VideoFormatDouble(videoFormat), iid, object);
    case HostClass::kAudioDecoder: return HandOut(new AudioDecoderDouble(audioDecoder), iid, object);
    case HostClass::kAudioFormat: return HandOut(new AudioFormatDouble(audioFormat), iid, object);
    case HostClass::kTextOverlay: return HandOut(new TextOverlayDouble(textOverlay), iid, object);
    case HostClass::kVideoFrame: return HandOut(new VideoFrameDouble(), iid, object);
    case HostClass::kVideoSample: return HandOut(new VideoSampleDouble(), iid, object);
    case HostClass::kAudioSample: return HandOut(new AudioSampleDouble(), iid, object);
    case HostClass::kTheoraVideoFormat: return HandOut(new TheoraVideoFormatDouble(theoraFormat), iid, object);
  }
  return E_FAIL;
}

// Searches from the back because the list is in order of creation. The pointer comes without a
// reference and is null if no double of that kind is alive.
DoubleObject* HostDoubles::NewestOf(const std::string& kind) {
  std::lock_guard<std::mutex> lock(Live().mutex);
  const auto& v = Live().objects;
  for (auto it = v.rbegin(); it != v.rend(); ++it) {
    if ((*it)->Kind() == kind) return *it;
  }
  return nullptr;
}

// ---------------------------------------------------------------- decompressor

struct DecompressorDouble::Shared {
  // Guards the fields below that change while the codec is in use. The struct is held jointly by
  // the double, the install callback and each open instance, so a late close still finds it.
  mutable std::mutex mutex;
  DecompressorSettings settings;
  std::vector<std::string> calls;
  std::vector<Bytes> inputs;
  int32_t open = 0;
  platform::BITMAPINFOHEADER lastInput{};

  // The inner block releases this mutex before the shared log takes its own, so the two are never
  // held together. Callers must not hold the mutex either, since it cannot be locked twice by one
  // thread.
  void Log(const std::string& entry) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      calls.push_back(entry);
    }
    SharedLog().Add(entry);
  }
};

namespace {

class DecompressorInstance final : public platform::InstalledCodec {
 public:
  explicit DecompressorInstance(std::shared_ptr<DecompressorDouble::Shared> s) : shared(std::move(s)) {
    std::lock_guard<std::mutex> lock(shared->mutex);
    ++shared->open;
  }
  // The lock ends before Log, which takes the same mutex. The count drops first, so whoever sees
  // the Close entry also sees the lower number.
  ~DecompressorInstance() override {
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      --shared->open;
    }
    shared->Log("Decompressor.Close()");
  }

  // Stands in for the driver's message handler: each known message is logged and answered from the
  // settings, and any other gets ICERR_UNSUPPORTED without an entry.
  intptr_t Message(uint32_t message, intptr_t p1, intptr_t p2) override {
    const DecompressorSettings s = shared->settings;
    switch (message) {
      case platform::ICM_DECOMPRESS_QUERY:
        Remember(p1);
        shared->Log("Decompressor.Query()");
        return s.acceptQuery ? platform::ICERR_OK : platform::ICERR_BADFORMAT;
      case platform::ICM_DECOMPRESS_GET_FORMAT:
        shared->Log("Decompressor.GetFormat()");
        return platform::ICERR_OK;
      case platform::ICM_DECOMPRESS_BEGIN:
        Remember(p1);
        shared->Log("Decompressor.Begin()");
        return s.acceptBegin ? platform::ICERR_OK : platform::ICERR_BADFORMAT;
      case platform::ICM_DECOMPRESS: {
        auto* d = reinterpret_cast<platform::ICDECOMPRESS*>(p1);
        (void)p2;
        size_t inSize = 0;
        // Without a header or data the size stays 0, and the call is still logged but adds nothing
        // to inputs.
        if (d != nullptr && d->lpbiInput != nullptr && d->lpInput != nullptr) {
          // The input header's image size is taken as the number of compressed bytes, so the
          // caller has to set it for each frame.
          inSize = d->lpbiInput->biSizeImage;
          const auto* in = static_cast<const uint8_t*>(d->lpInput);
          std::lock_guard<std::mutex> lock(shared->mutex);
          shared->inputs.emplace_back(in, in + inSize);
        }
        shared->Log("Decompressor.Decompress(" + Hex(d != nullptr ? d->dwFlags : 0) + ", " +
                    std::to_string(inSize) + ")");
        if (d != nullptr && d->lpbiOutput != nullptr && d->lpOutput != nullptr) {
          const platform::BITMAPINFOHEADER& o = *d->lpbiOutput;
          size_t n = o.biSizeImage;
          // A zero image size is replaced by one computed without row padding: 320 x -240 at 24
          // bits gives 320 * 240 * 3 = 230400. The division drops any remainder, so 12 bits count
          // as one byte.
          if (n == 0) {
            n = static_cast<size_t>(std::abs(static_cast<int64_t>(o.biWidth)) *
                                    std::abs(static_cast<int64_t>(o.biHeight)) * (o.biBitCount / 8));
          }
          // The output is filled even when decompressResult is an error, so the pattern alone does
          // not prove success.
          std::memset(d->lpOutput, s.pattern, n);
        }
        return s.decompressResult;
      }
      case platform::ICM_DECOMPRESS_END:
        shared->Log("Decompressor.End()");
        return platform::ICERR_OK;
      default:
        return platform::ICERR_UNSUPPORTED;
    }
  }

 private:
  // Keeps the fixed-size header only, not data that may follow it. A null pointer leaves the
  // previous header in place.
  void Remember(intptr_t p1) {
    if (p1 == 0) return;
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->lastInput = *reinterpret_cast<const platform::BITMAPINFOHEADER*>(p1);
  }
  std::shared_ptr<DecompressorDouble::Shared> shared;
};

}  // namespace

DecompressorDouble::DecompressorDouble(DecompressorSettings settings, uint32_t handler)
    : handler_(handler), shared_(std::make_shared<Shared>()) {
  // Filled in before ICInstall, because the callback reads the settings as soon as someone opens
  // the codec.
  shared_->settings = settings;
  // The callback captures this shared pointer instead of the object, so it stays valid however
  // long the callback is kept.
  std::shared_ptr<Shared> shared = shared_;
  installed_ = platform::ICInstall(
      platform::ICTYPE_VIDEO, handler, u"Test decompressor",
      [shared](uint32_t mode) -> std::unique_ptr<platform::InstalledCodec> {
        // Logged before the decision, so refused attempts and their mode show up as well. A null
        // return refuses the open; no instance is then made and the open count does not change.
        shared->Log("Decompressor.Open(" + std::to_string(mode) + ")");
        if (!shared->settings.opens || mode != platform::ICMODE_DECOMPRESS) return nullptr;
        return std::make_unique<DecompressorInstance>(shared);
      });
}

// Removes the codec only if the install succeeded. Instances that are still open keep the shared
// state alive on their own.
DecompressorDouble::~DecompressorDouble() {
  if (installed_) platform::ICRemove(platform::ICTYPE_VIDEO, handler_);
}

std::vector<std::string> DecompressorDouble::Calls() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->calls;
}

// Looks only at this decompressor's own calls, and needs the full text, such as
// Decompressor.Begin().
size_t DecompressorDouble::CountOf(const std::string& entry) const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return static_cast<size_t>(std::count(shared_->calls.begin(), shared_->calls.end(), entry));
}

std::vector<Bytes> DecompressorDouble::Inputs() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->inputs;
}

// Counts instances opened and not yet closed; a value above 0 at the end of a test means that a
// handle was left open.
int32_t DecompressorDouble::OpenInstances() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->open;
}

// Gives the header from the latest query or begin message that carried one, or an all-zero header
// before the first.
platform::BITMAPINFOHEADER DecompressorDouble::LastInputFormat() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->lastInput;
}

}  // namespace hostdoubles
