// MLT set up once for the tests (the build tree's repository and data, from
// MLT_REPOSITORY and MLT_DATA), and what the tests ask the producer.
#pragma once

#include <Mlt.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mlttest {

// A progressive profile of the given size and rate.
std::unique_ptr<Mlt::Profile> MakeProfile(int width, int height, int rateNum, int rateDen);

struct Image {
  mlt_image_format format = mlt_image_none;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;
};

// The picture of a frame as yuv420p, as the producer hands it out.
Image ImageOf(Mlt::Frame& frame);

struct Audio {
  mlt_audio_format format = mlt_audio_none;
  int frequency = 0;
  int channels = 0;
  int samples = 0;
  std::vector<int16_t> s16;  // the samples, when format is s16
  std::vector<float> planar;  // when format is float
};

// The audio of a frame, asked for as MLT's consumers ask at `fps`:
// frequency and the samples MLT gives the frame's position there.
Audio AudioOf(Mlt::Frame& frame, double fps, int frequency, int channels, mlt_audio_format format = mlt_audio_s16);

// The frame at a position.
std::unique_ptr<Mlt::Frame> FrameAt(Mlt::Producer& producer, int position);

}  // namespace mlttest
