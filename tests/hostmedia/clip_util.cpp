#include "clip_util.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wpedantic"
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/md5.h>
}
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

namespace hostmedia_test {

const std::string& WorkDir() {
  static const std::string dir = [] {
    std::filesystem::path p = std::filesystem::path(testing::TempDir()) /
                              ("hostmedia_video_" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p.string();
  }();
  return dir;
}

// The arguments reach the shell as they are, so paths with spaces must come quoted. Output is
// discarded, leaving the exit status as the only sign of failure.
bool RunFfmpeg(const std::string& args) {
  const std::string command = "ffmpeg -nostdin -y -v error " + args + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Packets are appended in file order, so the clip should come in empty. A file without video
// packets counts as a failure.
bool ReadClip(const std::string& path, Clip* clip) {
  AVFormatContext* format = nullptr;
  // On failure avformat_open_input frees the context itself, so there is nothing to close here.
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
  bool ok = avformat_find_stream_info(format, nullptr) >= 0;
  const int index = ok ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
  AVPacket* packet = av_packet_alloc();
  if (index >= 0 && packet != nullptr) {
    const AVStream* stream = format->streams[index];
    const AVCodecParameters* par = stream->codecpar;
    clip->extradata.assign(par->extradata, par->extradata + par->extradata_size);
    clip->codecTag = par->codec_tag;
    clip->width = par->width;
    clip->height = par->height;
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == index) {
        Packet p;
        p.data.assign(packet->data, packet->data + packet->size);
        p.hasTime = packet->pts != AV_NOPTS_VALUE;
        // Time stamps count units of the stream's time base: 3 at 1/25 second gives 120 ms.
        if (p.hasTime) p.ms = static_cast<double>(packet->pts) * av_q2d(stream->time_base) * 1000.0;
        p.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        clip->packets.push_back(std::move(p));
      }
      // Packets of other streams hold a buffer too, so the release stands outside the test.
      av_packet_unref(packet);
    }
  } else {
    ok = false;
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return ok && !clip->packets.empty();
}

// For "luma" just the Y plane is hashed. If ffmpeg cannot run or decode, the list is empty or
// short.
std::vector<std::string> FrameMd5s(const std::string& path, const std::string& pixFmt) {
  const std::string conversion = pixFmt == "luma" ? "-vf extractplanes=y" : "-pix_fmt " + pixFmt;
  const std::string command = "ffmpeg -nostdin -v error -i '" + path + "' -map 0:v:0 -vsync passthrough " +
                              conversion + " -f framemd5 - 2>/dev/null";
  std::vector<std::string> out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    if (line[0] == '#') continue;
    std::string s(line);
    // The hash is the last of the comma-separated fields of a framemd5 line; lines starting with #
    // are the header.
    const size_t comma = s.rfind(',');
    if (comma == std::string::npos) continue;
    std::string hash = s.substr(comma + 1);
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == ' ')) hash.pop_back();
    while (!hash.empty() && hash.front() == ' ') hash.erase(hash.begin());
    out.push_back(hash);
  }
  ::pclose(pipe);
  return out;
}

namespace {

// Lower-case digits, high half first, match ffmpeg's spelling: 0xA3 becomes "a3".
std::string Hex(const uint8_t digest[16]) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    s += digits[digest[i] >> 4];
    s += digits[digest[i] & 15];
  }
  return s;
}

}  // namespace

std::string Md5Rows(const uint8_t* first, int64_t pitch, int rowBytes, int rows) {
  std::string seed;
  for (int y = 0; y < rows; ++y) {
    // Only rowBytes of each row count, so padding has no influence. A negative pitch walks a
    // bottom-up picture from its top row.
    const uint8_t* row = first + pitch * y;
    seed.append(reinterpret_cast<const char*>(row), static_cast<size_t>(rowBytes));
  }
  uint8_t digest[16];
  av_md5_sum(digest, reinterpret_cast<const uint8_t*>(seed.data()), static_cast<size_t>(seed.size()));
  return Hex(digest);
}

std::string Md5OfI420(host::FrameAccess* frame, int width, int height) {
  std::string bytes;
  const int widths[3] = {width, (width + 1) / 2, (width + 1) / 2};
  const int heights[3] = {height, (height + 1) / 2, (height + 1) / 2};
  for (int plane = 0; plane < 3; ++plane) {
    const uint8_t* p = nullptr;
    int32_t pitch = 0;
    int32_t rows = 0;
    if (frame->GetReadPlane(plane, &p, &pitch, &rows) != 0 || p == nullptr || rows != heights[plane]) return "";
    for (int y = 0; y < rows; ++y) {
      bytes.append(reinterpret_cast<const char*>(p + static_cast<int64_t>(pitch) * y),
                   static_cast<size_t>(widths[plane]));
    }
  }
  uint8_t digest[16];
  av_md5_sum(digest, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<size_t>(bytes.size()));
  return Hex(digest);
}

}  // namespace hostmedia_test

namespace {

// Removes the made clips when the run ends.
class CleanUp : public testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(hostmedia_test::WorkDir(), ignored);
  }
};

// Registered during static initialisation, hence before the tests run. GoogleTest owns the object
// and deletes it.
const testing::Environment* const kCleanUp = testing::AddGlobalTestEnvironment(new CleanUp);

}  // namespace
