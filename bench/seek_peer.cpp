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
// --floor measures the least work a frame-exact seek takes when every frame
// is a reference frame: the same pass at the open keeps every video packet
// in memory with its frame number and keyframe flag, and for each target
// the decoder is flushed and given, from memory, the packets from the last
// keyframe at or before the target's frame to that frame, then drained.
// Nothing is demuxed, sought, converted or copied in the timed loop; the
// frame handed out is the same one (by the same frame rule), so that its
// hashes can be compared with the seeking run's.
//
//   seek_peer FILE --count C --seed S --range LO HI [--threads N] [--hashes OUT] [--floor]
//   seek_peer FILE --targets LIST ...
//
// --targets LIST  the targets (ms) one a line from a file, instead of random ones
// --threads N   decoder threads (frame and slice threading, as ours); 0 lets
//               libavcodec choose; default 1
// --hashes OUT  the target and a hash of the frame's luma plane, per seek
// --floor       decode from the packets in memory, as above
//
// Results are key=value lines on stdout; seek_s is the time of the seek
// loop alone, open_s that of opening the file and the decoder (and, with
// --floor, of reading the packets into memory); packets is the number of
// packets given to the decoder in the loop.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <algorithm>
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
  const char* targets = nullptr;
  bool floor = false;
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
  uint64_t sent = 0;         // packets given to the decoder
  // Keyframes by (size, hash of their bytes): their frame numbers.
  std::map<std::pair<int, uint64_t>, int64_t> keyframes;
  // --floor: every video packet in file order (packet k is frame k) and
  // the frame numbers of the keyframes, ascending.
  bool keep = false;
  std::vector<AVPacket*> packets;
  std::vector<int64_t> keyIndex;

  static std::pair<int, uint64_t> KeyOf(const AVPacket* p) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (int i = 0; i < p->size; ++i) h = (h ^ p->data[i]) * 1099511628211ull;
    return {p->size, h};
  }

  // Numbers the video packets in file order and keeps the keyframes'
  // (with `keep`, the packets too).
  bool IndexKeyframes() {
    int64_t k = 0;
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == video) {
        const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        if (key) keyframes.emplace(KeyOf(packet), k);
        if (keep) {
          AVPacket* kept = av_packet_alloc();
          if (kept == nullptr) return false;
          packets.push_back(kept);
          av_packet_move_ref(kept, packet);
          if (key) keyIndex.push_back(k);
        }
        ++k;
      }
      av_packet_unref(packet);
    }
    return k > 0;
  }

  ~Peer() {
    for (AVPacket*& p : packets) av_packet_free(&p);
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
    keep = a.floor;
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
      ++sent;
      av_packet_unref(packet);
      if (s < 0 && s != AVERROR(EAGAIN)) return false;
      if (Receive(target, &failed)) return true;
      if (failed) return false;
    }
    // The end of the file: what the decoder still holds.
    avcodec_send_packet(codec, nullptr);
    return Receive(target, &failed);
  }

  // --floor: takes decoded frames out, numbering them from `*next`; true
  // once frame `want` is in `frame`.
  bool ReceiveUpTo(int64_t want, int64_t* next, bool* failed) {
    for (;;) {
      const int r = avcodec_receive_frame(codec, frame);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return false;
      if (r < 0) {
        *failed = true;
        return false;
      }
      if ((*next)++ == want) return true;
      av_frame_unref(frame);
    }
  }

  // --floor: decodes, from the packets in memory, the last keyframe at or
  // before the frame that shows `target` through that frame, and no more
  // (the decoder is drained rather than fed packets past it).
  bool DecodeFromMemory(double target) {
    // The frame whose interval holds the target, by Receive's rule.
    int64_t want = std::max<int64_t>(0, static_cast<int64_t>(target / frameMs) - 2);
    while (static_cast<double>(want) * frameMs + frameMs <= target) ++want;
    if (want >= static_cast<int64_t>(packets.size())) return false;
    const auto after = std::upper_bound(keyIndex.begin(), keyIndex.end(), want);
    if (after == keyIndex.begin()) return false;
    const int64_t key = *(after - 1);
    avcodec_flush_buffers(codec);
    int64_t next = key;
    bool failed = false;
    for (int64_t k = key; k <= want; ++k) {
      const int s = avcodec_send_packet(codec, packets[static_cast<size_t>(k)]);
      ++sent;
      if (s < 0 && s != AVERROR(EAGAIN)) return false;
      if (ReceiveUpTo(want, &next, &failed)) return true;
      if (failed) return false;
    }
    avcodec_send_packet(codec, nullptr);
    return ReceiveUpTo(want, &next, &failed);
  }
};

int Usage() {
  std::fprintf(stderr,
               "usage: seek_peer FILE (--count C --seed S --range LO HI | --targets LIST) [--threads N] [--hashes OUT]\n"
               "                 [--floor]\n");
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
    } else if (s == "--targets" && more) {
      a.targets = argv[++i];
    } else if (s == "--floor") {
      a.floor = true;
    } else if (!s.empty() && s[0] == '-') {
      return Usage();
    } else {
      a.path = argv[i];
    }
  }
  if (a.path == nullptr || a.threads < 0) return Usage();
  if (a.targets == nullptr && (a.count < 1 || !(a.hi > a.lo))) return Usage();
  av_log_set_level(AV_LOG_ERROR);

  const std::vector<double> targets =
      a.targets != nullptr ? bench::ReadTargets(a.targets) : bench::SeekTargets(a.count, a.seed, a.lo, a.hi);
  if (targets.empty()) return Usage();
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
    const bool got = a.floor ? peer.DecodeFromMemory(t) : peer.SeekTo(t);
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
  std::printf("packets=%llu\n", static_cast<unsigned long long>(peer.sent));
  return 0;
}
