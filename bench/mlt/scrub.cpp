// A scrub as an editor's monitor makes it: random positions of one
// producer, each fetched as a frame whose picture and audio are taken, as
// MLT's consumers take them. Prints the milliseconds per position.
//
//   bench_mlt_scrub SERVICE FILE POSITIONS SEED
//
// SERVICE is norvogm or avformat; the profile is the file's own (MLT's
// automatic profile).
#include <Mlt.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: bench_mlt_scrub SERVICE FILE POSITIONS SEED\n");
    return 2;
  }
  Mlt::Factory::init();
  Mlt::Profile profile;
  {
    Mlt::Producer probe(profile, argv[1], argv[2]);
    if (!probe.is_valid()) {
      std::fprintf(stderr, "%s cannot open %s\n", argv[1], argv[2]);
      return 1;
    }
    profile.from_producer(probe);
  }
  Mlt::Producer producer(profile, argv[1], argv[2]);
  if (!producer.is_valid()) return 1;
  const int positions = std::atoi(argv[3]);
  std::mt19937 random(static_cast<unsigned>(std::atoi(argv[4])));
  std::uniform_int_distribution<int> pick(0, producer.get_length() - 1);
  const double fps = profile.fps();
  const auto start = std::chrono::steady_clock::now();
  long checksum = 0;
  for (int i = 0; i < positions; ++i) {
    producer.seek(pick(random));
    std::unique_ptr<Mlt::Frame> frame(producer.get_frame());
    mlt_image_format format = mlt_image_yuv420p;
    int width = 0, height = 0;
    const uint8_t* image = frame->get_image(format, width, height);
    mlt_audio_format audio = mlt_audio_s16;
    int frequency = 48000, channels = 2;
    int samples = mlt_audio_calculate_frame_samples(static_cast<float>(fps), frequency, frame->get_position());
    const void* pcm = frame->get_audio(audio, frequency, channels, samples);
    if (image != nullptr) checksum += image[width * height / 2];
    if (pcm != nullptr) checksum += samples;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f %ld\n", ms / positions, checksum);
  return 0;
}
