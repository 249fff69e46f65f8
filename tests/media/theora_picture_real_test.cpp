// Theora pictures are the picture region of the stream's header exactly, at
// any offset in the coded frame and any size, odd ones included: every
// picture the component hands out equals, plane for plane, ffmpeg's decode
// with unaligned cropping (libavcodec otherwise moves a left edge that is not
// aligned in memory and hands out a wider picture), and the video format, the
// frames, and ogmread's Y4M, MD5 and PNG output all have the header's size.
// The files come from libtheora's encoder_example (which centres a picture
// in its frame), GStreamer's theoraenc and ffmpeg's libtheora; two of them
// have their picture region moved in the header to odd offsets and sizes.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "component_probe.h"
#include <norvogmfile3/media_info.h>

#include "media_oracles.h"
#include "ogmread_runner.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Scratch() { return media::ScratchDir("norv-theora-picture-"); }

std::string ReferencePath(const std::string& file) {
  const char* v = std::getenv("NORV_REFERENCE_MEDIA_DIR");
  return (v != nullptr ? std::string(v) : std::string()) + "/" + file;
}

// The picture region of a Theora identification header.
struct Region {
  int frameWidth = 0;
  int frameHeight = 0;
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;  // from the bottom of the frame, as the header counts it
};

uint32_t Be(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

// The identification header's page, where it starts in the file.
size_t HeaderAt(const std::string& bytes) {
  const size_t at = bytes.find("\x80theora");
  return at;
}

Region RegionOf(const std::string& path) {
  const std::string bytes = media::ReadWholeFile(path);
  const size_t at = HeaderAt(bytes);
  Region r;
  if (at == std::string::npos || at + 22 > bytes.size()) return r;
  r.frameWidth = static_cast<int>(Be(bytes, at + 10, 2) * 16);
  r.frameHeight = static_cast<int>(Be(bytes, at + 12, 2) * 16);
  r.width = static_cast<int>(Be(bytes, at + 14, 3));
  r.height = static_cast<int>(Be(bytes, at + 17, 3));
  r.x = static_cast<uint8_t>(bytes[at + 20]);
  r.y = static_cast<uint8_t>(bytes[at + 21]);
  return r;
}

// A copy of the file whose header gives another picture region of the same
// coded frames (the page's checksum made again).
std::string WithRegion(const std::string& path, const Region& region, const std::string& name) {
  std::string bytes = media::ReadWholeFile(path);
  const size_t at = HeaderAt(bytes);
  const size_t page = bytes.rfind("OggS", at);
  EXPECT_NE(page, std::string::npos);
  auto put = [&](size_t pos, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i, v >>= 8) bytes[pos + static_cast<size_t>(i)] = static_cast<char>(v & 0xFF);
  };
  put(at + 14, static_cast<uint32_t>(region.width), 3);
  put(at + 17, static_cast<uint32_t>(region.height), 3);
  put(at + 20, static_cast<uint32_t>(region.x), 1);
  put(at + 21, static_cast<uint32_t>(region.y), 1);
  auto* head = reinterpret_cast<unsigned char*>(&bytes[page]);
  ogg_page og;
  og.header = head;
  og.header_len = 27 + head[26];
  long body = 0;
  for (int i = 0; i < head[26]; ++i) body += head[27 + i];
  og.body = head + og.header_len;
  og.body_len = body;
  ogg_page_checksum_set(&og);
  const std::string out = (Scratch() / name).string();
  std::ofstream(out, std::ios::binary) << bytes;
  return out;
}

struct PictureCase {
  const char* name;
  const char* file;
  // A picture region written over the file's own (width 0: none).
  Region moved;
};

std::ostream& operator<<(std::ostream& os, const PictureCase& c) { return os << c.name; }

const PictureCase kPictureCases[] = {
    // 360x240 centred in 368x240: column 4 is no aligned start.
    {"CentredEncoderExample", "th_centred360.ogv", {}},
    // 356x236 at column 6, row 2.
    {"CentredOffsetBothWays", "th_centred357.ogv", {}},
    // GStreamer's odd 29x19 moved to column 3 in its 32x32 frame, 6 rows
    // from the top (7 from the bottom).
    {"OddSizeOddOffset", "th_gst29x19.ogv", {32, 32, 29, 19, 3, 7}},
    // GStreamer's 357 columns (videocrop) moved to column 5.
    {"OddWidthAtColumn5", "th_gst357.ogv", {368, 240, 357, 239, 5, 1}},
    // ffmpeg's 360x240 cut to 353x233 at column 7, row 2 from the top.
    {"CutToOddAtColumn7", "th_ff360.ogv", {368, 240, 353, 233, 7, 5}},
};

class TheoraPicture : public testing::TestWithParam<PictureCase> {
 protected:
  void SetUp() override {
    const PictureCase& c = GetParam();
    path_ = ReferencePath(c.file);
    if (c.moved.width > 0) path_ = WithRegion(path_, c.moved, std::string(c.name) + ".ogv");
    region_ = RegionOf(path_);
    ASSERT_GT(region_.width, 0) << path_;
  }

