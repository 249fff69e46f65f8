// COGMFile3: one media file opened for a host, behind INorvVideoFileTemplate.
// Its members live in files by subsystem: identity and lifecycle, errors and
// events, opening and closing, properties, seeking (component/), and the
// read paths (delivery/).
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <set>
#include <vector>

#include "norvogmfile3/interfaces.h"
#include "component/open_ogm.h"
#include "norvogmfile3/errors.h"
#include "norvogmfile3/picture_cache.h"
#include "norvogmfile3/track_catalogue.h"
#include "container/media_catalogue.h"
#include "container/ogm.h"
#include "container/progress_sink.h"
#include "delivery/audio/audio_path.h"
#include "delivery/error_reporter.h"
#include "delivery/host_objects.h"
#include "delivery/subtitles/subtitle_path.h"
#include "delivery/video_scrub.h"
#include "norvogmfile3/media_controls.h"
#include "norvogmfile3/media_samples.h"
#include "platform/class_info.h"
#include "norvogmfile3/class_registry.h"
#include "platform/connection_points.h"
#include "platform/error_info.h"
#include "norvogmfile3/media_records.h"
#include "platform/mutex.h"
#include "platform/video_compression.h"
#include "platform/file_mapping.h"

namespace component {

using platform::ComPtr;

// COGMFile3's status (property Status).
inline constexpr int32_t kStatusClosed = 0;  // no file open
inline constexpr int32_t kStatusOpen = 1;    // a file is open for reading

class COGMFile3 final : public IOGMFile3,
                        public platform::ISupportErrorInfo,
                        public platform::IProvideClassInfo2,
                        public platform::IConnectionPointContainer,
                        public ITrackCatalogue,
                        public IPictureCache,
                        public container::ProgressSink,
                        public ErrorReporter {
 public:
  // Creates an object (aggregated when outer is given, which then must ask
  // for IUnknown) and hands out the interface iid.
  static HRESULT CreateInstance(IUnknown* outer, platform::REFIID iid, void** object);
  // Runs when the last reference goes (or when construction failed).
  ~COGMFile3();

  // IUnknown (delegating to the controlling unknown).
  HRESULT QueryInterface(platform::REFIID iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // IDispatch.
  HRESULT GetTypeInfoCount(uint32_t* count) override;
  HRESULT GetTypeInfo(uint32_t index, platform::LCID lcid, platform::ITypeInfo** info) override;
  HRESULT GetIDsOfNames(platform::REFIID reserved, const platform::WCHAR** names, uint32_t count,
                        platform::LCID lcid, platform::DISPID* ids) override;
  HRESULT Invoke(platform::DISPID member, platform::REFIID reserved, platform::LCID lcid,
                 uint16_t flags, platform::DISPPARAMS* params, platform::VARIANT* result,
                 platform::EXCEPINFO* excepInfo, uint32_t* argErr) override;

  // INorvVideoFileTemplate.
  HRESULT get_Status(int32_t* value) override;
  HRESULT OpenFile(platform::BSTR fileName) override;
  HRESULT CreateVideoFile(platform::BSTR fileName) override;
  HRESULT CloseFile() override;
  HRESULT SetAddParam(platform::BSTR paramName, platform::VARIANT paramValue) override;
  HRESULT GetAddParam(platform::BSTR paramName, platform::VARIANT* paramValue) override;
  HRESULT ReadVideo(IUnknown** video) override;
  HRESULT ReadAudio(double duration, IUnknown** audio) override;
  HRESULT ReadAudioSamples(int32_t samples, IUnknown** audio) override;
  HRESULT ReadData(IUnknown** data) override;
  HRESULT WriteVideo(IUnknown* video) override;
  HRESULT WriteAudio(IUnknown* audio) override;
  HRESULT WriteData(IUnknown* data) override;
  HRESULT get_SeekEnabled(VARIANT_BOOL* value) override;
  HRESULT get_SeekMode(int32_t* value) override;
  HRESULT put_SeekMode(int32_t value) override;
  HRESULT Seek(double position) override;
  HRESULT SkipVideo(double amount) override;
  HRESULT SkipAudio(double amount) override;
  HRESULT SkipData(double amount) override;
  HRESULT get_CompressedVideo(VARIANT_BOOL* value) override;
  HRESULT put_CompressedVideo(VARIANT_BOOL value) override;
  HRESULT get_CompressedAudio(VARIANT_BOOL* value) override;
  HRESULT put_CompressedAudio(VARIANT_BOOL value) override;
  HRESULT get_CompressedData(VARIANT_BOOL* value) override;
  HRESULT put_CompressedData(VARIANT_BOOL value) override;
  HRESULT get_videoFormat(IUnknown** value) override;
  HRESULT put_videoFormat(IUnknown* value) override;
  HRESULT get_audioFormat(IUnknown** value) override;
  HRESULT put_audioFormat(IUnknown* value) override;
  HRESULT get_dataFormat(IUnknown** value) override;
  HRESULT put_dataFormat(IUnknown* value) override;
  HRESULT get_videoCurrentTime(double* value) override;
  HRESULT get_audioCurrentTime(double* value) override;
  HRESULT get_dataCurrentTime(double* value) override;
  HRESULT get_videoDuration(double* value) override;
  HRESULT get_audioDuration(double* value) override;
  HRESULT get_dataDuration(double* value) override;
  HRESULT get_videoTracksCount(int32_t* value) override;
  HRESULT put_videoTracksCount(int32_t value) override;
  HRESULT get_audioTracksCount(int32_t* value) override;
  HRESULT put_audioTracksCount(int32_t value) override;
  HRESULT get_dataTracksCount(int32_t* value) override;
  HRESULT put_dataTracksCount(int32_t value) override;
  HRESULT get_videoTrackNumber(int32_t* value) override;
  HRESULT put_videoTrackNumber(int32_t value) override;
  HRESULT get_audioTrackNumber(int32_t* value) override;
  HRESULT put_audioTrackNumber(int32_t value) override;
  HRESULT get_dataTrackNumber(int32_t* value) override;
  HRESULT put_dataTrackNumber(int32_t value) override;
  HRESULT get_availableVideoFormatsCount(int32_t* value) override;
  HRESULT get_availableAudioFormatsCount(int32_t* value) override;
  HRESULT get_availableDataFormatsCount(int32_t* value) override;
  HRESULT get_availableVideoFormat(int32_t index, IUnknown** value) override;
  HRESULT get_availableAudioFormat(int32_t index, IUnknown** value) override;
  HRESULT get_availableDataFormat(int32_t index, IUnknown** value) override;
  HRESULT get_VideoFrameTrasformFilter(IUnknown** value) override;
  HRESULT get_ExtraData(IUnknown** value) override;
  HRESULT put_ExtraData(IUnknown* value) override;
  HRESULT get_ExtraDataEnabled(VARIANT_BOOL* value) override;
  HRESULT put_ExtraDataEnabled(VARIANT_BOOL value) override;

  // ISupportErrorInfo.
  HRESULT InterfaceSupportsErrorInfo(platform::REFIID iid) override;
  // IProvideClassInfo2.
  HRESULT GetClassInfo(platform::ITypeInfo** info) override;
  HRESULT GetGUID(uint32_t kind, platform::GUID* guid) override;
  // IConnectionPointContainer.
  HRESULT EnumConnectionPoints(platform::IEnumConnectionPoints** points) override;
  HRESULT FindConnectionPoint(platform::REFIID iid, platform::IConnectionPoint** point) override;

  // ITrackCatalogue.
  HRESULT GetVideoBytes(uint64_t* bytes) override;
  HRESULT GetVideoBitCount(int32_t* bits) override;
  HRESULT GetVideoBufferSize(int64_t* bytes) override;
  HRESULT GetAudioBytes(int32_t track, uint64_t* bytes) override;
  HRESULT GetAudioIsVorbis(int32_t track, VARIANT_BOOL* vorbis) override;
  HRESULT GetTextDuration(int32_t track, double* ms) override;
  HRESULT GetCommentCount(int32_t kind, int32_t track, int32_t* count) override;
  HRESULT GetComment(int32_t kind, int32_t track, int32_t index, uint8_t* buffer, int32_t capacity,
                     int32_t* size) override;
  HRESULT GetSkippedCount(int32_t* count) override;
  HRESULT GetSkipped(int32_t index, int32_t* serial, uint8_t* buffer, int32_t capacity, int32_t* size) override;

  // IPictureCache.
  HRESULT SetPictureCacheBytes(int64_t bytes) override;
  HRESULT GetPictureCacheBytes(int64_t* bytes) override;
  HRESULT GetPictureCacheUse(int64_t* bytes, int32_t* pictures) override;

  // Operations other parts of the component use.
  HRESULT ReportError(int32_t code) override;
  // The same, with what went wrong told after the code's message.
  HRESULT ReportError(int32_t code, std::u16string_view detail);
  HRESULT RaiseProcessVideoFile(int32_t id, int32_t percent, int16_t* cancel) override;
  HRESULT SeekVideoStream(double ms);
  int32_t SetupVideoDecoder();

 private:
  // The non-delegating unknown: identity and the reference count.
  struct InnerUnknown final : IUnknown {
    explicit InnerUnknown(COGMFile3* owner) : self(owner) {}
    HRESULT QueryInterface(platform::REFIID iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    COGMFile3* self;
    platform::RefCount count;
  };

  explicit COGMFile3(IUnknown* outer);
  COGMFile3(const COGMFile3&) = delete;
  COGMFile3& operator=(const COGMFile3&) = delete;

  // Construction steps 2 to 6; an error code (0 or 9).
  int32_t Construct();
  template <class T>
  bool CreateControl(const platform::GUID& clsid, const platform::GUID& iid, ComPtr<T>* out);
  bool HasControls() const;
  // Frees the subtitle slots, the held-over audio and the frame queue.
  void FreeBuffers();
  // Brings every property that describes an open file back to describing
  // none (run by each OpenFile before it opens).
  void ForgetFileProperties();

  // Video decoder set-up.
  platform::HIC OpenDecompressor();
  void* CreateStaging(int32_t size);
  void ReleaseStaging();
  void CloseDecompressor();

  // Video frames.
  struct Decoded {
    bool ok;
    ComPtr<IUnknown> frame;
  };
  Decoded DecodeNextPacket();
  // The frame's size, aspect, mode and start, then its buffer.
  void DescribePicture(host::VideoFrame* f, double t);
  Decoded CopyPicture(const uint8_t* data, int32_t n, double t);
  Decoded DecompressPicture(const uint8_t* data, int32_t n, double t, bool keyframe);
  Decoded HostDecodePicture(const uint8_t* data, int32_t n, double t);
  // Stamps a picture from the host decoder with the earliest time among
  // the packets fed and not yet given a picture: the decoder hands its
  // pictures out in presentation order, whatever order their packets came
  // in (B-frames) and however many it holds back (frame threads).
  void TimeDecodedFrame(host::VideoFrame* frame);
  void ForgetPendingFrames() {
    pendingFrameTimes.clear();
    leadingPictures = LeadingPictures::None;
    leadingDropped = 0;
  }
  // False for a leading B-picture after a seek, which is not fed.
  bool FeedsPicture(const uint8_t* data, int32_t n, double t);
  // The coding type of the packet's first picture (0 I, 1 P, 2 B), -1 if unknown.
  int PictureType(const uint8_t* data, int32_t n) const;
  ComPtr<host::MediaSample> NextFrame();
  // The frame ReadVideo hands out next: one put back, a picture kept in
  // the cache for videoTime, or the decoder's next.
  ComPtr<host::MediaSample> TakeFrame();
  // Keeps a frame that came out of NextFrame with its start and duration.
  void KeepPicture(host::MediaSample* frame);
  // A frame of the cache's picture whose interval holds t, cut to start
  // there; null when the cache has none.
  ComPtr<host::MediaSample> CachedFrame(double t, bool exactStart);
  // Puts the decoder on the frame whose interval holds t and puts that
  // frame back, cut at t: decoding on from where the decoder is when its
  // next picture lies at or before t in the same group of pictures, else
  // from the keyframe before t. False when the container cannot seek.
  bool PositionDecoder(double t);
  // Takes the decoder's frames up to the one whose interval holds t and
  // puts it back, cut at t.
  void DecodeForwardTo(double t);
  // Whether the decoder's next picture lies at or before t in t's group
  // of pictures.
  bool DecoderRunsOnTo(double t) const;
  // The default cache budget for the open file.
  void SetDefaultCacheBudget();
  void LastFrameDuration(host::MediaSample* last);
  // One frame of the video's rate in ms (0 when it has none).
  double FramePeriodMs() const;
  // A frame's start, and its duration: its own, else one frame period.
  void FrameTimes(host::MediaSample* frame, double* start, double* duration) const;
  // The start of the frame the next ReadVideo hands out, when one is queued.
  double NextFrameStart() const;
  ComPtr<host::VideoFrame> MakeBlankFrame();

  // The open file's reader, given to the paths that read it too.
  void SetFile(std::unique_ptr<OpenOgm> file);

  // Runs a member's work; running out of memory in it fails the call with
  // "Memory error." and leaves the component usable. Any other exception
  // (a host control's) fails it with "Unexpected error.": none reaches the
  // host.
  template <class Work>
  HRESULT GuardMemory(Work&& work) {
    return component::GuardMemory(*this, std::forward<Work>(work));
  }

  // What every member of the host interface does for its whole run: holds
  // the lock, and starts by clearing the thread's error information, so
  // that what a host finds there after a call is that call's failure.
  class MemberCall {
   public:
    explicit MemberCall(COGMFile3& c) : lock_(c.mutex) { platform::SetErrorInfo(0, nullptr); }

   private:
    platform::MutexLock lock_;
  };

  // A progress handler is running: OpenFile is inside its scan. The host
  // may call in on that thread, but nothing that opens, reads or moves the
  // file it is scanning.
  bool InsideProgressEvent() const { return raisingEvent; }

  // The track catalogue: the serial number of a track of the open file;
  // false for a track it does not have.
  bool CatalogueSerial(int32_t kind, int32_t track, int32_t* serial) const;
  // The comment fields of a track, read from the open file when first
  // asked for; an HRESULT for a track it does not have or a failed read.
  HRESULT CatalogueComments(int32_t kind, int32_t track, const CommentFields** fields);

  // The interface's own calls into itself (so the lock is taken again).
  INorvVideoFileTemplate* Self() { return this; }

  InnerUnknown inner;
  IUnknown* outerUnknown;  // the controlling unknown: outer, or &inner
  platform::ConnectionPointContainer points;

 public:
  // What tests look at of the state behind the interface (read under the
  // mutex by the caller's own ordering: tests call them between members).
  const container::COgm* OpenContainer() const { return ogm.get(); }
  const container::MediaCatalogue& Catalogue() const { return catalogue; }
  platform::HIC Decompressor() const { return decompressor; }
  const void* StagingView() const { return stagingView; }
  const platform::BITMAPINFOHEADER& DecompressorOutputFormat() const { return videoOutputFormat; }
  uint32_t HeldAudioBytes() const { return audioPath.HeldBytes(); }
  uint32_t HeldAudioCapacity() const { return audioPath.HeldCapacity(); }
  int64_t OwedSilence() const { return audioPath.OwedSilence(); }
  uint32_t AudioSampleRate() const { return audioPath.SampleRate(); }
  uint16_t AudioChannels() const { return audioPath.Channels(); }
  uint16_t AudioBitsPerSample() const { return audioPath.BitsPerSample(); }
  bool HasTextTrack() const { return subtitlePath.Active(); }

 private:
  // The state of the open file and of its reading. Only touched under the
  // mutex.
  platform::Mutex mutex;
  VARIANT_BOOL hasVideo = platform::VARIANT_FALSE;
  double videoDuration = 0.0;
  double videoTime = 0.0;
  uint8_t videoRestart = 1;
  VARIANT_BOOL compressedVideo = platform::VARIANT_FALSE;
  ComPtr<IUnknown> frameTransformFilterRef;
  ComPtr<host::VideoDecoder> videoDecoderCtl;
  ComPtr<host::VideoFormat> videoFormatCtl;
  std::vector<ComPtr<IUnknown>> frameQueue;
  uint8_t rawVideo = 0;
  int32_t seekMode = 0;
  platform::BITMAPINFOHEADER videoInputFormat{};
  platform::BITMAPINFOHEADER videoOutputFormat{};
  void* stagingView = nullptr;
  platform::HANDLE stagingMapping = nullptr;
  uint32_t stagingSize = 0;  // bytes in stagingView
  platform::HIC decompressor = nullptr;
  int32_t status = kStatusClosed;
  // The progress event is being raised (its handlers run inside OpenFile),
  // and the open was cancelled from inside it: by CloseFile, or by a handler
  // that threw.
  bool raisingEvent = false;
  bool openCancelled = false;
  // The format controls were told about a file.
  bool formatsDescribeFile = false;
  VARIANT_BOOL sampleDiscontinuity = platform::VARIANT_FALSE;
  std::unique_ptr<OpenOgm> ogm;
  container::MediaCatalogue catalogue;
  uint8_t skipping = 0;
  // The times (ms) of the packets fed to the host decoder whose pictures
  // have not come out yet.
  std::multiset<double> pendingFrameTimes;
  // After a seek, MPEG-4 B-pictures that follow the keyframe in the stream
  // but are shown before it refer to a picture before the keyframe: the
  // decoder cannot make them. They are not fed; their places in time, the
  // earliest ones, are given up when the pictures come out.
  enum class LeadingPictures : uint8_t { None, AwaitKeyframe, AfterKeyframe };
  LeadingPictures leadingPictures = LeadingPictures::None;
  // Scrubbing: the decoded pictures kept, the frame put back, whether the
  // decoder runs in step with the frames handed out.
  VideoScrub scrub;
  uint32_t leadingDropped = 0;
  // The decoder hands out pictures in another order than their packets
  // (B-pictures): they then take the earliest time pending. A decoder that
  // never reorders gives each picture its own packet's time, and a packet
  // it made no picture of (a picture not coded, a damaged one) only leaves
  // a longer picture before it.
  bool picturesReorder = false;
  // The video is MPEG-1 or MPEG-2: its picture headers say each picture's type.
  bool mpeg12Pictures = false;
  // The audio track read, its decoder and what is held over of it.
  AudioPath audioPath{*this, catalogue};
  // The text track read, its cues and the overlay that draws them.
  SubtitlePath subtitlePath;
};

// The host codec id for a FourCC; 0 when the host has no decoder for it.
int32_t HostCodecId(uint32_t fourCC);
// Whether the host codec may hand pictures out in another order than their packets.
bool CodecReorders(int32_t hostCodec);

// The module's count of live objects and server locks.
void ModuleAddRef();
void ModuleRelease();
uint32_t ModuleCount();

}  // namespace component
