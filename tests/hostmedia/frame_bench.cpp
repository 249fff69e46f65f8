// How long handing out one decoded 720x576 picture takes: sharing the
// decoder's picture (an AVFrame reference) against copying it into a frame
// buffer of its own, per frame. Prints nanoseconds per frame.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "hostmedia/common/ffmpeg_util.h"
#include "hostmedia/video/video_frame.h"

namespace {

using Clock = std::chrono::steady_clock;

// The count is turned into a double before the division, so fractions survive: 4500 ns over 3000
// frames gives 1.5.
double NsPerFrame(Clock::duration d, int n) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) / n;
}

}  // namespace

int main(int argc, char** argv) {
  // Width and height are taken only as a pair; a single argument leaves both defaults in place.
  const int width = argc > 2 ? std::atoi(argv[1]) : 720;
  const int height = argc > 2 ? std::atoi(argv[2]) : 576;
  const int n = 3000;
  hostmedia::FramePtr picture(av_frame_alloc());
  picture->format = AV_PIX_FMT_YUV420P;
  picture->width = width;
  picture->height = height;
  // Format, width and height must be set before this call, which derives the plane sizes from
  // them. An alignment of 0 lets libavutil choose.
  if (av_frame_get_buffer(picture.get(), 0) < 0) return 1;
  for (int i = 0; i < 3; ++i) {
    std::memset(picture->data[i], 0x40 + i, static_cast<size_t>(picture->linesize[i]) * (i == 0 ? height : height / 2));
  }

  // Sums one byte per frame and is printed at the end, so the compiler cannot drop the reads. With
  // luma at 0x40, 6000 reads add up to 384000.
  uint64_t check = 0;
  const Clock::time_point a = Clock::now();
  for (int i = 0; i < n; ++i) {
    auto* f = new hostmedia::VideoFrameObject();
    f->AddRef();
    // The clone is a new AVFrame on the same buffers, so no pixels are copied. Ownership then
    // moves into the frame object.
    hostmedia::FramePtr ref(av_frame_clone(picture.get()));
    f->SharePicture(std::move(ref), true);
    const uint8_t* p = nullptr;
    int32_t pitch = 0;
    int32_t rows = 0;
    f->GetReadPlane(0, &p, &pitch, &rows);
    check += p[i % width];
    f->Release();
  }
  const Clock::time_point b = Clock::now();
  for (int i = 0; i < n; ++i) {
    auto* f = new hostmedia::VideoFrameObject();
    f->AddRef();
    f->AllocateI420(width, height);
    for (int plane = 0; plane < 3; ++plane) {
      uint8_t* to = nullptr;
      int32_t pitch = 0;
      f->GetPlanePointer(plane, &to);
      f->GetPlanePitch(plane, &pitch);
      // Chroma sides round up, so an odd width of 721 has 361 chroma bytes a row.
      const int rows = plane == 0 ? height : (height + 1) / 2;
      const int bytes = plane == 0 ? width : (width + 1) / 2;
      // Goes row by row because the two buffers may have different pitches.
      for (int y = 0; y < rows; ++y) {
        std::memcpy(to + static_cast<int64_t>(pitch) * y, picture->data[plane] + static_cast<int64_t>(picture->linesize[plane]) * y,
                    static_cast<size_t>(bytes));
      }
    }
    // The same read as in the shared loop, so the two timings differ only in how the picture got
    // there.
    const uint8_t* p = nullptr;
    int32_t pitch = 0;
    int32_t rows = 0;
    f->GetReadPlane(0, &p, &pitch, &rows);
    check += p[i % width];
    f->Release();
  }
  const Clock::time_point c = Clock::now();
  std::printf("%dx%d I420, %d frames\n", width, height, n);
  std::printf("shared (AVFrame reference): %.0f ns/frame\n", NsPerFrame(b - a, n));
  std::printf("copied into an own buffer:  %.0f ns/frame\n", NsPerFrame(c - b, n));
  std::printf("(check %llu)\n", static_cast<unsigned long long>(check));
  return 0;
}
