// Recording doubles of the host's media controls and per-call objects, for
// tests of the component and its read paths.
//
// Every double records each call it receives, with its arguments, twice: in
// its own log (Calls()) and in one process-wide ordered log (SharedLog()),
// both as "Object.Method(args)" strings, e.g. "VideoFormat.SetWidth(320)" or
// "AudioDecoder.SetOutputFormat(44100, 2, 16, 0)". Integers are written in
// decimal, FourCCs, colour-format codes and format tags in hexadecimal
// ("VideoFormat.SetFourCC(0x44495658)"), doubles as std::ostream writes them
// (29.97, 33.3333). Calls that only read (GetPointer, GetSize, GetLength,
// HasStartTime, GetStartTime, HasDuration, GetDuration, GetPlanePointer,
// GetPlanePitch, GetFrameRate, GetState) are not recorded, so that the logs
// show what the component asked for rather than how it looked.
//
// HostDoubles is the fixture: it registers a creator for each class under
// host::CLSID_* in the platform class registry, can leave any class out or
// make its creation fail, applies per-class settings to the doubles it makes,
// finds the live doubles, and revokes everything when it goes. Every double
// object alive in the process (those the fixture made, the objects the
// doubles hand out, the frames the video decoder makes) is counted by
// LiveDoubles(), so a test can check that nothing stays referenced.
//
// DecompressorDouble installs an installable video decompressor with the
// platform's video compression manager and records the messages it gets.
//
// Doubles are not thread-safe beyond the shared log and the live list: one
// thread at a time may call a double (the component's lock sees to that).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "norvogmfile3/host_ids.h"
#include "norvogmfile3/media_controls.h"
#include "norvogmfile3/media_samples.h"
#include "norvogmfile3/types.h"
#include "norvogmfile3/unknown.h"
#include "platform/video_compression.h"

namespace hostdoubles {

using platform::HRESULT;
using platform::IUnknown;
using platform::REFIID;
using platform::VARIANT_BOOL;
using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------- logs

// The ordered log of calls of every double, process-wide.
class CallLog {
 public:
  void Add(const std::string& entry);
  std::vector<std::string> Entries() const;
  // The entries that start with prefix ("AudioFormat." for one object kind,
  // "AudioFormat.Set" for its setters), in order.
  std::vector<std::string> Matching(const std::string& prefix) const;
  // Position of the first entry equal to entry at or after from, or -1.
  long IndexOf(const std::string& entry, size_t from = 0) const;
  size_t Count(const std::string& entry) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

CallLog& SharedLog();

// What all doubles share: the reference count, the logs and the live list.
// The count starts at 0; the last Release destroys the object.
class DoubleObject {
 public:
  DoubleObject(const DoubleObject&) = delete;
  DoubleObject& operator=(const DoubleObject&) = delete;

  // "VideoDecoder", "VideoFormat", "AudioDecoder", "AudioFormat",
  // "TextOverlay", "VideoFrame", "VideoSample", "AudioSample",
  // "TheoraVideoFormat", "FrameTransformFilter", "FormatObject".
  const std::string& Kind() const { return kind_; }
  // This object's calls, "Kind.Method(args)", in order.
  const std::vector<std::string>& Calls() const { return calls_; }
  // Calls whose method is method ("SetWidth"), and how many there were.
  std::vector<std::string> CallsTo(const std::string& method) const;
  size_t CountOf(const std::string& method) const { return CallsTo(method).size(); }
  void ClearCalls() { calls_.clear(); }
  // The current reference count (for leak checks).
  uint32_t References() const { return refs_.Value(); }

 protected:
  explicit DoubleObject(std::string kind);
  virtual ~DoubleObject();
  void Record(const std::string& method, const std::string& args = "");
  uint32_t AddRefImpl() { return refs_.Increment(); }
  uint32_t ReleaseImpl();
  // Answers *object with p (AddRef'd) when p is set, else E_NOINTERFACE.
  HRESULT Answer(IUnknown* p, void** object);

