// What `ogmread info` reports about a file, gathered in one place so the
// output formats do not depend on where it came from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

// A track's comments (the Vorbis-comment header every OGM, Vorbis and
// Theora stream carries: LANGUAGE=English, TITLE=..., as ogmmerge -c and
// ffmpeg write them), in the order the header holds them, each field split
// at its first '=' (a field without one has an empty value).
using Comments = std::vector<std::pair<std::string, std::string>>;

Comments SplitComments(const std::vector<std::string>& fields);

// The value of the first field named key (case ignored); empty when none.
std::string CommentValue(const Comments& comments, const std::string& key);

struct VideoInfo {
  uint32_t fourCC = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitCount = 0;
  float frameRate = 0.0f;
  int32_t aspectX = 0;
  int32_t aspectY = 0;
  int64_t durationMs = 0;
  uint64_t bytes = 0;
  int32_t bitRate = 0;
  int64_t bufferSize = 0;
  Comments comments;  // of the stream's comment header
};

struct AudioInfo {
  uint32_t formatTag = 0;
  bool vorbis = false;
  int32_t channels = 0;
  uint32_t sampleRate = 0;
  int32_t bitsPerSample = 0;
  int64_t durationMs = 0;
  uint64_t bytes = 0;
  int32_t bitRate = 0;
  Comments comments;
};

struct TextInfo {
  int64_t durationMs = 0;
  Comments comments;
};

struct MediaInfo {
  std::string file;
  std::optional<VideoInfo> video;
  // Without a video track: the video stream that could not be set up.
  std::string unsupportedVideo;
  std::vector<AudioInfo> audio;
  std::vector<TextInfo> text;
  // The number of subtitle tracks the component offers (dataTracksCount).
  int32_t subtitles = 0;
  // The streams the component does not read, and why.
  std::vector<std::string> skipped;
};

// The FourCC's four characters, first character from the low byte.
std::string FourCCText(uint32_t fourCC);

std::string InfoJson(const MediaInfo& info);
std::string InfoText(const MediaInfo& info);

}  // namespace cli
