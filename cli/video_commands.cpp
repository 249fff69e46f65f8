// info, frames, thumbs and video: the commands that read what the
// component tells about a file and the frames it hands out.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <set>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/media_info.h"
#include "cli/png_file.h"

namespace cli {

namespace {

// The picture size the component's video format gives, rows positive.
bool VideoSize(const ComponentSession& session, int32_t* width, int32_t* height) {
  VideoFormatValues v;
  if (!session.VideoFormat(&v)) return false;
  *width = v.width;
  *height = v.height < 0 ? -v.height : v.height;
  return *width > 0 && *height > 0;
}

int NeedVideo(const ComponentSession& session, const std::string& file) {
  if (session.VideoTracks() <= 0) {
    const std::string unsupported = session.UnsupportedVideo();
    return Fail(file, unsupported.empty() ? "the file has no video track" : "the " + unsupported);
  }
  return kExitOk;
}

// The fraction nearest x > 0 whose numerator and denominator are at most
// limit: along x's continued fraction, the last convergent within the
// limit, or the semiconvergent after it where that lies nearer.
void NearestFraction(double x, int64_t limit, int32_t* num, int32_t* den) {
  // x exactly, as p / q with q a power of two.
  int exponent = 0;
  std::frexp(x, &exponent);
  int64_t q = int64_t{1} << (62 - std::max(exponent - 1, 0));
  int64_t p = static_cast<int64_t>(std::floor(x * static_cast<double>(q) + 0.5));
  const int64_t g = std::gcd(p, q);
  p /= g;
  q /= g;
  if (p <= limit && q <= limit) {
    *num = static_cast<int32_t>(p);
    *den = static_cast<int32_t>(q);
    return;
  }
  // The convergents before (h0/k0) and at (h1/k1) this term.
  int64_t h0 = 0, k0 = 1, h1 = 1, k1 = 0;
  while (q != 0) {
    const int64_t term = p / q;
    // How far the term may go before the next convergent passes the limit
    // (a zero h1 or k1 sets no bound: the first term of x < 1 is 0).
    int64_t most = term;
    if (h1 != 0) most = std::min(most, (limit - h0) / h1);
    if (k1 != 0) most = std::min(most, (limit - k0) / k1);
    if (term > most) {
      // The semiconvergent with `most` is nearer than h1/k1 when
      // p/q > (2 most k1 + k0) / k1, in exact arithmetic.
      __extension__ using Wide = __int128;
      if (static_cast<Wide>(q) * (2 * most * k1 + k0) > static_cast<Wide>(p) * k1) {
        h1 = most * h1 + h0;
        k1 = most * k1 + k0;
      }
      break;
    }
    const int64_t h2 = term * h1 + h0;
    const int64_t k2 = term * k1 + k0;
    h0 = h1;
    k0 = k1;
    h1 = h2;
    k1 = k2;
    const int64_t rest = p - term * q;
    p = q;
    q = rest;
  }
  *num = static_cast<int32_t>(h1);
  *den = static_cast<int32_t>(k1);
}

std::string FrameName(double ms) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "frame_%08lldms.png", static_cast<long long>(ms));
  return buf;
}

bool WriteAll(const void* data, size_t size) {
  return size == 0 || std::fwrite(data, 1, size, stdout) == size;
}

}  // namespace

// --- info -------------------------------------------------------------------