 private:
  std::string kind_;
  std::vector<std::string> calls_;
  platform::RefCount refs_;
};

// Double objects alive in the process, in creation order.
size_t LiveDoubles();
// Those of one kind ("VideoFrame").
size_t LiveDoubles(const std::string& kind);
std::vector<DoubleObject*> LiveDoubleList();

// Text helpers for args.
std::string Hex(uint32_t v);
std::string Num(double v);

// ---------------------------------------------------------------- per-call objects

// A buffer with times, as the samples and frames share it.
struct SampleState {
  Bytes buffer;
  int32_t length = 0;  // AudioSample: bytes of data (Allocate sets it to the size)
  bool discontinuity = false;
  bool hasStart = false;
  double start = 0.0;
  bool hasDuration = false;
  double duration = 0.0;
};

// A picture: answers VideoFrame and MediaSample (one object, both views).
// Allocate(-1) sizes the buffer from width x |height| x bytes per pixel of
// the colour format: 2 is I420 (three planes: Y of w x h, U and V of
// w/2 x h/2, pitches w, w/2, w/2), 0x800 two bytes, 0x200 and 0x80000200
// three, 0x40 four, any other code (or none set) three. Width and height
// default to 16 x 16 when they were never set. Allocate(n >= 0) makes n
// bytes (one plane of pitch width x bytes per pixel). The buffer starts
// zeroed.
class VideoFrameDouble final : public DoubleObject, public host::VideoFrame, public host::MediaSample {
 public:
  static constexpr int32_t kDefaultSize = 16;
  VideoFrameDouble();

  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }

  HRESULT Allocate(int32_t size) override;
  HRESULT GetPointer(uint8_t** pointer) override;
  HRESULT GetSize(int32_t* size) override;
  HRESULT SetDiscontinuity(VARIANT_BOOL discontinuity) override;
  HRESULT HasStartTime(VARIANT_BOOL* has) override;
  HRESULT GetStartTime(double* ms) override;
  HRESULT SetStartTime(double ms) override;
  HRESULT HasDuration(VARIANT_BOOL* has) override;
  HRESULT GetDuration(double* ms) override;
  HRESULT SetDuration(double ms) override;
  HRESULT GetPlanePointer(int32_t plane, uint8_t** pointer) override;
  HRESULT GetPlanePitch(int32_t plane, int32_t* bytesPerRow) override;
  HRESULT SetColorFormat(int32_t code) override;
  HRESULT Prepare() override;
  HRESULT SetWidth(int32_t width) override;
  HRESULT SetHeight(int32_t height) override;
  HRESULT SetAspectX(int32_t x) override;
  HRESULT SetAspectY(int32_t y) override;
  HRESULT SetMode(int32_t mode) override;

  // Allocate without the log entry (for doubles that make frames).
  HRESULT Resize(int32_t size);
  // Bytes per pixel of a colour code (2 for I420 means 1.5: see Allocate).
  static int32_t BytesPerPixel(int32_t colorFormat);

  SampleState state;
  bool widthSet = false, heightSet = false;
  int32_t width = kDefaultSize, height = kDefaultSize;
  int32_t colorFormat = 0;
  int32_t aspectX = 0, aspectY = 0, mode = 0;
  int32_t prepared = 0;  // Prepare calls
  // Which packet of the VideoDecoder double made it (0-based), -1 for
  // frames made otherwise.
  int64_t packetIndex = -1;
};

// A compressed video packet for the host's decoder: MediaSample only.
// Allocate(n) makes n zeroed bytes (n < 0: none).
class VideoSampleDouble final : public DoubleObject, public host::MediaSample {
 public:
  VideoSampleDouble();
  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }
  HRESULT Allocate(int32_t size) override;
  HRESULT GetPointer(uint8_t** pointer) override;
  HRESULT GetSize(int32_t* size) override;
  HRESULT SetDiscontinuity(VARIANT_BOOL discontinuity) override;
  HRESULT HasStartTime(VARIANT_BOOL* has) override;
  HRESULT GetStartTime(double* ms) override;
  HRESULT SetStartTime(double ms) override;
  HRESULT HasDuration(VARIANT_BOOL* has) override;
  HRESULT GetDuration(double* ms) override;
  HRESULT SetDuration(double ms) override;

  SampleState state;
};

