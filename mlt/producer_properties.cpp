#include "producer_properties.h"

#include "frame_rate.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace norvmlt {

namespace {

std::string Key(int stream, const char* name) {
  return "meta.media." + std::to_string(stream) + "." + name;
}

const char* LayoutName(int channels) {
  switch (channels) {
    case 1: return "mono";
    case 2: return "stereo";
    case 6: return "5.1";
    default: return "independent";
  }
}

constexpr const char* kFrameKeys[] = {
    "meta.media.width", "meta.media.height", "meta.media.frame_rate_num", "meta.media.frame_rate_den",
    "meta.media.sample_aspect_num", "meta.media.sample_aspect_den", "meta.media.progressive",
    "meta.media.colorspace", "meta.media.top_field_first",
};

}  // namespace

void SetProducerProperties(mlt_properties p, const MediaInfo& info, mlt_profile profile) {
  const double fps = profile != nullptr ? mlt_profile_fps(profile) : 25.0;
  double ms = info.hasVideo ? info.videoMs : 0.0;
  if (!info.hasVideo) {
    for (const AudioTrackInfo& a : info.audio) ms = std::max(ms, a.durationMs);
  }
  const auto length = std::max<int64_t>(1, std::llround(ms / 1000.0 * fps));
  mlt_properties_set_position(p, "length", static_cast<mlt_position>(length));
  mlt_properties_set_position(p, "out", static_cast<mlt_position>(length - 1));
  mlt_properties_set_int(p, "seekable", 1);
  mlt_properties_set_int(p, "meta.media.nb_streams", info.Streams());

  if (info.hasVideo) {
    const Rate rate = ExactRate(info.fps);
    int sarNum = 1, sarDen = 1;
    info.SampleAspect(&sarNum, &sarDen);
    const std::string codec = VideoCodecName(info.fourCC);
    mlt_properties_set(p, Key(0, "stream.type").c_str(), "video");
    mlt_properties_set_double(p, Key(0, "stream.frame_rate").c_str(), info.fps);
    mlt_properties_set_double(p, Key(0, "stream.sample_aspect_ratio").c_str(), double(sarNum) / sarDen);
    mlt_properties_set(p, Key(0, "codec.name").c_str(), codec.c_str());
    mlt_properties_set(p, Key(0, "codec.long_name").c_str(), codec.c_str());
    mlt_properties_set(p, Key(0, "codec.pix_fmt").c_str(), "yuv420p");
    mlt_properties_set_int(p, Key(0, "codec.width").c_str(), info.width);
    mlt_properties_set_int(p, Key(0, "codec.height").c_str(), info.height);
    mlt_properties_set_double(p, Key(0, "codec.frame_rate").c_str(), info.fps);
    mlt_properties_set_double(p, Key(0, "codec.sample_aspect_ratio").c_str(), double(sarNum) / sarDen);
    mlt_properties_set_int(p, Key(0, "codec.colorspace").c_str(), 601);
    mlt_properties_set_int(p, "width", info.width);
    mlt_properties_set_int(p, "height", info.height);
    mlt_properties_set_double(p, "aspect_ratio", double(sarNum) / sarDen);
    mlt_properties_set_int(p, "meta.media.width", info.width);
    mlt_properties_set_int(p, "meta.media.height", info.height);
    mlt_properties_set_int64(p, "meta.media.frame_rate_num", rate.num);
    mlt_properties_set_int64(p, "meta.media.frame_rate_den", rate.den);
    mlt_properties_set_int(p, "meta.media.sample_aspect_num", sarNum);
    mlt_properties_set_int(p, "meta.media.sample_aspect_den", sarDen);
    mlt_properties_set_int(p, "meta.media.progressive", 1);
    mlt_properties_set_int(p, "meta.media.top_field_first", 0);
    mlt_properties_set_int(p, "meta.media.colorspace", 601);
    mlt_properties_set_int(p, "progressive", 1);
    mlt_properties_set_int(p, "format", mlt_image_yuv420p);
  }
  for (size_t t = 0; t < info.audio.size(); ++t) {
    const AudioTrackInfo& a = info.audio[t];
    const int n = info.FirstAudioStream() + static_cast<int>(t);
    const std::string codec = AudioCodecName(a);
    mlt_properties_set(p, Key(n, "stream.type").c_str(), "audio");
    mlt_properties_set(p, Key(n, "codec.name").c_str(), codec.c_str());
    mlt_properties_set(p, Key(n, "codec.long_name").c_str(), codec.c_str());
    mlt_properties_set(p, Key(n, "codec.sample_fmt").c_str(), "s16");
    mlt_properties_set_int(p, Key(n, "codec.sample_rate").c_str(), a.rate);
    mlt_properties_set_int(p, Key(n, "codec.channels").c_str(), a.channels);
    mlt_properties_set(p, Key(n, "codec.layout").c_str(), LayoutName(a.channels));
  }
  for (int t = 0; t < info.textTracks; ++t) {
    const int n = info.FirstTextStream() + t;
    mlt_properties_set(p, Key(n, "stream.type").c_str(), "subtitle");
    mlt_properties_set(p, Key(n, "codec.name").c_str(), "text");
  }
  // The tracks chosen: the video, the first audio track, no subtitles;
  // values already set (by MLT XML or melt's arguments) are kept.
  if (mlt_properties_get(p, "video_index") == nullptr) mlt_properties_set_int(p, "video_index", info.hasVideo ? 0 : -1);
  if (mlt_properties_get(p, "audio_index") == nullptr) {
    mlt_properties_set_int(p, "audio_index", info.audio.empty() ? -1 : info.FirstAudioStream());
  }
  if (mlt_properties_get(p, "subtitle_index") == nullptr) mlt_properties_set_int(p, "subtitle_index", -1);
}

void SetFrameProperties(mlt_properties frame, mlt_properties producer) {
  for (const char* key : kFrameKeys) {
    if (mlt_properties_get(producer, key) != nullptr) mlt_properties_pass_property(frame, producer, key);
  }
  if (mlt_properties_get(producer, "width") != nullptr) {
    mlt_properties_set_int(frame, "width", mlt_properties_get_int(producer, "width"));
    mlt_properties_set_int(frame, "height", mlt_properties_get_int(producer, "height"));
    mlt_properties_set_double(frame, "aspect_ratio", mlt_properties_get_double(producer, "aspect_ratio"));
    mlt_properties_set_int(frame, "progressive", 1);
    mlt_properties_set_int(frame, "format", mlt_properties_get_int(producer, "format"));
    mlt_properties_set_int(frame, "colorspace", 601);
  }
}

}  // namespace norvmlt