int RunInfo(const std::string& file, bool json, const CommonOptions& common) {
  ComponentSession session;
  if (const int rc = OpenForCommand(session, file, common, Decodes::kNo); rc != kExitOk) return rc;

  // Formats, rates, sizes, bit rates and durations come from the component's
  // properties and format objects; byte counts, the video's bit count and
  // buffer size, native Vorbis, text durations and the comments from its
  // track catalogue. Nothing here reads the file: the component did when it
  // opened it, and reads the comment headers through that same open.
  const std::string noCatalogue = "the component's track catalogue gives no values for the file";
  const std::string noComments = "the component cannot read the tracks' comments";
  auto comments = [&session](int32_t kind, int32_t track, Comments* out) {
    std::vector<std::string> fields;
    if (!session.TrackComments(kind, track, &fields)) return false;
    *out = SplitComments(fields);
    return true;
  };

  MediaInfo info;
  info.file = file;
  if (session.VideoTracks() > 0) {
    VideoFormatValues f;
    if (!session.VideoFormat(&f)) return Fail(file, "the component gives no video format");
    VideoCatalogueValues c;
    VideoInfo v;
    if (!session.VideoCatalogue(&c)) return Fail(file, noCatalogue);
    if (!comments(component::kTrackKindVideo, 0, &v.comments)) return Fail(file, noComments);
    v.fourCC = f.fourCC;
    v.width = f.width;
    v.height = f.height;
    v.aspectX = f.aspectX;
    v.aspectY = f.aspectY;
    // The component keeps the rate as a float and widens it.
    v.frameRate = static_cast<float>(f.frameRate);
    v.bitRate = f.bitRate;
    v.durationMs = static_cast<int64_t>(session.VideoDuration());
    v.bitCount = c.bitCount;
    v.bytes = c.bytes;
    v.bufferSize = c.bufferSize;
    info.video = v;
  } else {
    info.unsupportedVideo = session.UnsupportedVideo();
  }
  const int32_t audioTracks = session.AudioTracks();
  for (int32_t i = 0; i < audioTracks; ++i) {
    std::string message;
    AudioFormatValues f;
    if (!session.SelectAudioTrack(i, &message)) return Fail(file, message);
    if (!session.AudioFormat(&f)) return Fail(file, "the component gives no audio format");
    AudioCatalogueValues c;
    AudioInfo a;
    if (!session.AudioCatalogue(i, &c)) return Fail(file, noCatalogue);
    if (!comments(component::kTrackKindAudio, i, &a.comments)) return Fail(file, noComments);
    a.formatTag = f.formatTag;
    a.sampleRate = f.sampleRate;
    a.channels = f.channels;
    a.bitsPerSample = f.bitsPerSample;
    a.bitRate = f.bitRate;
    a.durationMs = static_cast<int64_t>(session.AudioDuration());
    a.vorbis = c.vorbis;
    a.bytes = c.bytes;
    info.audio.push_back(a);
  }
  info.subtitles = session.TextTracks();
  for (int32_t i = 0; i < info.subtitles; ++i) {
    TextInfo t;
    double ms = 0.0;
    if (!session.TextDuration(i, &ms)) return Fail(file, noCatalogue);
    if (!comments(component::kTrackKindText, i, &t.comments)) return Fail(file, noComments);
    t.durationMs = static_cast<int64_t>(ms);
    info.text.push_back(t);
  }
  if (!session.SkippedStreams(&info.skipped)) return Fail(file, noCatalogue);

  const std::string out = json ? InfoJson(info) : InfoText(info);
  if (!WriteAll(out.data(), out.size()) || std::fflush(stdout) != 0) return Fail(file, "cannot write the output");
  return kExitOk;
}

// --- frames -----------------------------------------------------------------

int RunFrames(const std::string& file, const FramesOptions& options, const CommonOptions& common) {
  ComponentSession session;
  if (const int rc = OpenForCommand(session, file, common, Decodes::kYes); rc != kExitOk) return rc;
  if (const int rc = NeedVideo(session, file); rc != kExitOk) return rc;
  if (const int rc = ApplySubtitles(session, file, options.subtitles); rc != kExitOk) return rc;

  const double duration = session.VideoDuration();
  std::set<int64_t> times;  // whole milliseconds, in order, each once
  if (!options.at.empty()) {
    for (const double t : options.at) {
      if (!(t >= 0.0) || t >= duration) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "--at %g is outside the video (0 to %.0f ms)", t, duration);
        return Fail(file, buf);
      }
      times.insert(static_cast<int64_t>(t));
    }
  } else {
    const double every = options.every > 0.0 ? options.every : 1000.0;
    for (double t = 0.0; t < duration; t += every) times.insert(static_cast<int64_t>(t));
  }

  std::error_code ec;
  std::filesystem::create_directories(options.outDir, ec);
  if (!std::filesystem::is_directory(options.outDir)) return Fail(file, "cannot make the folder " + options.outDir);

  int32_t width = 0;
  int32_t height = 0;
  if (!VideoSize(session, &width, &height)) return Fail(file, "the video has no picture size");
  FrameCursor cursor(session);
  for (const int64_t t : times) {
    if (interrupted.load()) return Interrupted(file);
    std::string message;
    FramePicture picture;
    if (!cursor.FrameAt(static_cast<double>(t), &picture, &message)) {
      if (interrupted.load()) return Interrupted(file);
      return Fail(file, message);
    }
    Image rgb;
    const int32_t w = picture.Empty() ? width : picture.width;
    const int32_t h = picture.Empty() ? height : picture.rows;
    const std::string path = (std::filesystem::path(options.outDir) / FrameName(static_cast<double>(t))).string();
    if (!ToRgb(picture, w, h, &rgb, &message) || !WritePng(path, rgb, &message)) return Fail(file, message);
    std::printf("%s\n", path.c_str());
  }
  return std::fflush(stdout) == 0 ? kExitOk : Fail(file, "cannot write the output");
}

