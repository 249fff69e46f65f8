// The video path: the host's video decoder and format controls (or an
// installed decompressor, or none for raw pictures), the times of the
// frames handed out, the reads, skips and seeks, and the scrubbing state
// that keeps decoded pictures for a later seek.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "container/media_catalogue.h"
#include "container/ogm.h"
#include "delivery/error_reporter.h"
#include "delivery/video_scrub.h"
#include "norvogmfile3/media_controls.h"
#include "norvogmfile3/media_records.h"
#include "norvogmfile3/media_samples.h"
#include "norvogmfile3/unknown.h"
#include "platform/file_mapping.h"
#include "platform/video_compression.h"

namespace component {

// The host codec id for a FourCC; 0 when the host has no decoder for it.
int32_t HostCodecId(uint32_t fourCC);
// Whether the host codec may hand pictures out in another order than their packets.
bool CodecReorders(int32_t hostCodec);

class VideoPath {
 public:
  VideoPath(ErrorReporter& errors, const container::MediaCatalogue& tracks)
      : errors_(errors), catalogue_(tracks) {}
  VideoPath(const VideoPath&) = delete;
  VideoPath& operator=(const VideoPath&) = delete;

  // The host's decoder (with its frame transform filter) and format
  // controls, made with the component; false when the host has any not.
  bool CreateControls();
  // The pictures kept go, then the controls.
  void ReleaseControls();
  host::VideoFormat* Format() const { return format_.Get(); }
  const platform::ComPtr<platform::IUnknown>& TransformFilter() const { return transformFilter_; }

  // The open file's reader; null when none is open.
  void SetReader(container::COgm* reader) { reader_ = reader; }

  // A file with video opened: the format control describes its video and
  // the decoder is set up; an error code (0 when it decodes).
  int32_t Describe();
  // The open goes on with the video (decodes) or without it.
  void Opened(bool decodes);
  // No file's video is described (the format control is told so by
  // ForgetFormat).
  void ForgetTracks();
  void ForgetFormat();
  // The file closed: the decoder stopped, nothing queued or kept.
  void Close();
  // A file did not open: nothing of it is kept.
  void ForgetScrub() { scrub_.Reset(); }
  // The frame queue goes.
  void FreeBuffers() { frameQueue_.clear(); }
  void ReleaseStaging();

  bool Active() const { return active_ != platform::VARIANT_FALSE; }
  double Duration() const { return duration_; }
  double Time() const { return time_; }
  platform::VARIANT_BOOL Compressed() const { return compressed_; }
  void SetCompressed(platform::VARIANT_BOOL value) { compressed_ = value; }

  // ReadVideo's frame: a picture, or a blank frame that closes the stream
  // at its duration (picture false); none at the end or with no file open.
  struct Frame {
    platform::ComPtr<platform::IUnknown> frame;
    bool picture = false;
  };
  Frame Read();
  // SkipVideo by a positive amount (ms).
  void Skip(double amount);
  // Seek: the video to x ms.
  platform::HRESULT Seek(double x);

  VideoScrub& Scrub() { return scrub_; }
  const VideoScrub& Scrub() const { return scrub_; }

  // What tests look at.
  platform::HIC Decompressor() const { return decompressor_; }
  const void* StagingView() const { return stagingView_; }
  const platform::BITMAPINFOHEADER& DecompressorOutputFormat() const { return outputFormat_; }

 private:
  int32_t SetupVideoDecoder();
  // Video decoder set-up.
  platform::HIC OpenDecompressor();
  void* CreateStaging(int32_t size);
  void CloseDecompressor();

