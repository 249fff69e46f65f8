// Test clips made with the ffmpeg CLI, their packets read with libavformat,
// and the ffmpeg framemd5 oracle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "norvogmfile3/media_info.h"

namespace hostmedia_test {

struct Packet {
  std::vector<uint8_t> data;
  double ms = 0.0;  // presentation time
  bool hasTime = false;
  bool key = false;
};

struct Clip {
  std::vector<Packet> packets;
  std::vector<uint8_t> extradata;
  uint32_t codecTag = 0;
  int width = 0;
  int height = 0;
};

// A directory of this test run for made files.
const std::string& WorkDir();
// Runs `ffmpeg -y -v error <args>`; true when it succeeds.
bool RunFfmpeg(const std::string& args);
// The first video stream's packets in file (decode) order.
bool ReadClip(const std::string& path, Clip* clip);
// One hash per frame in presentation order: `ffmpeg -f framemd5` of the
// first video stream converted to pixFmt ("luma": its luma plane as it
// is), every frame passed through.
std::vector<std::string> FrameMd5s(const std::string& path, const std::string& pixFmt);

// MD5 of rows of `rowBytes` bytes, `rows` of them, `pitch` apart (a
// negative pitch walks upward from `first`).
std::string Md5Rows(const uint8_t* first, int64_t pitch, int rowBytes, int rows);
// MD5 of an I420 frame's planes read through FrameAccess, packed as
// ffmpeg hashes yuv420p.
std::string Md5OfI420(host::FrameAccess* frame, int width, int height);

}  // namespace hostmedia_test