// Audio in or out: AudioSample only. Allocate(n) makes n zeroed bytes and
// sets the length to n as well; SetLength changes only the length.
class AudioSampleDouble final : public DoubleObject, public host::AudioSample {
 public:
  AudioSampleDouble();
  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }
  HRESULT Allocate(int32_t size) override;
  HRESULT GetPointer(uint8_t** pointer) override;
  HRESULT GetSize(int32_t* size) override;
  HRESULT GetLength(int32_t* length) override;
  HRESULT SetLength(int32_t length) override;
  HRESULT SetStartTime(double ms) override;
  HRESULT SetDuration(double ms) override;

  SampleState state;
};

// ---------------------------------------------------------------- controls

// What a format hands out by GetFormatObject: an object answering only
// IUnknown. It carries the kind of format it belongs to.
class FormatObjectDouble final : public DoubleObject, public IUnknown {
 public:
  explicit FormatObjectDouble(std::string owner);
  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }
  const std::string owner;
};

// The decoder's transform filter sub-object: IUnknown and, unless told
// otherwise, FrameTransformFilter.
class FrameTransformFilterDouble final : public DoubleObject, public host::FrameTransformFilter {
 public:
  explicit FrameTransformFilterDouble(bool answersFilter);
  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }
  const bool answersFilter;
};

// What GetFormatObject gives.
enum class FormatObjectMode { kObject, kNone, kFail };

struct VideoFormatSettings {
  FormatObjectMode formatObject = FormatObjectMode::kObject;
  // Whether it answers VideoFormatBitCount (recording SetBitCount).
  bool answersBitCount = false;
};

// The description the component gives the decoder. Setters store their
// value; GetFrameRate returns the rate last set (0 before). GetFormatObject
// hands out one FormatObjectDouble per format object, made on first use and
// kept (so its References() show what callers still hold: 1 is the
// format's own).
class VideoFormatDouble : public DoubleObject, public host::VideoFormat, public host::VideoFormatBitCount {
 public:
  explicit VideoFormatDouble(const VideoFormatSettings& settings, std::string kind = "VideoFormat");
  ~VideoFormatDouble() override;
  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }
  HRESULT GetFormatObject(IUnknown** object) override;
  HRESULT SetFourCC(uint32_t fourCC) override;
  HRESULT SetBitRate(int32_t bitsPerSecond) override;
  HRESULT GetFrameRate(double* fps) override;
  HRESULT SetFrameRate(double fps) override;
  HRESULT SetWidth(int32_t width) override;
  HRESULT SetHeight(int32_t height) override;
  HRESULT SetColorFormat(int32_t code) override;
  HRESULT SetAspectX(int32_t x) override;
  HRESULT SetAspectY(int32_t y) override;
  HRESULT SetCodec(int32_t codec) override;
  HRESULT SetBitCount(int32_t bits) override;

  // The format object handed out, or null before the first GetFormatObject.
  FormatObjectDouble* FormatObject() const { return formatObject_; }

  VideoFormatSettings settings;
  uint32_t fourCC = 0;
  int32_t bitRate = 0;
  double frameRate = 0.0;
  int32_t width = 0, height = 0;
  int32_t colorFormat = 0;
  int32_t aspectX = 0, aspectY = 0;
  int32_t codec = 0;
  int32_t bitCount = 0;

 private:
  FormatObjectDouble* formatObject_ = nullptr;  // counted
};

struct TheoraVideoFormatSettings {
  // Whether the object answers VideoFormat too (the component then uses it
  // in place of the format made at construction).
  bool answersVideoFormat = true;
  VideoFormatSettings format;
};

// The Theora format: a VideoFormat double that also takes Init, CopyFrom
// (copies every stored field of another VideoFormat double) and SetHeaders
// (keeps the array's bytes in headers).
class TheoraVideoFormatDouble final : public VideoFormatDouble, public host::TheoraVideoFormat {
 public:
  explicit TheoraVideoFormatDouble(const TheoraVideoFormatSettings& settings);
  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }
  HRESULT Init() override;
  HRESULT CopyFrom(host::VideoFormat* format) override;
  HRESULT SetHeaders(platform::SAFEARRAY* headers) override;

  const bool answersVideoFormat;
  Bytes headers;
  int32_t inits = 0;
};