  // Video frames.
  struct Decoded {
    bool ok;
    platform::ComPtr<platform::IUnknown> frame;
  };
  Decoded DecodeNextPacket();
  // A Theora format describing the video with the headers of a link of
  // its track, copied from the format control; null where the host makes
  // none. *headersTaken: whether it took them.
  platform::ComPtr<host::VideoFormat> TheoraFormat(size_t link, bool* headersTaken);
  // Before the host decoder is given a Theora packet of another link than
  // the one it is set up for, where that link's headers differ: the
  // pictures it holds back go to linkFrames_ (read straight on), and it is
  // set up again with the link's headers. True when it was set up again.
  bool FollowVideoLink();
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
    pendingFrameTimes_.clear();
    leadingPictures_ = LeadingPictures::None;
    leadingDropped_ = 0;
  }
  // False for a leading B-picture after a seek, which is not fed.
  bool FeedsPicture(const uint8_t* data, int32_t n, double t);
  // The coding type of the packet's first picture (0 I, 1 P, 2 B), -1 if unknown.
  int PictureType(const uint8_t* data, int32_t n) const;
  platform::ComPtr<host::MediaSample> NextFrame();
  // The frame ReadVideo hands out next: one put back, a picture kept in
  // the cache for time_, or the decoder's next.
  platform::ComPtr<host::MediaSample> TakeFrame();
  // Keeps a frame that came out of NextFrame with its start and duration.
  void KeepPicture(host::MediaSample* frame);
  // A frame of the cache's picture whose interval holds t, cut to start
  // there; null when the cache has none.
  platform::ComPtr<host::MediaSample> CachedFrame(double t, bool exactStart);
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
  platform::ComPtr<host::VideoFrame> MakeBlankFrame();

  ErrorReporter& errors_;
  const container::MediaCatalogue& catalogue_;
  container::COgm* reader_ = nullptr;
  platform::VARIANT_BOOL active_ = platform::VARIANT_FALSE;
  double duration_ = 0.0;
  double time_ = 0.0;
  uint8_t restart_ = 1;
  platform::VARIANT_BOOL compressed_ = platform::VARIANT_FALSE;
  platform::ComPtr<platform::IUnknown> transformFilter_;
  platform::ComPtr<host::VideoDecoder> decoder_;
  platform::ComPtr<host::VideoFormat> format_;
  std::vector<platform::ComPtr<platform::IUnknown>> frameQueue_;
  uint8_t raw_ = 0;
  platform::BITMAPINFOHEADER inputFormat_{};
  platform::BITMAPINFOHEADER outputFormat_{};
  void* stagingView_ = nullptr;
  platform::HANDLE stagingMapping_ = nullptr;
  uint32_t stagingSize_ = 0;  // bytes in stagingView_
  platform::HIC decompressor_ = nullptr;
  platform::VARIANT_BOOL sampleDiscontinuity_ = platform::VARIANT_FALSE;
  // The times (ms) of the packets fed to the host decoder whose pictures
  // have not come out yet.
  std::multiset<double> pendingFrameTimes_;
  // After a seek, MPEG-4 B-pictures that follow the keyframe in the stream
  // but are shown before it refer to a picture before the keyframe: the
  // decoder cannot make them. They are not fed; their places in time, the
  // earliest ones, are given up when the pictures come out.
  enum class LeadingPictures : uint8_t { None, AwaitKeyframe, AfterKeyframe };
  LeadingPictures leadingPictures_ = LeadingPictures::None;
  // Scrubbing: the decoded pictures kept, the frame put back, whether the
  // decoder runs in step with the frames handed out.
  VideoScrub scrub_;
  uint32_t leadingDropped_ = 0;
  // The decoder hands out pictures in another order than their packets
  // (B-pictures): they then take the earliest time pending. A decoder that
  // never reorders gives each picture its own packet's time, and a packet
  // it made no picture of (a picture not coded, a damaged one) only leaves
  // a longer picture before it.
  bool picturesReorder_ = false;
  // The link of a chained Theora video whose headers the decoder is set up
  // with, and the pictures it held back of the link before, handed out
  // before any other.
  size_t decoderLink_ = 0;
  std::vector<platform::ComPtr<platform::IUnknown>> linkFrames_;
  // The video is MPEG-1 or MPEG-2: its picture headers say each picture's type.
  bool mpeg12Pictures_ = false;
};

}  // namespace component
