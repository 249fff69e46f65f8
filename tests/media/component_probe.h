// The component as a host drives it, with our host media library behind
// it, on real files: created through the module's class factory, opened by
// path, and what ReadVideo and ReadAudioSamples hand out turned into plain
// values (pictures packed top row first, PCM bytes), next to the ffmpeg
// decodes they are compared with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "norvogmfile3/interfaces.h"
#include "norvogmfile3/unknown.h"

namespace media {

// A frame handed out by ReadVideo. The picture is packed as ffmpeg's
// framemd5 hashes it: the planes one after the other, each row without its
// padding, top row first.
struct Picture {
  double startMs = 0.0;
  double durationMs = 0.0;
  int32_t colorFormat = 0;
  int32_t width = 0;
  int32_t rows = 0;
  bool topDown = true;
  std::vector<uint8_t> bytes;
  std::string md5;
  bool Blank() const { return width == 0 || rows == 0; }
};

// Plane sizes of a packed picture of the given colour format: bytes per row
// and rows, for each plane (one plane for the RGB formats, three for I420).
struct PlaneShape {
  int32_t rowBytes = 0;
  int32_t rows = 0;
};
std::vector<PlaneShape> PlaneShapes(int32_t colorFormat, int32_t width, int32_t rows);

std::string Md5Hex(const uint8_t* data, size_t n);

class Component {
 public:
  Component();
  // Opens path; false (with the HRESULT in `hr`) when OpenFile fails.
  bool Open(const std::string& path);
  component::INorvVideoFileTemplate* operator->() const { return file_.Get(); }
  bool Created() const { return static_cast<bool>(file_); }
  platform::HRESULT hr = 0;

  // One ReadVideo: false when it hands out no object; *out is the frame
  // (a frame that is not one of our pictures fails the test).
  bool NextPicture(Picture* out);
  // ReadVideo until it hands out nothing.
  std::vector<Picture> AllPictures();
  double VideoDuration();

  // The selected audio track decoded: ReadAudioSamples (chunk) until it
  // hands out nothing; each buffer's PCM format record is checked and cut
  // off. Channels and sample rate come from the first record.
  std::vector<int16_t> AllAudio(int32_t chunk, int* channels, uint32_t* sampleRate);
  // One ReadAudioSamples(count): its PCM after the format record (empty
  // when it hands out nothing).
  std::vector<int16_t> Samples(int32_t count, int* channels = nullptr);

 private:
  platform::ComPtr<component::INorvVideoFileTemplate> file_;
};

// A made medium's path: NORV_MEDIA_DIR/file.
std::string MediaPath(const std::string& file);
// The index of hash in list, or -1.
int IndexOf(const std::vector<std::string>& list, const std::string& hash);

// `ffmpeg -i path -map 0:v -f framemd5 -pix_fmt pixFmt`: one hash per frame.
std::vector<std::string> FfmpegFrameMd5s(const std::string& path, const std::string& pixFmt);
// `ffmpeg -i path -map 0:a:N -f s16le`: interleaved signed 16-bit samples.
std::vector<int16_t> FfmpegPcm(const std::string& path, int audioTrack);

}  // namespace media