// How the VideoDecoder double's GetTransformFilter answers.
enum class FilterMode {
  kFilter,       // a FrameTransformFilterDouble answering FrameTransformFilter
  kNone,         // S_OK and no object
  kNoInterface,  // an object that does not answer FrameTransformFilter
  kFail,         // E_FAIL and no object
};

struct VideoDecoderSettings {
  FilterMode filter = FilterMode::kFilter;
  int32_t outputColorFormat = 2;   // GetOutputFormat
  int32_t initialState = 0;        // GetState before any Start or Stop
  HRESULT openResult = platform::S_OK;
  HRESULT startResult = platform::S_OK;
  HRESULT decodeResult = platform::S_OK;
  // GetFrame hands a frame out only once more than `delay` frames are held,
  // like a decoder that reorders; Drain hands the held ones out at the end.
  int32_t delay = 0;
  // Every n-th packet (1-based) makes no frame at all; 0 for none.
  int32_t dropEvery = 0;
};

// The host's video decoder. OpenWithFormat remembers the format (width and
// height are taken from a VideoFormat double); Start sets the state to 2,
// Stop to 0 and forgets the held frames. Decode makes one VideoFrameDouble
// per packet: colour format outputColorFormat, the opened format's width
// and height, start time the packet's (when it has one), packetIndex the
// packet's number since the decoder was made, allocated with Allocate(-1)
// and every byte set to the low byte of packetIndex + 1. Decode keeps a
// copy of each packet's bytes in packets.
class VideoDecoderDouble final : public DoubleObject, public host::VideoDecoder {
 public:
  explicit VideoDecoderDouble(const VideoDecoderSettings& settings);
  ~VideoDecoderDouble() override;
  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }
  HRESULT GetState(int32_t* state) override;
  HRESULT GetOutputFormat(int32_t* colorFormat) override;
  HRESULT Start() override;
  HRESULT Stop() override;
  HRESULT Decode(int32_t flags, host::MediaSample* sample) override;
  HRESULT GetFrame(IUnknown** frame) override;
  HRESULT OpenWithFormat(host::VideoFormat* format) override;
  HRESULT GetTransformFilter(IUnknown** filter) override;
  HRESULT Drain(IUnknown** frame) override;

  VideoDecoderSettings settings;
  int32_t state = 0;
  int32_t openedWidth = VideoFrameDouble::kDefaultSize;
  int32_t openedHeight = VideoFrameDouble::kDefaultSize;
  int32_t openedCodec = 0;
  struct Packet {
    Bytes bytes;
    bool hasStart;
    double start;
    bool discontinuity;
  };
  std::vector<Packet> packets;
  // Frames made and not yet handed out (counted references).
  std::vector<VideoFrameDouble*> held;

 private:
  void DropHeld();
};

struct AudioDecoderSettings {
  HRESULT restartResult = platform::S_OK;
  HRESULT outputResult = platform::S_OK;
  // 16-bit output samples per input byte.
  int32_t expansion = 1;
  // The first `silentInputs` GetOutput calls after creation (or Restart)
  // hand out nothing; with carrySilentInput their bytes come out with the
  // next output, otherwise they are dropped.
  int32_t silentInputs = 0;
  bool carrySilentInput = true;
  // Each output holds back the data of the input that made it, as a parser
  // holds its last frame; it comes out with the next output or from Drain.
  bool holdLast = false;
};

