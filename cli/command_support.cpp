/*
 * Turns the outcome of component calls into stderr lines and exit codes, and finds the video frame
 * shown at a requested time. OpenForCommand has to succeed first, because ApplySubtitles and
 * FrameCursor work on the file the session then holds. FrameCursor remembers the last picture it
 * read and answers from it, reads on or seeks, depending on where the target lies. Ctrl-C arrives
 * through the shared `interrupted` flag, which ends the frame search.
 */
#include "cli/command_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace cli {

namespace {

// Reading forward is cheaper than a seek, which decodes from the keyframe
// before its target, as long as the target is this close.
constexpr double kReadAheadMs = 3000.0;

}  // namespace

int Fail(const std::string& file, const std::string& message) {
  std::fprintf(stderr, "ogmread: %s: %s\n", file.c_str(), message.c_str());
  return kExitFailure;
}

int Interrupted(const std::string& file) {
  std::fprintf(stderr, "ogmread: %s: interrupted\n", file.c_str());
  return kExitInterrupted;
}

int OpenForCommand(ComponentSession& session, const std::string& file, const CommonOptions& common,
                   Decodes decodes) {
  OpenOptions options;
  options.progress = !common.quiet && isatty(STDERR_FILENO) == 1;
  options.decodes = decodes == Decodes::kYes;
  std::string message;
  if (session.Open(file, options, &message)) return kExitOk;
  Fail(file, message);
  // A cancelled open also comes back as false, so the flag decides between 130 and 1.
  return interrupted.load() ? kExitInterrupted : kExitFailure;
}

int ApplySubtitles(ComponentSession& session, const std::string& file, const SubtitleChoice& choice) {
  if (choice.value == "on") return kExitOk;
  const int32_t count = session.TextTracks();
  if (choice.value == "off") {
    if (count > 0) session.File()->put_dataTrackNumber(-1);
    return kExitOk;
  }
  char* end = nullptr;
  const long n = std::strtol(choice.value.c_str(), &end, 10);
  // strtol reads an empty string as 0 with `end` on the terminator, hence the separate test; "2x"
  // stops at the x. The upper bound keeps the narrowing cast below from changing the number.
  if (choice.value.empty() || *end != 0 || n < 0 || n > INT32_MAX) {
    return Fail(file, "--subtitles takes on, off or a text track number, not \"" + choice.value + "\"");
  }
  std::string message;
  if (!session.SelectTextTrack(static_cast<int32_t>(n), &message)) return Fail(file, message);
  return kExitOk;
}

bool FrameCursor::FrameAt(double ms, FramePicture* out, std::string* message) {
  auto* file = session_.File();
  auto covers = [ms](const FramePicture& f) { return f.startMs <= ms && ms < f.startMs + f.durationMs; };
  if (have_ && covers(current_)) {
    *out = current_;
    return true;
  }
  double position = 0.0;
  file->get_videoCurrentTime(&position);
  // With the component at 10000 ms, a target of 12500 is reached by reading on, one of 13500 by a
  // seek.
  if (!have_ || ms < current_.startMs || ms > position + kReadAheadMs) {
    // Forgotten before the seek, so that after a failed one the next call seeks again instead of
    // trusting a stale picture.
    have_ = false;
    const platform::HRESULT hr = file->Seek(ms);
    if (platform::FAILED(hr)) {
      *message = LastErrorMessage(hr);
      return false;
    }
  }
  while (!interrupted.load()) {
    platform::ComPtr<platform::IUnknown> frame;
    file->ReadVideo(frame.Put());
    if (!frame) break;
    FramePicture picture;
    if (!ReadFramePicture(frame, &picture, message)) return false;
    current_ = picture;
    have_ = true;
    // After a seek the first frame starts at the target itself.
    if (covers(picture) || picture.startMs > ms) {
      *out = picture;
      return true;
    }
  }
  if (interrupted.load()) {
    *message = "interrupted";
  } else {
    char buf[96];
    std::snprintf(buf, sizeof buf, "no frame at %.0f ms", ms);
    *message = buf;
  }
  return false;
}

std::string ClockText(double ms) {
  if (ms < 0) ms = 0;
  // Fractions of a millisecond are cut off: 3723004.9 gives 01:02:03.004.
  const auto t = static_cast<unsigned long long>(ms);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02llu:%02llu:%02llu.%03llu", t / 3600000, t / 60000 % 60, t / 1000 % 60,
                t % 1000);
  return buf;
}

}  // namespace cli
