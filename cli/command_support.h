// What ogmread's component-driven commands share: opening with progress,
// failure messages, subtitle selection and finding the frame shown at a
// given time.
#pragma once

#include <cstdint>
#include <string>

#include "cli/commands.h"
#include "cli/component_session.h"
#include "cli/frame_picture.h"

namespace cli {

// Prints "ogmread: FILE: MESSAGE" and returns kExitFailure.
int Fail(const std::string& file, const std::string& message);
// After Ctrl-C: "ogmread: FILE: interrupted", kExitInterrupted.
int Interrupted(const std::string& file);

// Opens file through the component, with a progress bar on a terminal
// unless quiet; for a command that decodes (frames, thumbs, video, decoded
// audio) the host media module is loaded too. 0 when open, otherwise the
// exit code (the message printed).
enum class Decodes { kNo, kYes };
int OpenForCommand(ComponentSession& session, const std::string& file, const CommonOptions& common,
                   Decodes decodes);

// Applies --subtitles; 0 or the exit code.
int ApplySubtitles(ComponentSession& session, const std::string& file, const SubtitleChoice& choice);

// Walks the video forward, seeking when a target lies behind the last frame
// handed out or far ahead of it.
class FrameCursor {
 public:
  explicit FrameCursor(ComponentSession& session) : session_(session) {}
  // The frame on screen at `ms` (its start at or before ms, its end after
  // it). False with a message when there is none or it cannot be read.
  bool FrameAt(double ms, FramePicture* out, std::string* message);

 private:
  ComponentSession& session_;
  FramePicture current_;
  bool have_ = false;
};

// "HH:MM:SS.mmm".
std::string ClockText(double ms);

}  // namespace cli