// --- thumbs -----------------------------------------------------------------

bool ParseGrid(const std::string& text, int32_t* columns, int32_t* rows) {
  const size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != x && (text[i] < '0' || text[i] > '9')) return false;
  }
  if (x > 2 || text.size() - x - 1 > 2) return false;
  const int c = std::atoi(text.substr(0, x).c_str());
  const int r = std::atoi(text.substr(x + 1).c_str());
  if (c < 1 || c > 32 || r < 1 || r > 32) return false;
  *columns = c;
  *rows = r;
  return true;
}

int RunThumbs(const std::string& file, const ThumbsOptions& options, const CommonOptions& common) {
  ComponentSession session;
  if (const int rc = OpenForCommand(session, file, common, Decodes::kYes); rc != kExitOk) return rc;
  if (const int rc = NeedVideo(session, file); rc != kExitOk) return rc;
  if (const int rc = ApplySubtitles(session, file, options.subtitles); rc != kExitOk) return rc;
  const double duration = session.VideoDuration();
  if (duration <= 0.0) return Fail(file, "the video is empty");
  int32_t videoWidth = 0;
  int32_t videoHeight = 0;
  if (!VideoSize(session, &videoWidth, &videoHeight)) return Fail(file, "the video has no picture size");

  // Each picture keeps the video's shape, at an even size for the scaler.
  const int32_t tw = std::max(16, options.width & ~1);
  const int32_t th = std::max(2, static_cast<int32_t>(std::lround(static_cast<double>(tw) * videoHeight / videoWidth)) & ~1);
  constexpr int32_t kGap = 4;
  const int32_t scale = tw >= 240 ? 2 : 1;
  Image sheet;
  sheet.width = options.columns * (tw + kGap) + kGap;
  sheet.height = options.rows * (th + kGap) + kGap;
  sheet.bytes.assign(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height) * 3, 40);

  const int32_t count = options.columns * options.rows;
  FrameCursor cursor(session);
  for (int32_t i = 0; i < count; ++i) {
    if (interrupted.load()) return Interrupted(file);
    // Evenly spaced over the video, the first at its start.
    const double t = std::floor(duration * i / count);
    std::string message;
    FramePicture picture;
    Image thumb;
    if (!cursor.FrameAt(t, &picture, &message)) {
      if (interrupted.load()) return Interrupted(file);
      return Fail(file, message);
    }
    if (!ToRgb(picture, tw, th, &thumb, &message)) return Fail(file, message);
    const std::string label = ClockText(t);
    // Top left, clear of the subtitles at the bottom.
    DrawLabel(&thumb, 2 * scale, 2 * scale, label, scale);
    const int32_t x0 = kGap + (i % options.columns) * (tw + kGap);
    const int32_t y0 = kGap + (i / options.columns) * (th + kGap);
    for (int32_t y = 0; y < th; ++y) {
      std::copy_n(thumb.bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(tw) * 3,
                  static_cast<size_t>(tw) * 3,
                  sheet.bytes.data() + (static_cast<size_t>(y0 + y) * static_cast<size_t>(sheet.width) +
                                        static_cast<size_t>(x0)) * 3);
    }
  }
  std::string message;
  if (!WritePng(options.out, sheet, &message)) return Fail(file, message);
  return kExitOk;
}

// --- video ------------------------------------------------------------------

