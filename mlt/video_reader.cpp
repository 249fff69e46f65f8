#include "video_reader.h"

#include <algorithm>
#include <cmath>

namespace norvmlt {

namespace {

// Reading on past this many frames for one position is slower than a seek.
constexpr int kMostFramesReadOn = 16;

// A slot is looked for just after its start: the component's frame times
// are whole 100-ns units, at most that much before the exact start, and a
// seek cuts the frame at its target, which should stay the frame's start as
// far as the subtitles due there are concerned.
constexpr double kIntoSlotMs = 0.001;

}  // namespace

VideoReader::VideoReader(File file, double fps, double durationMs, int width, int height)
    : file_(std::move(file)),
      periodMs_(fps > 0 ? 1000.0 / fps : 40.0),
      durationMs_(durationMs),
      width_(width),
      height_(height) {}

bool VideoReader::ReadNext() {
  platform::ComPtr<platform::IUnknown> frame;
  ++counts_.reads;
  if (platform::FAILED(file_->ReadVideo(frame.Put())) || !frame) return false;
  platform::ComPtr<host::FrameInfo> info;
  double start = 0.0, duration = 0.0;
  if (platform::FAILED(frame->QueryInterface(host::IID_FrameInfo, info.PutVoid())) || !info) return false;
  info->GetStartTime(&start);
  info->GetDuration(&duration);
  current_ = frame;
  start_ = start;
  end_ = start + duration;
  return true;
}

Picture VideoReader::PictureAt(int64_t position, int64_t slot) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The slot's start on the component's own time line; past the end, the
  // last frame.
  const int64_t lastSlot = std::max<int64_t>(0, static_cast<int64_t>(std::ceil(durationMs_ / periodMs_ - 1e-6)) - 1);
  const double ms = static_cast<double>(std::clamp<int64_t>(slot, 0, lastSlot)) * periodMs_ + kIntoSlotMs;
  const bool next = position == lastPosition_ + 1;
  lastPosition_ = position;
  if (!Covers(ms)) {
    bool found = false;
    if (next && current_ && ms >= end_) {
      for (int i = 0; i < kMostFramesReadOn && !found; ++i) {
        if (!ReadNext()) break;
        found = Covers(ms);
      }
    }
    if (!found) {
      ++counts_.seeks;
      current_.Reset();
      if (platform::SUCCEEDED(file_->Seek(ms))) {
        while (ReadNext() && !Covers(ms) && start_ < ms) {
        }
      }
    }
  }
  return ToPicture(current_.Get(), width_, height_);
}

void VideoReader::SelectSubtitles(int32_t track) {
  std::lock_guard<std::mutex> lock(mutex_);
  file_->put_dataTrackNumber(track);
  // The frame held was drawn with the previous choice.
  current_.Reset();
  lastPosition_ = -2;
}

VideoReader::Counts VideoReader::counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

}  // namespace norvmlt
