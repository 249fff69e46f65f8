// What the peers say about a real media file: ffprobe and ogminfo run as
// subprocesses and parsed, a page walk of our own on libogg, and the SRT
// sources.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace media {

// --- subprocesses -----------------------------------------------------------

struct CommandResult {
  int exitCode = -1;  // -1 when the process did not exit normally
  std::string out;    // standard output
};

// Runs argv (no shell involved in the words: each is quoted) through popen;
// when mergeStderr is set, standard error is captured with standard output,
// otherwise it goes to the file errPath (or is discarded when empty).
CommandResult Run(const std::vector<std::string>& argv, bool mergeStderr = false,
                  const std::string& errPath = "");

std::string ShellQuote(const std::string& word);
std::string ReadWholeFile(const std::string& path);
// The 16-bit samples of a WAV file's data chunk (what follows its header);
// empty when it has none.
std::vector<int16_t> WavSamples(const std::string& path);

// --- ffprobe ----------------------------------------------------------------

struct FfprobeStream {
  int index = -1;
  std::string codecType;  // video, audio, subtitle
  std::string codecName;  // mpeg4, theora, mp3, ac3, vorbis, text
  std::string codecTag;   // codec_tag_string, e.g. XVID
  int width = 0;
  int height = 0;
  int aspectX = 0;  // display_aspect_ratio
  int aspectY = 0;
  int64_t frameRateNum = 0;  // r_frame_rate
  int64_t frameRateDen = 0;
  uint32_t sampleRate = 0;
  int channels = 0;
  std::optional<double> duration;  // seconds
  std::optional<int64_t> lastPacketPts;   // from -show_packets, in time_base units
  int64_t timeBaseNum = 0;
  int64_t timeBaseDen = 0;
};

struct FfprobeInfo {
  std::vector<FfprobeStream> streams;  // in index order
  double formatDuration = 0.0;
  int Count(const std::string& codecType) const;
  std::vector<const FfprobeStream*> OfType(const std::string& codecType) const;
};

// One packet of a stream as ffprobe's demuxer hands it to the decoder.
struct FfprobePacket {
  int64_t size = 0;
  bool keyframe = false;   // flags hold K
  uint32_t adler32 = 0;    // -show_data_hash adler32 of its bytes
  double ptsMs = -1.0;     // its time; -1 where ffprobe gives none
};

// `ffprobe -show_packets` for one stream; selector as for -select_streams
// ("v:0", "a:1").
std::vector<FfprobePacket> RunFfprobePackets(const std::string& path, const std::string& selector);

// The Adler-32 checksum (RFC 1950) that ffprobe's adler32 data hash prints.
uint32_t Adler32(const uint8_t* data, size_t n);

// `ffprobe -show_streams -show_format -of json` plus the last packet time of
// every stream from `-show_entries packet=stream_index,pts`.
FfprobeInfo RunFfprobe(const std::string& path);

// --- ogminfo ----------------------------------------------------------------

struct OgminfoStream {
  char kind = '?';  // 'v', 'a', 't'
  int32_t serial = 0;
  // video header line
  double fps = 0.0;
  int width = 0;
  int height = 0;
  std::string fourcc;
  // audio header line
  bool vorbis = false;
  uint32_t formatTag = 0;
  int bitsPerSample = 0;
  int channels = 0;
  uint32_t sampleRate = 0;
  // the "stream size" line
  bool hasSize = false;
  uint64_t bytes = 0;
  double kbitPerSecond = 0.0;
  int64_t packets = 0;
  double lengthSeconds = 0.0;
};

struct OgminfoInfo {
  std::map<int32_t, OgminfoStream> streams;  // by serial
  int unknownStreams = 0;                    // "is of an unknown type"
  std::string raw;
};

// `ogminfo -s FILE`.
OgminfoInfo RunOgminfo(const std::string& path);

// --- page walk ----------------------------------------------------------------

enum class StreamKind { Unknown, OgmVideo, OgmAudio, OgmText, Vorbis, Theora };

struct WalkPage {
  int32_t serial = 0;
  bool bos = false;
  int64_t granule = 0;
  int packetsEnded = 0;  // ogg_page_packets
  int64_t offset = 0;    // byte position of the page in the file
  bool continued = false;  // ogg_page_continued: its first segment ends a packet
  bool eos = false;
  int64_t sequence = 0;  // ogg_page_pageno
};

// One packet as libogg reassembled it from the pages.
struct WalkPacket {
  std::string bytes;
  size_t firstPage = 0;  // indexes into OggWalk::pages: where it starts
  size_t lastPage = 0;   // and the page it ends on (whose granule it carries)
};

struct WalkStream {
  int32_t serial = 0;
  StreamKind kind = StreamKind::Unknown;
  int order = 0;  // position of its first page among all first pages
  uint64_t packetBytes = 0;
  int64_t packets = 0;
  int theoraShift = 0;  // KFGSHIFT of a Theora identification header
  std::vector<WalkPacket> packetList;  // every packet, headers included
};

struct OggWalk {
  bool ok = false;
  std::vector<WalkPage> pages;               // in file order
  std::map<int32_t, WalkStream> streams;     // by serial
  std::vector<int32_t> bosOrder;             // serials in first-page order
  std::vector<int32_t> SerialsOf(bool (*pred)(StreamKind)) const;
};

OggWalk WalkOgg(const std::string& path);
// The same walk over bytes held in memory (an Ogg stream made by a reader).
OggWalk WalkOggBytes(const std::string& bytes);

bool IsVideoKind(StreamKind k);
bool IsAudioKind(StreamKind k);
bool IsTextKind(StreamKind k);

// --- SRT --------------------------------------------------------------------

struct SrtCue {
  int64_t startMs = 0;
  int64_t endMs = 0;
  std::string text;
};

std::vector<SrtCue> ReadSrt(const std::string& path);

}  // namespace media
