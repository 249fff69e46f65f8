#include "mlt_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// What MLT and the libraries its modules load keep until the process ends
// (the repository, their caches) is not ours to free; leaks of our own code
// are still reported.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libmlt-7.so\nleak:libmlt++-7.so\nleak:libtbb.so\nleak:libchromaprint.so\n";
}
#endif

namespace mlttest {

namespace {

// MLT, and every melt the tests run, load the modules and data of the build
// tree: MLT's own, and the producer.
class MltEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("MLT_REPOSITORY", NORV_MLT_REPOSITORY, 1);
    setenv("MLT_DATA", NORV_MLT_DATA, 1);
#if defined(__SANITIZE_ADDRESS__)
    // Loading every module of the repository allocates for good, in
    // modules MLT may unload again (whose frames are then nameless).
    __lsan_disable();
#endif
    Mlt::Repository* repository = Mlt::Factory::init();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    ASSERT_NE(repository, nullptr);
  }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new MltEnvironment);

}  // namespace

std::unique_ptr<Mlt::Profile> MakeProfile(int width, int height, int rateNum, int rateDen) {
  auto profile = std::make_unique<Mlt::Profile>();
  profile->set_width(width);
  profile->set_height(height);
  profile->set_frame_rate(rateNum, rateDen);
  profile->set_sample_aspect(1, 1);
  profile->set_display_aspect(width, height);
  profile->set_progressive(1);
  profile->set_colorspace(601);
  profile->set_explicit(1);
  return profile;
}

Image ImageOf(Mlt::Frame& frame) {
  Image image;
  image.format = mlt_image_yuv420p;
  uint8_t* data = frame.get_image(image.format, image.width, image.height);
  if (data == nullptr) return image;
  const int size = mlt_image_format_size(image.format, image.width, image.height, nullptr);
  image.bytes.assign(data, data + size);
  return image;
}

Audio AudioOf(Mlt::Frame& frame, double fps, int frequency, int channels, mlt_audio_format format) {
  Audio audio;
  audio.format = format;
  audio.frequency = frequency;
  audio.channels = channels;
  audio.samples = mlt_audio_calculate_frame_samples(static_cast<float>(fps), frequency, frame.get_position());
  void* data = frame.get_audio(audio.format, audio.frequency, audio.channels, audio.samples);
  if (data == nullptr) return audio;
  const size_t values = static_cast<size_t>(audio.samples) * audio.channels;
  if (audio.format == mlt_audio_s16) {
    audio.s16.assign(static_cast<int16_t*>(data), static_cast<int16_t*>(data) + values);
  } else if (audio.format == mlt_audio_float) {
    audio.planar.assign(static_cast<float*>(data), static_cast<float*>(data) + values);
  }
  return audio;
}

std::unique_ptr<Mlt::Frame> FrameAt(Mlt::Producer& producer, int position) {
  producer.seek(position);
  return std::unique_ptr<Mlt::Frame>(producer.get_frame());
}

}  // namespace mlttest