// The host's audio decoder. GetOutput reads the input AudioSample (length
// bytes: a WAVEFORMATEX of 18 + cbSize bytes, then the data) and hands out
// an AudioSampleDouble holding the PCM format record for the rate and
// channels last given to SetOutputFormat at 16 bits (18 bytes, or the
// 40-byte extensible record for more than two channels) followed by
// `expansion` little-endian 16-bit samples per data byte, each the byte's
// value (0x00bb); size and length are the whole. An input without data
// bytes gives no output. Drain hands out what is carried the same way
// (recorded as "Drain" with the byte count) and forgets it.
class AudioDecoderDouble final : public DoubleObject, public host::AudioDecoder {
 public:
  explicit AudioDecoderDouble(const AudioDecoderSettings& settings);
  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }
  HRESULT Restart(int32_t mode) override;
  HRESULT GetOutput(IUnknown* input, IUnknown** output) override;
  HRESULT SetOutputFormat(uint32_t sampleRate, int32_t channels, int32_t bitsPerSample,
                          int32_t flags) override;
  HRESULT Drain(IUnknown** output) override;

  // The PCM format record GetOutput writes.
  static Bytes PcmRecord(uint32_t sampleRate, uint16_t channels);
  // The decoded sample for the data bytes; none when there are none.
  HRESULT Decoded(const Bytes& data, IUnknown** output);

  AudioDecoderSettings settings;
  uint32_t sampleRate = 0;
  int32_t channels = 0;
  // Every input as it came (format record and data), in order.
  std::vector<Bytes> inputs;
  // Data bytes of inputs that gave nothing yet (carried to the next output).
  Bytes carried;
  int32_t inputsSinceRestart = 0;
};

struct AudioFormatSettings {
  FormatObjectMode formatObject = FormatObjectMode::kObject;
};

// The audio format description: setters store; GetFormatObject as for video.
class AudioFormatDouble final : public DoubleObject, public host::AudioFormat {
 public:
  explicit AudioFormatDouble(const AudioFormatSettings& settings);
  ~AudioFormatDouble() override;
  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }
  HRESULT GetFormatObject(IUnknown** object) override;
  HRESULT SetFormatTag(uint32_t tag) override;
  HRESULT SetSampleRate(uint32_t rate) override;
  HRESULT SetBitRate(int32_t bitsPerSecond) override;
  HRESULT SetChannels(int16_t channels) override;
  HRESULT SetBitsPerSample(int32_t bits) override;
  HRESULT SetModeA(int32_t mode) override;
  HRESULT SetModeB(int32_t mode) override;

  FormatObjectDouble* FormatObject() const { return formatObject_; }

  AudioFormatSettings settings;
  uint32_t formatTag = 0, sampleRate = 0;
  int32_t bitRate = 0;
  int16_t channels = 0;
  int32_t bitsPerSample = 0, modeA = 0, modeB = 0;

 private:
  FormatObjectDouble* formatObject_ = nullptr;  // counted
};

struct TextOverlaySettings {
  HRESULT renderResult = platform::S_OK;
};

// The subtitle overlay: keeps every SetParam (name, value as UTF-8; a value
// that is not a string is written as "<vt N>") and every Render (the frame's
// start time when it answers MediaSample, else NaN).
// Logged as "TextOverlay.SetParam(SetText, <SetText>...)" and
// "TextOverlay.Render(40)".
class TextOverlayDouble final : public DoubleObject, public host::TextOverlay {
 public:
  explicit TextOverlayDouble(const TextOverlaySettings& settings);
  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }
  HRESULT Render(IUnknown* frame) override;
  HRESULT SetParam(platform::BSTR name, platform::VARIANT value) override;

  TextOverlaySettings settings;
  struct Param {
    std::string name;
    std::string value;
  };
  std::vector<Param> params;
  std::vector<double> renders;
};

// ---------------------------------------------------------------- fixture

enum class HostClass {
  kVideoDecoder,
  kVideoFormat,
  kAudioDecoder,
  kAudioFormat,
  kTextOverlay,
  kVideoFrame,
  kVideoSample,
  kAudioSample,
  kTheoraVideoFormat,
};
inline constexpr size_t kHostClassCount = 9;
// "VideoDecoder", ... as Kind() names them.
const char* HostClassName(HostClass c);
const platform::GUID& HostClassId(HostClass c);

// How the registered creator of a class answers.
enum class Creation {
  kNormal,      // makes the double
  kFail,        // E_OUTOFMEMORY, no object
  kNullObject,  // S_OK but no object
};

// Registers every double (but those left out) and revokes all of them (and
// clears the shared log) when it goes. One fixture at a time per process.
class HostDoubles {
 public:
  explicit HostDoubles(std::vector<HostClass> leftOut = {});
  ~HostDoubles();
  HostDoubles(const HostDoubles&) = delete;
  HostDoubles& operator=(const HostDoubles&) = delete;

