// ogmread's side of the component: it creates a COGMFile3 through the
// module's class factory, as any host does, opens a file with a progress
// bar and Ctrl-C cancel through the ProcessVideoFile event, and words
// failures with the component's own error information.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "norvogmfile3/interfaces.h"
#include "norvogmfile3/track_catalogue.h"
#include "norvogmfile3/unknown.h"

namespace cli {

// Set by the SIGINT handler; long commands stop cleanly when it is set.
extern std::atomic<bool> interrupted;
void InstallInterruptHandler();

// The component's description of the last failure on this thread, or a
// generic text naming the HRESULT.
std::string LastErrorMessage(platform::HRESULT hr);
// The thread's error information: dropped (what earlier calls left is no
// reason of what follows), and its description taken, empty when there is
// none. Our host media library's decoders leave their reason there when
// they cannot decode a track.
void DropErrorInfo();
std::string ErrorInfoText();

struct OpenOptions {
  bool progress = false;  // draw a progress bar on stderr
  // The command decodes or draws: the host media module is loaded once the
  // file is open, so that a module that cannot be loaded is told then.
  bool decodes = false;
};

// What the component's VideoFormat object tells about the open file's video.
struct VideoFormatValues {
  uint32_t fourCC = 0;
  int32_t width = 0;
  int32_t height = 0;  // as set: negative for a top-down RGB picture
  int32_t aspectX = 0;
  int32_t aspectY = 0;
  double frameRate = 0.0;
  int32_t bitRate = 0;
};

// What the component's AudioFormat object tells about the selected track.
struct AudioFormatValues {
  uint32_t formatTag = 0;
  uint32_t sampleRate = 0;
  int32_t bitRate = 0;
  int32_t channels = 0;
  int32_t bitsPerSample = 0;
};

// What the component's track catalogue (ITrackCatalogue) tells about the
// open file's video and one audio track.
struct VideoCatalogueValues {
  uint64_t bytes = 0;
  int32_t bitCount = 0;
  int64_t bufferSize = 0;
};

struct AudioCatalogueValues {
  uint64_t bytes = 0;
  bool vorbis = false;
};

class ComponentSession {
 public:
  ComponentSession() = default;
  ComponentSession(const ComponentSession&) = delete;
  ComponentSession& operator=(const ComponentSession&) = delete;
  ~ComponentSession();

  // Creates the component and opens path; false with message set on failure.
  bool Open(const std::string& path, const OpenOptions& options, std::string* message);

  component::INorvVideoFileTemplate* File() const { return file.Get(); }

  int32_t VideoTracks() const;
  // The file's video stream that opened without its video (Theora whose
  // headers are damaged or missing; the component gives no video track but
  // still describes it): its FourCC and size as text, empty when none.
  std::string UnsupportedVideo() const;
  int32_t AudioTracks() const;
  int32_t TextTracks() const;
  double VideoDuration() const;
  double AudioDuration() const;
  // False when the format object cannot be had or read.
  bool VideoFormat(VideoFormatValues* out) const;
  bool AudioFormat(AudioFormatValues* out) const;
  // From the component's track catalogue; false when it has none or
  // refuses the track.
  bool VideoCatalogue(VideoCatalogueValues* out) const;
  bool AudioCatalogue(int32_t track, AudioCatalogueValues* out) const;
  bool TextDuration(int32_t track, double* ms) const;
  // The fields of a track's comment header, each "NAME=value" as stored;
  // kind is one of component::kTrackKind*.
  bool TrackComments(int32_t kind, int32_t track, std::vector<std::string>* fields) const;
  // The streams the component does not read, each as what it carries and
  // why ("Dirac video is not supported").
  bool SkippedStreams(std::vector<std::string>* texts) const;

  // Selects an audio track (0-based), or a text track, -1 for none. The
  // component itself quietly keeps its track for a number it refuses, so
  // the number is checked here first: false with a message naming the
  // tracks the file has.
  bool SelectAudioTrack(int32_t track, std::string* message);
  bool SelectTextTrack(int32_t track, std::string* message);

 private:
  platform::ComPtr<component::ITrackCatalogue> Catalogue() const;

  platform::ComPtr<component::INorvVideoFileTemplate> file;
  platform::ComPtr<platform::IUnknown> sink;
  uint32_t cookie = 0;
};

// "no audio track 3 (the file has 2: 0 to 1)", or "the file has no audio
// track".
std::string TrackError(const char* kind, int32_t track, int32_t count);

// Makes the component's class and the host media library's classes known
// in this process (once).
void RegisterClasses();

}  // namespace cli
