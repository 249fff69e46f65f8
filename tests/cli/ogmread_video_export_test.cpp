// `ogmread video --compressed` run as a program: the AVI it writes against
// the OGM it came from, as ffprobe and ffmpeg see both. The same packets
// with the same keyframe marks, the stream header's FourCC, size and frame
// rate, and frame for frame the same pictures at the same times, dropped
// frames (empty packets) included.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "media_oracles.h"
#include "ogmread_runner.h"

namespace {

namespace fs = std::filesystem;
using clitest::Outcome;

const fs::path& Scratch() { return media::ScratchDir("ogmread_video_export_"); }

Outcome RunOgmread(const std::vector<std::string>& args) { return clitest::RunOgmreadIn(Scratch(), args); }

std::string MediaPath(const std::string& file) {
  const char* v = std::getenv("NORV_MEDIA_DIR");
  return (v != nullptr ? std::string(v) : std::string()) + "/" + file;
}

// Rewrites an OGM's video stream alone into a new file, with an empty
// packet (a dropped frame: the first byte alone) before each data packet
// whose number is in `dropsBefore`, one packet a page, each page's granule
// the number of its frame.
std::string WithDroppedFrames(const std::string& source, const std::vector<int>& dropsBefore,
                              const std::string& name) {
  std::ifstream in(source, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
  std::memcpy(buffer, bytes.data(), bytes.size());
  ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
  ogg_stream_state input;
  ogg_stream_state output;
  bool found = false;
  int serial = -1;
  std::vector<std::string> packets;  // the video stream's, headers first
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    if (!found && ogg_page_bos(&page) && page.body_len > 6 && std::memcmp(page.body, "\x01video", 6) == 0) {
      found = true;
      serial = ogg_page_serialno(&page);
      ogg_stream_init(&input, serial);
    }
    if (!found || ogg_page_serialno(&page) != serial) continue;
    ogg_stream_pagein(&input, &page);
    ogg_packet p;
    while (ogg_stream_packetout(&input, &p) == 1) {
      packets.emplace_back(reinterpret_cast<const char*>(p.packet), static_cast<size_t>(p.bytes));
    }
  }
  ogg_sync_clear(&sync);
  EXPECT_TRUE(found) << source << " has no OGM video stream";
  if (!found) return "";
  ogg_stream_clear(&input);

  const fs::path out = Scratch() / name;
  std::ofstream file(out, std::ios::binary);
  ogg_stream_init(&output, serial);
  int64_t packetNo = 0;
  int64_t frame = 0;
  int data = 0;
  auto put = [&](const std::string& payload, bool header) {
    ogg_packet p{};
    p.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(payload.data()));
    p.bytes = static_cast<long>(payload.size());
    p.b_o_s = packetNo == 0 ? 1 : 0;
    p.packetno = packetNo++;
    p.granulepos = header ? 0 : frame++;
    ogg_stream_packetin(&output, &p);
    ogg_page og;
    while (ogg_stream_flush(&output, &og) != 0) {
      file.write(reinterpret_cast<const char*>(og.header), og.header_len);
      file.write(reinterpret_cast<const char*>(og.body), og.body_len);
    }
  };
  for (const std::string& p : packets) {
    const bool header = !p.empty() && (p[0] & 1) != 0;
    if (!header) {
      for (int d : dropsBefore) {
        if (d == data) put(std::string(1, '\0'), false);
      }
      ++data;
    }
    put(p, header);
  }
  ogg_stream_clear(&output);
  return out.string();
}

// ffmpeg's framemd5 of the first video stream: one line a picture, its time
// (in frames) counted from the first picture's and its hash. ffmpeg's Ogg
// demuxer starts a stream with B-frames one frame before 0, its AVI demuxer
// at 0: the count from the first picture is what both agree on.
std::vector<std::string> Pictures(const std::string& path) {
  const media::CommandResult r =
      media::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-f", "framemd5", "-"});
  EXPECT_EQ(r.exitCode, 0) << path;
  std::vector<std::string> lines;
  std::istringstream text(r.out);
  std::string line;
  long long first = 0;
  while (std::getline(text, line)) {
    if (line.empty() || line[0] == '#') continue;
    // "0,  pts,  pts,  duration,  size, md5"
    std::vector<std::string> fields;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) fields.push_back(cell);
    if (fields.size() < 6) continue;
    const long long pts = std::atoll(fields[1].c_str());
    if (lines.empty()) first = pts;
    lines.push_back(std::to_string(pts - first) + fields[5]);
  }
  return lines;
}

