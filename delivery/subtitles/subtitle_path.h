// The subtitle path: which text track is read, which of its cues is due,
// and the host's text overlay that draws it onto the frames handed out.
// The text due is sent to the overlay as a "SetText" command and drawn on
// each frame that starts while it lasts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "container/ogm.h"
#include "delivery/deferred_seeks.h"
#include "norvogmfile3/media_controls.h"
#include "norvogmfile3/media_samples.h"
#include "norvogmfile3/unknown.h"

namespace component {

class SubtitlePath {
 public:
  // The host's text overlay, made with the component; false when the host
  // has none.
  bool CreateOverlay();
  void ReleaseOverlay() { overlay_.Reset(); }

  // The open file's reader; null when none is open.
  void SetReader(container::COgm* reader) { reader_ = reader; }

  // A file opened: its text tracks, the first one selected.
  void Open();
  // No file's tracks are described.
  void ForgetTracks();
  // The file closed: no cue is held and no seek waits.
  void Close();
  // The cues held go (the track is read again from where it is).
  void ForgetCues();

  bool Active() const { return active_; }
  int32_t TrackCount() const { return trackCount_; }
  int32_t Track() const { return track_; }
  // The host's choice of track: taken when below the count, then selected
  // (where the file has text) and the text moved to `at` ms.
  void SelectTrack(int32_t track, double at);

  // A seek to x ms: the reader moves when the next frame is drawn on,
  // unless the cues held are the ones due about x.
  void Seek(double x);
  // Draws on v the subtitle due at its start, if any.
  void Draw(host::VideoFrame* v);

 private:
  void ApplyTrack();
  void SettleSeek();
  bool HoldsCuesAt(double x) const;
  // Reads the next subtitle packet into the read-ahead slot; false at the
  // end of the text track.
  bool ReadNext();
  void SendCommand(const std::u16string& text, int32_t time, int32_t delay);

  container::COgm* reader_ = nullptr;
  platform::ComPtr<host::TextOverlay> overlay_;
  bool active_ = false;
  int32_t trackCount_ = 0;
  int32_t track_ = 0;
  // The subtitle due and the one read ahead, each with its cue, in ms:
  // drawn on the frames that start in [start, end).
  std::unique_ptr<std::vector<uint8_t>> text_;
  std::unique_ptr<std::vector<uint8_t>> nextText_;
  double start_ = 0.0;
  double end_ = 0.0;
  double nextStart_ = 0.0;
  double nextEnd_ = 0.0;
  bool exhausted_ = false;
  DeferredSeek seek_;
};

}  // namespace component
