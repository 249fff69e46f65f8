// What an open file holds, as the producer describes it to MLT: the video,
// the audio tracks and the text tracks, numbered as MLT numbers a file's
// streams (meta.media.N): the video first, then the audio tracks, then the
// text tracks.
#pragma once

#include "component_loader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace norvmlt {

struct AudioTrackInfo {
  uint32_t formatTag = 0;
  bool vorbis = false;
  int rate = 0;
  int channels = 0;
  double durationMs = 0.0;
};

struct MediaInfo {
  bool hasVideo = false;
  int width = 0;
  int height = 0;
  double fps = 0.0;
  uint32_t fourCC = 0;
  int aspectX = 0;
  int aspectY = 0;
  double videoMs = 0.0;
  std::vector<AudioTrackInfo> audio;
  int textTracks = 0;

  int FirstAudioStream() const { return hasVideo ? 1 : 0; }
  int FirstTextStream() const { return FirstAudioStream() + static_cast<int>(audio.size()); }
  int Streams() const { return FirstTextStream() + textTracks; }
  // The audio or text track of stream N; -1 when N is none of that kind.
  int AudioTrackOfStream(int n) const;
  int TextTrackOfStream(int n) const;
  // The pixel aspect as a reduced fraction: 1/1 for OGM video, which
  // carries none.
  void SampleAspect(int* num, int* den) const;
};

// Reads the tracks of an open file; leaves audio track 0 selected.
MediaInfo ReadMediaInfo(component::INorvVideoFileTemplate* file);

// The names FFmpeg gives the codecs (as MLT's own producers show them).
std::string VideoCodecName(uint32_t fourCC);
std::string AudioCodecName(const AudioTrackInfo& track);

}  // namespace norvmlt
