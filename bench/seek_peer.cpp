// The random-access peer: the same seeks as `bench_read seek`, done with
// libavformat and libavcodec alone. For each target the demuxer seeks to the
// keyframe before it (av_seek_frame with AVSEEK_FLAG_BACKWARD), the decoder
// is flushed, and packets are decoded forward until the frame whose
// interval holds the target comes out; that frame is the output. Frames are
// counted from the keyframe's own frame number, one frame period each, as a
// frame-exact player places them. That number comes from a pass over the
// packets at the open (the k-th video packet is frame k), where each
// keyframe is known by its size and a hash of its bytes: the demuxer's
// times for the packets after an OGM page's first are not the frames' own,
// and after a seek they can be a frame off.
//
//   seek_peer FILE --count C --seed S --range LO HI [--threads N] [--hashes OUT]
//
// --threads N   decoder threads (frame and slice threading, as ours); 0 lets
//               libavcodec choose; default 1
// --hashes OUT  the target and a hash of the frame's luma plane, per seek
//
// Results are key=value lines on stdout; seek_s is the time of the seek
// loop alone, open_s that of opening the file and the decoder.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_common.h"

namespace {

using bench::Clock;
using bench::Seconds;

struct Args {
  const char* path = nullptr;
  int count = 200;
  uint64_t seed = 1;
  double lo = 0.0;
  double hi = 0.0;
  int threads = 1;
  const char* hashes = nullptr;
};

struct Peer {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int video = -1;
  double msPerTick = 0.0;   // stream time base, in milliseconds
  double frameMs = 0.0;     // one frame's duration
  int64_t firstFrame = -1;  // the frame number of the first picture after a seek
  int64_t decoded = 0;      // pictures since the seek
  // Keyframes by (size, hash of their bytes): their frame numbers.
  std::map<std::pair<int, uint64_t>, int64_t> keyframes;

  static std::pair<int, uint64_t> KeyOf(const AVPacket* p) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (int i = 0; i < p->size; ++i) h = (h ^ p->data[i]) * 1099511628211ull;
    return {p->size, h};
  }

  // Numbers the video packets in file order and keeps the keyframes'.
  bool IndexKeyframes() {
    int64_t k = 0;
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == video) {
        if ((packet->flags & AV_PKT_FLAG_KEY) != 0) keyframes.emplace(KeyOf(packet), k);
        ++k;
      }
      av_packet_unref(packet);
    }
    return k > 0;
  }

  ~Peer() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  bool Open(const Args& a) {
    if (avformat_open_input(&format, a.path, nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(format, nullptr) < 0) return false;
    const AVCodec* decoder = nullptr;
    video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (video < 0 || decoder == nullptr) return false;
    // A program that only shows pictures: the demuxer drops the rest.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      if (static_cast<int>(i) != video) format->streams[i]->discard = AVDISCARD_ALL;
    }
    AVStream* st = format->streams[video];
    codec = avcodec_alloc_context3(decoder);
    if (codec == nullptr) return false;
    if (avcodec_parameters_to_context(codec, st->codecpar) < 0) return false;
    codec->pkt_timebase = st->time_base;
    codec->thread_count = a.threads;
    codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(codec, decoder, nullptr) < 0) return false;
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (packet == nullptr || frame == nullptr) return false;
    msPerTick = av_q2d(st->time_base) * 1000.0;
    AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) return false;
    frameMs = 1000.0 / av_q2d(rate);
    return IndexKeyframes();
  }

  // Takes decoded frames out; true once the one showing `target` is in
  // `frame`.
  bool Receive(double target, bool* failed) {
    for (;;) {
      const int r = avcodec_receive_frame(codec, frame);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return false;
      if (r < 0) {
        *failed = true;
        return false;
      }
      if (firstFrame < 0) {
        const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp
                                                                           : frame->pts;
        firstFrame = std::llround(static_cast<double>(pts) * msPerTick / frameMs);
      }
      const double start = static_cast<double>(firstFrame + decoded++) * frameMs;
      if (start + frameMs > target) return true;
      av_frame_unref(frame);
    }
  }

  // Seeks to the keyframe before `target` and decodes forward to it.
  bool SeekTo(double target) {
    const int64_t ts = static_cast<int64_t>(target / msPerTick);
    if (av_seek_frame(format, video, ts, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(codec);
    firstFrame = -1;
    decoded = 0;
    bool waitKey = true;
    bool failed = false;
    for (;;) {
      const int r = av_read_frame(format, packet);
      if (r < 0) break;
      if (packet->stream_index != video || (waitKey && (packet->flags & AV_PKT_FLAG_KEY) == 0)) {
        av_packet_unref(packet);
        continue;
      }
      if (waitKey) {
        const auto known = keyframes.find(KeyOf(packet));
        if (known != keyframes.end()) firstFrame = known->second;
      }
      waitKey = false;
      const int s = avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
      if (s < 0 && s != AVERROR(EAGAIN)) return false;
      if (Receive(target, &failed)) return true;
      if (failed) return false;
    }
    // The end of the file: what the decoder still holds.
    avcodec_send_packet(codec, nullptr);
    return Receive(target, &failed);
  }
};

int Usage() {
  std::fprintf(stderr,
               "usage: seek_peer FILE --count C --seed S --range LO HI [--threads N] [--hashes OUT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    const std::string s = argv[i];
    const bool more = i + 1 < argc;
    if (s == "--count" && more) {
      a.count = std::atoi(argv[++i]);
    } else if (s == "--seed" && more) {
      a.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (s == "--range" && i + 2 < argc) {
      a.lo = std::atof(argv[++i]);
      a.hi = std::atof(argv[++i]);
    } else if (s == "--threads" && more) {
      a.threads = std::atoi(argv[++i]);
    } else if (s == "--hashes" && more) {
      a.hashes = argv[++i];
    } else if (!s.empty() && s[0] == '-') {
      return Usage();
    } else {
      a.path = argv[i];
    }
  }
  if (a.path == nullptr || a.count < 1 || !(a.hi > a.lo) || a.threads < 0) return Usage();
  av_log_set_level(AV_LOG_ERROR);

  const std::vector<double> targets = bench::SeekTargets(a.count, a.seed, a.lo, a.hi);
  const Clock::time_point t0 = Clock::now();
  Peer peer;
  if (!peer.Open(a)) {
    std::fprintf(stderr, "seek_peer: cannot open %s for decoding\n", a.path);
    return 1;
  }
  const Clock::time_point t1 = Clock::now();
  std::vector<uint64_t> hashes;
  uint64_t frames = 0;
  for (double t : targets) {
    const bool got = peer.SeekTo(t);
    if (got) ++frames;
    if (a.hashes != nullptr) {
      hashes.push_back(got ? bench::LumaHash(peer.frame->data[0], peer.frame->linesize[0], peer.frame->width,
                                             peer.frame->height)
                           : 0);
    }
    av_frame_unref(peer.frame);
  }
  const Clock::time_point t2 = Clock::now();
  if (a.hashes != nullptr) {
    FILE* out = std::fopen(a.hashes, "w");
    if (out == nullptr) return 1;
    for (size_t i = 0; i < hashes.size(); ++i) {
      std::fprintf(out, "%.3f %016llx\n", targets[i], static_cast<unsigned long long>(hashes[i]));
    }
    std::fclose(out);
  }
  std::printf("open_s=%.6f\n", Seconds(t1 - t0));
  std::printf("seek_s=%.6f\n", Seconds(t2 - t1));
  std::printf("frames=%llu\n", static_cast<unsigned long long>(frames));
  return 0;
}
