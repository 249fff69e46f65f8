// ogmread's commands that drive the component. Each returns the process's
// exit code and prints its failures as "ogmread: FILE: MESSAGE".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// Ctrl-C: the open was cancelled, or the command stopped early with its
// output complete.
inline constexpr int kExitInterrupted = 130;

struct CommonOptions {
  bool quiet = false;  // no progress bar
};

int RunInfo(const std::string& file, bool json, const CommonOptions& common);

// "on": the component's default (the first text track, when there is one);
// "off": no subtitles; a number: that text track.
struct SubtitleChoice {
  std::string value = "on";
};

struct FramesOptions {
  std::string outDir;
  std::vector<double> at;  // milliseconds
  double every = 0.0;      // milliseconds; 0: not given
  SubtitleChoice subtitles;
};
int RunFrames(const std::string& file, const FramesOptions& options, const CommonOptions& common);

struct ThumbsOptions {
  std::string out;
  int32_t columns = 4;
  int32_t rows = 4;
  int32_t width = 160;  // of each picture
  SubtitleChoice subtitles;
};
// "4x4" into columns and rows (1 to 32 each); false for anything else.
bool ParseGrid(const std::string& text, int32_t* columns, int32_t* rows);
int RunThumbs(const std::string& file, const ThumbsOptions& options, const CommonOptions& common);

struct VideoOptions {
  double start = 0.0;
  int64_t count = -1;  // -1: to the end
  bool md5 = false;    // otherwise Y4M
  SubtitleChoice subtitles;
};
int RunVideo(const std::string& file, const VideoOptions& options, const CommonOptions& common);

struct AudioOptions {
  int32_t track = 0;
  double start = 0.0;
  double duration = -1.0;  // -1: to the end
  std::string out;
};
int RunDecodedAudio(const std::string& file, const AudioOptions& options, const CommonOptions& common);

// Frame rate as a rational for Y4M: 25 -> 25/1, 29.97003 -> 30000/1001.
void FrameRateRational(double fps, int32_t* num, int32_t* den);

}  // namespace cli
