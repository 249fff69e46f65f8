// COGMFile3: one media file opened for a host, behind INorvVideoFileTemplate.
// It is the COM shell: identity and lifecycle, errors and events, the lock,
// opening and closing, properties and dispatch (component/). Each member of
// the host interface takes the lock and guards its call, then forwards to
// the path that owns the stream: VideoPath, AudioPath and SubtitlePath
// (delivery/video/, audio/, subtitles/), which read the open file through
// its container reader and the catalogue.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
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
#include "delivery/video/video_path.h"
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
  // Frees the subtitle slots, the held-over audio and the frame queue.
  void FreeBuffers();
  // Brings every property that describes an open file back to describing
  // none (run by each OpenFile before it opens).
  void ForgetFileProperties();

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
  platform::HIC Decompressor() const { return videoPath.Decompressor(); }
  const void* StagingView() const { return videoPath.StagingView(); }
  const platform::BITMAPINFOHEADER& DecompressorOutputFormat() const { return videoPath.DecompressorOutputFormat(); }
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
  int32_t status = kStatusClosed;
  // SeekMode as the host set it (the reads do not look at it).
  int32_t seekMode = 0;
  // The progress event is being raised (its handlers run inside OpenFile),
  // and the open was cancelled from inside it: by CloseFile, or by a handler
  // that threw.
  bool raisingEvent = false;
  bool openCancelled = false;
  // The format controls were told about a file.
  bool formatsDescribeFile = false;
  std::unique_ptr<OpenOgm> ogm;
  container::MediaCatalogue catalogue;
  // The video track read, its decoder, the frames' times and the pictures
  // kept for scrubbing.
  VideoPath videoPath{*this, catalogue};
  // The audio track read, its decoder and what is held over of it.
  AudioPath audioPath{*this, catalogue};
  // The text track read, its cues and the overlay that draws them.
  SubtitlePath subtitlePath;
};

// The module's count of live objects and server locks.
void ModuleAddRef();
void ModuleRelease();
uint32_t ModuleCount();

}  // namespace component
