// NorvExport.so's AVI writer on libavformat's avi muxer: one video stream,
// one chunk a frame in the order given, keyframes marked in the index.
extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
}

#include <cstdio>
#include <cstring>
#include <new>

#include "export/avi_writer_api.h"

// State of one output file between open and close. The frame counter is the index of the next
// frame and supplies its timestamp; framePeriod is the length of one frame in seconds.
// headerWritten tells NorvAviClose whether a trailer is due.
struct NorvAviWriter {
  AVFormatContext* format = nullptr;
  AVStream* stream = nullptr;
  AVRational framePeriod{1, 25};
  int64_t frame = 0;
  bool headerWritten = false;
};

namespace {

// Writes the message into the caller's buffer, cut to fit and terminated. Code 0 means there is no
// libav reason to append. A null or zero-sized buffer is accepted and gets nothing.
void Tell(char* error, size_t errorSize, const char* what, int code) {
  if (error == nullptr || errorSize == 0) return;
  if (code == 0) {
    std::snprintf(error, errorSize, "%s", what);
    return;
  }
  char reason[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, reason, sizeof reason);
  std::snprintf(error, errorSize, "%s: %s", what, reason);
}

// Frees a writer at any stage of construction, which is why each part is tested. The file is
// closed first because avformat_free_context does not close pb. No trailer is written here.
void Release(NorvAviWriter* w) {
  if (w == nullptr) return;
  if (w->format != nullptr) {
    if (w->format->pb != nullptr) avio_closep(&w->format->pb);
    avformat_free_context(w->format);
  }
  delete w;
}

}  // namespace

extern "C" {

// Returns a writer that the caller must hand to NorvAviClose, or null with a message and
// everything built so far released. Both halves of the rate must be positive, since each serves as
// a denominator below.
__attribute__((visibility("default"))) NorvAviWriter* NorvAviOpen(const char* path, const NorvAviVideo* video,
                                                                  char* error, size_t errorSize) {
  if (path == nullptr || video == nullptr || video->rateNumerator <= 0 || video->rateDenominator <= 0) {
    Tell(error, errorSize, "no path or no frame rate for the AVI file", 0);
    return nullptr;
  }
  // This level applies to libav logging in the whole process, not just to this writer.
  av_log_set_level(AV_LOG_ERROR);
  auto* w = new (std::nothrow) NorvAviWriter;
  if (w == nullptr) {
    Tell(error, errorSize, "out of memory", 0);
    return nullptr;
  }
  int rc = avformat_alloc_output_context2(&w->format, nullptr, "avi", path);
  if (rc < 0 || w->format == nullptr) {
    Tell(error, errorSize, "cannot set up the avi muxer", rc);
    Release(w);
    return nullptr;
  }
  w->stream = avformat_new_stream(w->format, nullptr);
  if (w->stream == nullptr) {
    Tell(error, errorSize, "cannot add the video stream", AVERROR(ENOMEM));
    Release(w);
    return nullptr;
  }
  AVCodecParameters* par = w->stream->codecpar;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->codec_tag = video->fourCC;
  const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
  par->codec_id = av_codec_get_id(tables, video->fourCC);
  // A FourCC libavformat has no codec for goes into the header as it is.
  if (par->codec_id == AV_CODEC_ID_NONE) w->format->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
  par->width = video->width;
  par->height = video->height;
  par->bits_per_coded_sample = video->bitCount;
  // The period is the rate turned over: 30000/1001 frames a second gives 1001/30000 of a second a
  // frame.
  w->framePeriod = AVRational{video->rateDenominator, video->rateNumerator};
  w->stream->time_base = w->framePeriod;
  w->stream->avg_frame_rate = AVRational{video->rateNumerator, video->rateDenominator};
  w->stream->r_frame_rate = w->stream->avg_frame_rate;

  rc = avio_open(&w->format->pb, path, AVIO_FLAG_WRITE);
  if (rc < 0) {
    Tell(error, errorSize, "cannot create the file", rc);
    Release(w);
    return nullptr;
  }
  // The muxer may replace the stream's time base here, so timestamps are converted to it at each
  // write.
  rc = avformat_write_header(w->format, nullptr);
  if (rc < 0) {
    Tell(error, errorSize, "the avi muxer refused the video stream", rc);
    Release(w);
    return nullptr;
  }
  w->headerWritten = true;
  return w;
}

// Adds one frame and returns 0, or -1 with a message. A size of 0 is allowed, even with null data:
// the empty packet still takes up one frame period.
__attribute__((visibility("default"))) int NorvAviWrite(NorvAviWriter* w, const uint8_t* data, size_t size,
                                                        int keyframe, char* error, size_t errorSize) {
  // The margin below INT32_MAX is there because av_new_packet takes an int and adds padding to it.
  if (w == nullptr || (size > 0 && data == nullptr) || size > static_cast<size_t>(INT32_MAX) - 64) {
    Tell(error, errorSize, "a frame the AVI file cannot hold", 0);
    return -1;
  }
  AVPacket* pkt = av_packet_alloc();
  if (pkt == nullptr || (size > 0 && av_new_packet(pkt, static_cast<int>(size)) < 0)) {
    av_packet_free(&pkt);
    Tell(error, errorSize, "out of memory", 0);
    return -1;
  }
  if (size > 0) std::memcpy(pkt->data, data, size);
  pkt->stream_index = 0;
  // Both timestamps are equal because frames are stored in the order given. With a period of 1/25,
  // frame 50 becomes 50 in a 1/25 time base, or 2000 in a 1/1000 one.
  pkt->pts = pkt->dts = av_rescale_q(w->frame, w->framePeriod, w->stream->time_base);
  pkt->duration = av_rescale_q(1, w->framePeriod, w->stream->time_base);
  if (keyframe != 0 && size > 0) pkt->flags |= AV_PKT_FLAG_KEY;
  // av_write_frame leaves the packet with the caller, so it is freed on success and failure alike.
  const int rc = av_write_frame(w->format, pkt);
  av_packet_free(&pkt);
  if (rc < 0) {
    Tell(error, errorSize, "cannot write a frame", rc);
    return -1;
  }
  // Advances after a successful write, so a failed frame leaves its time slot to the next one.
  ++w->frame;
  return 0;
}

// The writer is gone after this call even when it returns -1. A null writer counts as success.
__attribute__((visibility("default"))) int NorvAviClose(NorvAviWriter* w, char* error, size_t errorSize) {
  if (w == nullptr) return 0;
  int rc = 0;
  if (w->headerWritten) {
    // The trailer is written through pb, so it has to come before the file is closed.
    rc = av_write_trailer(w->format);
    if (rc < 0) Tell(error, errorSize, "cannot finish the file", rc);
  }
  if (w->format != nullptr && w->format->pb != nullptr) {
    const int closed = avio_closep(&w->format->pb);
    // A close error is reported only if the trailer succeeded, which keeps the first message.
    // avio_closep has nulled pb, so Release won't close it again.
    if (rc >= 0 && closed < 0) {
      rc = closed;
      Tell(error, errorSize, "cannot finish the file", rc);
    }
  }
  Release(w);
  return rc < 0 ? -1 : 0;
}

}  // extern "C"