  // Registers the class's creator again, or revokes it.
  void Register(HostClass c);
  void LeaveOut(HostClass c);
  void SetCreation(HostClass c, Creation how);

  // Read when each double is made; change them before the component makes
  // the object they apply to.
  VideoDecoderSettings videoDecoder;
  VideoFormatSettings videoFormat;
  AudioDecoderSettings audioDecoder;
  AudioFormatSettings audioFormat;
  TextOverlaySettings textOverlay;
  TheoraVideoFormatSettings theoraFormat;

  // How many objects of the class the registry was asked for, made or not.
  size_t Requests(HostClass c) const;
  // The newest live double of the class made through the registry, or null.
  template <class T>
  T* Newest(HostClass c) const {
    return dynamic_cast<T*>(NewestOf(HostClassName(c)));
  }
  VideoDecoderDouble* VideoDecoder() const { return Newest<VideoDecoderDouble>(HostClass::kVideoDecoder); }
  VideoFormatDouble* VideoFormat() const { return Newest<VideoFormatDouble>(HostClass::kVideoFormat); }
  AudioDecoderDouble* AudioDecoder() const { return Newest<AudioDecoderDouble>(HostClass::kAudioDecoder); }
  AudioFormatDouble* AudioFormat() const { return Newest<AudioFormatDouble>(HostClass::kAudioFormat); }
  TextOverlayDouble* TextOverlay() const { return Newest<TextOverlayDouble>(HostClass::kTextOverlay); }
  TheoraVideoFormatDouble* TheoraFormat() const {
    return Newest<TheoraVideoFormatDouble>(HostClass::kTheoraVideoFormat);
  }

  CallLog& Log() const { return SharedLog(); }

  // For the creators: the fixture in charge, or null.
  static HostDoubles* Current();
  HRESULT Create(HostClass c, IUnknown* outer, REFIID iid, void** object);

 private:
  static DoubleObject* NewestOf(const std::string& kind);
  std::array<bool, kHostClassCount> registered_{};
  std::array<Creation, kHostClassCount> creation_{};
  std::array<size_t, kHostClassCount> requests_{};
};

// ---------------------------------------------------------------- decompressor

struct DecompressorSettings {
  bool opens = true;         // ICOpen in decompress mode gives an instance
  bool acceptQuery = true;   // ICM_DECOMPRESS_QUERY answers ICERR_OK
  bool acceptBegin = true;   // ICM_DECOMPRESS_BEGIN answers ICERR_OK
  intptr_t decompressResult = platform::ICERR_OK;
  uint8_t pattern = 0xA5;    // ICM_DECOMPRESS fills the output with it
};

// An installed decompressor (type 'vidc', the given handler), removed again
// when the object goes. ICM_DECOMPRESS writes `pattern` over the output's
// biSizeImage bytes (or |width| x |height| x biBitCount/8 when that is 0)
// and keeps a copy of each input packet (biSizeImage bytes of lpInput).
// Logs "Decompressor.Open(mode)", "Decompressor.Query", "Decompressor.GetFormat",
// "Decompressor.Begin", "Decompressor.Decompress(flags, bytes)",
// "Decompressor.End", "Decompressor.Close" in the shared log and in calls.
class DecompressorDouble {
 public:
  explicit DecompressorDouble(DecompressorSettings settings = {},
                              uint32_t handler = platform::MakeFourCC('N', 'R', 'V', 'D'));
  ~DecompressorDouble();
  DecompressorDouble(const DecompressorDouble&) = delete;
  DecompressorDouble& operator=(const DecompressorDouble&) = delete;

  bool Installed() const { return installed_; }
  std::vector<std::string> Calls() const;
  size_t CountOf(const std::string& entry) const;
  std::vector<Bytes> Inputs() const;
  // Instances open now.
  int32_t OpenInstances() const;
  // The input format the last QUERY or BEGIN saw.
  platform::BITMAPINFOHEADER LastInputFormat() const;

  struct Shared;

 private:
  uint32_t handler_;
  bool installed_ = false;
  std::shared_ptr<Shared> shared_;
};

}  // namespace hostdoubles