  // ffmpeg's decode with unaligned cropping, planes packed, frame by frame.
  std::vector<std::string> FfmpegPictures() const {
    const media::CommandResult r =
        media::Run({"ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-flags", "unaligned", "-i", path_,
                    "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
    std::vector<std::string> pictures;
    const size_t w = static_cast<size_t>(region_.width);
    const size_t h = static_cast<size_t>(region_.height);
    const size_t size = w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
    if (r.exitCode != 0 || size == 0) return pictures;
    for (size_t at = 0; at + size <= r.out.size(); at += size) pictures.push_back(r.out.substr(at, size));
    return pictures;
  }

  std::vector<std::string> FfmpegMd5s() const {
    const media::CommandResult r =
        media::Run({"ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-flags", "unaligned", "-i", path_,
                    "-map", "0:v:0", "-pix_fmt", "yuv420p", "-f", "framemd5", "-"});
    std::vector<std::string> hashes;
    size_t pos = 0;
    while (pos < r.out.size()) {
      size_t end = r.out.find('\n', pos);
      if (end == std::string::npos) end = r.out.size();
      const std::string line = r.out.substr(pos, end - pos);
      pos = end + 1;
      if (line.empty() || line[0] == '#') continue;
      hashes.push_back(line.substr(line.find_first_not_of(' ', line.rfind(',') + 1)));
    }
    return hashes;
  }

  std::string path_;
  Region region_;
};

TEST_P(TheoraPicture, ComponentGivesThePictureRegionPlaneForPlane) {
  const std::vector<std::string> expected = FfmpegPictures();
  ASSERT_FALSE(expected.empty()) << "ffmpeg decoded nothing from " << path_;

  media::Component file;
  ASSERT_TRUE(file.Open(path_)) << std::hex << file.hr;
  platform::ComPtr<platform::IUnknown> object;
  ASSERT_EQ(file->get_videoFormat(object.Put()), platform::S_OK);
  platform::ComPtr<host::VideoFormatInfo> format;
  ASSERT_TRUE(object);
  ASSERT_EQ(object->QueryInterface(host::IID_VideoFormatInfo, format.PutVoid()), platform::S_OK);
  int32_t width = 0;
  int32_t height = 0;
  format->GetWidth(&width);
  format->GetHeight(&height);
  EXPECT_EQ(width, region_.width);
  EXPECT_EQ(std::abs(height), region_.height);

  const std::vector<media::Picture> pictures = file.AllPictures();
  ASSERT_EQ(pictures.size(), expected.size());
  const int cw = (region_.width + 1) / 2;
  const size_t luma = static_cast<size_t>(region_.width) * static_cast<size_t>(region_.height);
  for (size_t i = 0; i < pictures.size(); ++i) {
    const media::Picture& p = pictures[i];
    ASSERT_EQ(p.width, region_.width) << "frame " << i;
    ASSERT_EQ(p.rows, region_.height) << "frame " << i;
    ASSERT_EQ(p.bytes.size(), expected[i].size()) << "frame " << i;
    // Plane by plane, so that a failure says which one is off.
    const size_t chroma = static_cast<size_t>(cw) * static_cast<size_t>((region_.height + 1) / 2);
    const size_t starts[] = {0, luma, luma + chroma, luma + 2 * chroma};
    for (int plane = 0; plane < 3; ++plane) {
      const std::string got(p.bytes.begin() + static_cast<std::ptrdiff_t>(starts[plane]),
                            p.bytes.begin() + static_cast<std::ptrdiff_t>(starts[plane + 1]));
      EXPECT_EQ(got, expected[i].substr(starts[plane], starts[plane + 1] - starts[plane]))
          << "frame " << i << ", plane " << plane;
    }
  }
}

clitest::Outcome Ogmread(const std::vector<std::string>& args) { return clitest::RunOgmreadIn(Scratch(), args); }

TEST_P(TheoraPicture, OgmreadWritesThePictureRegion) {
  const std::vector<std::string> expected = FfmpegMd5s();
  ASSERT_FALSE(expected.empty()) << path_;

  // MD5 lines: one per frame, the hash of the packed picture.
  const clitest::Outcome md5 = Ogmread({"video", "-q", "--md5", path_});
  ASSERT_EQ(md5.exitCode, 0) << md5.err;
  std::vector<std::string> hashes;
  size_t pos = 0;
  while (pos < md5.out.size()) {
    size_t end = md5.out.find('\n', pos);
    if (end == std::string::npos) end = md5.out.size();
    const std::string line = md5.out.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty()) hashes.push_back(line.substr(line.rfind(' ') + 1));
  }
  EXPECT_EQ(hashes, expected);

  // Y4M: the header's size, and the same pictures.
  const clitest::Outcome y4m = Ogmread({"video", "-q", "--y4m", path_});
  ASSERT_EQ(y4m.exitCode, 0) << y4m.err;
  const std::string head = y4m.out.substr(0, y4m.out.find('\n'));
  EXPECT_NE(head.find(" W" + std::to_string(region_.width) + " H" + std::to_string(region_.height) + " "),
            std::string::npos)
      << head;
  const fs::path y4mPath = Scratch() / (std::string(GetParam().name) + ".y4m");
  std::ofstream(y4mPath, std::ios::binary) << y4m.out;
  const media::CommandResult again = media::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", y4mPath.string(),
                                                 "-pix_fmt", "yuv420p", "-f", "framemd5", "-"});
  EXPECT_NE(again.out.find(expected.front()), std::string::npos) << "first Y4M frame differs";

  // PNG: the header's size.
  const fs::path dir = Scratch() / GetParam().name;
  fs::create_directories(dir);
  const clitest::Outcome png = Ogmread({"frames", "-q", path_, "-o", dir.string(), "--at", "0"});
  ASSERT_EQ(png.exitCode, 0) << png.err;
  ASSERT_TRUE(fs::exists(dir / "frame_00000000ms.png")) << png.out;
  const media::CommandResult probe =
      media::Run({"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0",
                  (dir / "frame_00000000ms.png").string()});
  EXPECT_EQ(probe.out.substr(0, probe.out.find('\n')),
            std::to_string(region_.width) + "," + std::to_string(region_.height));
}

INSTANTIATE_TEST_SUITE_P(ReferenceFiles, TheoraPicture, testing::ValuesIn(kPictureCases),
                         [](const testing::TestParamInfo<PictureCase>& i) { return std::string(i.param.name); });

}  // namespace