struct VideoCase {
  const char* name;
  const char* file;
  std::vector<int> dropsBefore;  // empty packets put in before these data packets
  int64_t rateNum;               // the frame rate the AVI's header must say
  int64_t rateDen;
  // ffmpeg times the OGM's pictures from its pages' granules, which
  // ogmmerge writes for B-frame streams so that they leave gaps between
  // pictures that follow each other, and in one of them (tl_bframes) it
  // loses a picture. There the pictures are compared in their order
  // alone, or not at all, and their times with the AVI the OGM was made
  // from.
  enum class OggDecode { kTimesAndPictures, kPicturesInOrder, kUnreliable } ogg;
  const char* madeFrom;  // that AVI, or nullptr
};
void PrintTo(const VideoCase& c, std::ostream* os) { *os << c.name; }

constexpr auto kTimes = VideoCase::OggDecode::kTimesAndPictures;
constexpr auto kInOrder = VideoCase::OggDecode::kPicturesInOrder;
constexpr auto kUnreliable = VideoCase::OggDecode::kUnreliable;

class VideoExport : public ::testing::TestWithParam<VideoCase> {};

TEST_P(VideoExport, WritesTheStreamAsAvi) {
  const VideoCase& c = GetParam();
  std::string source = MediaPath(c.file);
  ASSERT_TRUE(fs::exists(source)) << source << " (is NORV_MEDIA_DIR set?)";
  if (!c.dropsBefore.empty()) source = WithDroppedFrames(source, c.dropsBefore, std::string(c.name) + ".ogm");
  ASSERT_FALSE(source.empty());
  const fs::path out = Scratch() / (std::string(c.name) + ".avi");
  const Outcome r = RunOgmread({"video", source, "--compressed", "-o", out.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");

  const media::FfprobeInfo ogm = media::RunFfprobe(source);
  const media::FfprobeInfo avi = media::RunFfprobe(out.string());
  const auto video = ogm.OfType("video");
  ASSERT_EQ(video.size(), 1u);
  ASSERT_EQ(avi.streams.size(), 1u);
  EXPECT_EQ(avi.streams[0].codecType, "video");
  EXPECT_EQ(avi.streams[0].codecName, video[0]->codecName);
  EXPECT_EQ(avi.streams[0].codecTag, video[0]->codecTag);
  EXPECT_EQ(avi.streams[0].width, video[0]->width);
  EXPECT_EQ(avi.streams[0].height, video[0]->height);
  EXPECT_EQ(avi.streams[0].frameRateNum, c.rateNum);
  EXPECT_EQ(avi.streams[0].frameRateDen, c.rateDen);

  // Every packet with its bytes and keyframe mark (the index's flags), in
  // the same order.
  const std::vector<media::FfprobePacket> ours = media::RunFfprobePackets(out.string(), "v:0");
  const std::vector<media::FfprobePacket> theirs = media::RunFfprobePackets(source, "v:0");
  std::vector<media::FfprobePacket> nonEmpty;
  for (const media::FfprobePacket& p : theirs) {
    if (p.size > 0) nonEmpty.push_back(p);
  }
  ASSERT_EQ(ours.size(), nonEmpty.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(ours[i].size, nonEmpty[i].size) << "packet " << i;
    EXPECT_EQ(ours[i].adler32, nonEmpty[i].adler32) << "packet " << i;
    EXPECT_EQ(ours[i].keyframe, nonEmpty[i].keyframe) << "packet " << i;
  }

  // The same pictures at the same frame times: a dropped frame leaves its
  // period to the picture before it in both.
  const std::vector<std::string> want = Pictures(source);
  const std::vector<std::string> got = Pictures(out.string());
  ASSERT_FALSE(want.empty());
  if (c.ogg == VideoCase::OggDecode::kTimesAndPictures) {
    EXPECT_EQ(got, want);
  } else if (c.ogg == VideoCase::OggDecode::kPicturesInOrder) {
    auto hashes = [](std::vector<std::string> lines) {
      for (std::string& l : lines) l = l.substr(l.find(' ') + 1);
      return lines;
    };
    EXPECT_EQ(hashes(got), hashes(want));
  }
  if (c.madeFrom != nullptr) {
    EXPECT_EQ(got, Pictures(MediaPath(c.madeFrom)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, VideoExport,
    ::testing::Values(VideoCase{"Xvid25", "tl_xvid25.ogm", {}, 25, 1, kTimes, "tl_xvid25.avi"},
                      VideoCase{"XvidBFrames", "xvid_bframes.ogm", {}, 25, 1, kInOrder, nullptr},
                      VideoCase{"Mpeg4BFramesNtsc", "tl_bframes.ogm", {}, 30000, 1001, kUnreliable, "tl_bframes.avi"},
                      VideoCase{"H264", "tl_h264.ogm", {}, 25, 1, kInOrder, "tl_h264.avi"},
                      VideoCase{"Div3", "div3.ogm", {}, 25, 1, kTimes, nullptr},
                      VideoCase{"Mjpg", "mjpg.ogm", {}, 25, 1, kTimes, nullptr},
                      // Dropped frames in the middle, two in a row, and
                      // before the last frame.
                      VideoCase{"DroppedFrames", "tl_xvid25.ogm", {10, 11, 11, 40, 99}, 25, 1, kTimes, nullptr},
                      // ogmmerge's form of an AVI's dropped frames: the
                      // length of the packet before them.
                      VideoCase{"LengthFieldDrops", "tl_drops.ogm", {}, 25, 1, kTimes, "tl_drops.avi"}),
    [](const ::testing::TestParamInfo<VideoCase>& p) { return std::string(p.param.name); });

// What is refused, with exit status 1 and the reason.
struct RefusedCase {
  const char* name;
  const char* file;
  const char* out;  // -o
  const char* module;  // NORV_EXPORT_MODULE, or nullptr
  const char* told;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class VideoExportRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(VideoExportRefuses, WithTheReason) {
  const RefusedCase& c = GetParam();
  const std::string source = MediaPath(c.file);
  std::string out = c.out;
  if (out != "-") out = (Scratch() / out).string();
  std::vector<std::string> argv = {"/usr/bin/env"};
  if (c.module != nullptr) argv.push_back(std::string("NORV_EXPORT_MODULE=") + c.module);
  argv.insert(argv.end(), {OGMREAD_PATH, "video", source, "--compressed", "-o", out});
  const std::string errPath = (Scratch() / "stderr.txt").string();
  const media::CommandResult r = media::Run(argv, false, errPath);
  const std::string err = media::ReadWholeFile(errPath);
  EXPECT_EQ(r.exitCode, 1) << err;
  EXPECT_EQ(err.rfind("ogmread: " + source + ": ", 0), 0u) << err;
  EXPECT_NE(err.find(c.told), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoExportRefuses,
    ::testing::Values(RefusedCase{"NoVideo", "vorbis.ogg", "a.avi", nullptr, "the file has no video track"},
                      RefusedCase{"Theora", "theora_vorbis.ogv", "t.avi", nullptr, "Theora"},
                      RefusedCase{"ToStdout", "tl_xvid25.ogm", "-", nullptr, "not to standard output"},
                      RefusedCase{"OutInMissingFolder", "tl_xvid25.ogm", "no/such/folder.avi", nullptr,
                                  "cannot create the file"},
                      RefusedCase{"ModuleMissing", "tl_xvid25.ogm", "m.avi", "/nonexistent/NorvExport.so",
                                  "NorvExport.so is not installed: no /nonexistent/NorvExport.so"}),
    [](const ::testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.name); });

}  // namespace
