// Pulling tracks out of a file: the audio track's byte stream, the video
// stream as AVI and the text track as SRT.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

struct ExportResult {
  bool ok = false;
  std::string message;
  uint64_t written = 0;  // bytes (audio) or entries (subtitles), frames (video)
  bool interrupted = false;  // stopped by Ctrl-C, what was written complete
};

// The selected audio track's compressed byte stream: OGM payloads back to
// back, or for native Vorbis a complete Ogg Vorbis stream.
ExportResult ExportCompressedAudio(const std::string& file, int32_t track, const std::string& out);

// The video stream as an AVI file (out a file: the muxer seeks back to
// finish it), one chunk a packet, empty ones included, through the export
// module NorvExport.so.
ExportResult ExportCompressedVideo(const std::string& file, const std::string& out);

// The text track as SRT; out "-" or empty writes to stdout.
ExportResult ExportSubtitles(const std::string& file, int32_t track, const std::string& out);

// The payload of one subtitle packet as SRT text: trailing NULs and line
// ends removed, line ends made CRLF-free.
std::string SubtitleText(const uint8_t* data, int32_t size);

// "HH:MM:SS,mmm".
std::string SrtTime(int64_t ms);

}  // namespace cli
