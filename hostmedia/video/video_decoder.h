// Our VideoDecoder on libavcodec.
//
// OpenWithFormat reads the host codec id, FourCC, size and codec headers
// from the VideoFormat's format object (VideoFormatInfo) and opens the
// matching libavcodec decoder, multi-threaded. Decode sends one packet,
// its start time as the packet's pts (in 100-ns units); GetFrame hands out
// one decoded frame or none, stamped with the start time of the packet the
// picture came from (so in presentation order after reordering); after the
// last packet Drain signals the end of the stream once and then hands out
// one held-back frame per call. A sample marked as following a jump flushes
// the decoder first.
//
// Frames are I420 (colour format 2). A yuv420p picture is shared with the
// decoder (video_frame.h); other pixel formats are converted to I420 with
// libswscale into a frame of its own. While the frames handed out are
// written on (text drawn on them), a picture is held back until the decoder
// has let go of it (for at most kMostHeldPictures more pictures), so that it
// is written in place instead of copied.
//
// States: 0 not open, 1 open and stopped, 2 started. Decode, GetFrame and
// Drain need a started decoder.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "hostmedia/video/decoder_threads.h"
#include "hostmedia/common/ffmpeg_util.h"
#include "hostmedia/common/one_interface.h"
#include "hostmedia/video/picture_pool.h"
#include "norvogmfile3/media_controls.h"
#include "norvogmfile3/unknown.h"

namespace hostmedia {

// The libavcodec decoder for a host codec id; AV_CODEC_ID_NONE for an id
// we do not know.
AVCodecID CodecForHostId(int32_t hostCodecId);

// How many pictures after it may be taken from the decoder while a picture
// is held back for it to let go of it. Two covers MPEG-4 and Theora, with
// or without frame threads: a picture is let go once the second one after
// it is decoded.
inline constexpr size_t kMostHeldPictures = 2;

class VideoDecoderObject final
    : public OneInterface<VideoDecoderObject, host::VideoDecoder, host::IID_VideoDecoder> {
 public:

  platform::HRESULT GetState(int32_t* state) override;
  platform::HRESULT GetOutputFormat(int32_t* colorFormat) override;
  platform::HRESULT Start() override;
  platform::HRESULT Stop() override;
  platform::HRESULT Decode(int32_t flags, host::MediaSample* sample) override;
  platform::HRESULT GetFrame(platform::IUnknown** frame) override;
  platform::HRESULT OpenWithFormat(host::VideoFormat* format) override;
  platform::HRESULT GetTransformFilter(platform::IUnknown** filter) override;
  platform::HRESULT Drain(platform::IUnknown** frame) override;

  // Picture buffers made by the decoder's pool so far (picture_pool.h).
  uint64_t PictureBuffersMade() const { return pool_.BuffersMade(); }

 private:
  friend OneInterface;
  ~VideoDecoderObject() = default;

  void Close();
  void Flush();
  // Sends a packet (null: the end of the stream), taking out decoded
  // pictures into `pending_` while the decoder asks for that.
  platform::HRESULT Send(const AVPacket* packet);
  // The next picture: held over, or from the decoder. S_FALSE for none.
  platform::HRESULT NextPicture(FramePtr* picture);
  // Hands out the oldest held picture.
  platform::HRESULT HandOutHeld(platform::IUnknown** frame);
  // The decoder's last refusal (lastError_) as the thread's error
  // information.
  void PublishRefusal() const;
  // A frame object for a decoded picture.
  platform::HRESULT MakeFrame(FramePtr picture, platform::IUnknown** frame);

  int32_t state_ = 0;
  // The codec's threads, from the process's budget; given back after the
  // codec is closed (declared before it, so destroyed after it).
  DecoderThreadGrant threads_;
  // Before the context too: it outlives it.
  PicturePool pool_;
  CodecContextPtr context_;
  Scaler scaler_;
  std::deque<FramePtr> pending_;
  // Pictures taken from the decoder and not handed out yet, oldest first.
  std::deque<FramePtr> held_;
  // Set by our frames when their shared picture is about to be written;
  // cleared at each picture handed out.
  std::shared_ptr<std::atomic<bool>> written_ = std::make_shared<std::atomic<bool>>(false);
  bool endSent_ = false;
  bool ended_ = false;
  int lastError_ = 0;
};

platform::HRESULT CreateVideoDecoder(platform::IUnknown* outer, platform::REFIID iid, void** object);

}  // namespace hostmedia