void FrameRateRational(double fps, int32_t* num, int32_t* den) {
  // The rates films use are whole numbers per second or NTSC's N*1000/1001;
  // the component's float holds them to about seven digits.
  if (fps > 0.0 && fps < 1e6) {
    const double whole = std::round(fps);
    if (whole >= 1.0 && std::fabs(whole - fps) <= fps * 1e-6) {
      *num = static_cast<int32_t>(whole);
      *den = 1;
      return;
    }
    const double ntsc = std::round(fps * 1.001);  // N for N*1000/1001
    if (ntsc >= 1.0 && std::fabs(ntsc * 1000.0 / 1001.0 - fps) <= fps * 1e-6) {
      *num = static_cast<int32_t>(ntsc * 1000.0);
      *den = 1001;
      return;
    }
  }
  if (!(fps > 0.0) || fps > 1e6) {
    *num = 25;
    *den = 1;
    return;
  }
  NearestFraction(fps, 1000000, num, den);
  // A rate too small for that limit still gets a fraction of its own.
  if (*num == 0) NearestFraction(fps, INT32_MAX, num, den);
}

int RunVideo(const std::string& file, const VideoOptions& options, const CommonOptions& common) {
  if (!options.md5 && isatty(STDOUT_FILENO) == 1) {
    return Fail(file, "will not write Y4M to a terminal; redirect it or pipe it on");
  }
  ComponentSession session;
  if (const int rc = OpenForCommand(session, file, common, Decodes::kYes); rc != kExitOk) return rc;
  if (const int rc = NeedVideo(session, file); rc != kExitOk) return rc;
  if (const int rc = ApplySubtitles(session, file, options.subtitles); rc != kExitOk) return rc;
  auto* component = session.File();
  VideoFormatValues format;
  int32_t width = 0;
  int32_t height = 0;
  if (!session.VideoFormat(&format) || !VideoSize(session, &width, &height)) {
    return Fail(file, "the video has no picture size");
  }
  if (options.start > 0.0) {
    if (options.start >= session.VideoDuration()) {
      char buf[128];
      std::snprintf(buf, sizeof buf, "--start %g is outside the video (0 to %.0f ms)", options.start,
                    session.VideoDuration());
      return Fail(file, buf);
    }
    const platform::HRESULT hr = component->Seek(options.start);
    if (platform::FAILED(hr)) return Fail(file, LastErrorMessage(hr));
  }

  if (!options.md5) {
    int32_t num = 0;
    int32_t den = 1;
    FrameRateRational(format.frameRate, &num, &den);
    char header[128];
    const int n = std::snprintf(header, sizeof header, "YUV4MPEG2 W%d H%d F%d:%d Ip A0:0 C420jpeg\n", width,
                                height, num, den);
    if (!WriteAll(header, static_cast<size_t>(n))) return Fail(file, "cannot write the output");
  }
  // Error information left from earlier calls is no reason of this track's.
  DropErrorInfo();
  bool decoded = false;
  for (int64_t done = 0; options.count < 0 || done < options.count; ++done) {
    if (interrupted.load()) {
      std::fflush(stdout);
      return Interrupted(file);
    }
    platform::ComPtr<platform::IUnknown> frame;
    component->ReadVideo(frame.Put());
    if (!frame) break;
    std::string message;
    FramePicture picture;
    if (!ReadFramePicture(frame, &picture, &message)) return Fail(file, message);
    if (!picture.Empty()) decoded = true;
    if (options.md5) {
      std::printf("%.3f %.3f %s\n", picture.startMs, picture.durationMs, PictureMd5(picture).c_str());
      continue;
    }
    // The blank frame at the end comes out black at the video's size.
    Image yuv;
    if (!ToI420(picture, width, height, &yuv, &message)) return Fail(file, message);
    if (!WriteAll("FRAME\n", 6) || !WriteAll(yuv.bytes.data(), yuv.bytes.size())) {
      return Fail(file, "cannot write the output");
    }
  }
  if (std::fflush(stdout) != 0) return Fail(file, "cannot write the output");
  // A video with time in it, read from its start, that gives no picture at
  // all (only the blank frame that closes it) cannot be decoded.
  if (!decoded && options.start <= 0.0 && session.VideoDuration() > 0.0) {
    const std::string reason = ErrorInfoText();
    return Fail(file, "the video track cannot be decoded: " +
                          (reason.empty() ? std::string("the decoder gave no picture") : reason));
  }
  return kExitOk;
}

}  // namespace cli
