#include "media_oracles.h"

#include <ogg/ogg.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace media {

// --- subprocesses -----------------------------------------------------------

std::string ShellQuote(const std::string& word) {
  // Inside single quotes the shell takes every character literally, so only the single quote
  // itself needs care.
  std::string q = "'";
  for (char c : word) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
      q += "'\\''";
    } else {
      q.push_back(c);
    }
  }
  return q + "'";
}

// Runs a command through the shell and collects its standard output. Each word is quoted, so
// spaces and shell characters in paths reach the program unchanged. errPath counts only when
// mergeStderr is false.
CommandResult Run(const std::vector<std::string>& argv, bool mergeStderr,
                  const std::string& errPath) {
  std::string cmd;
  for (const std::string& w : argv) {
    if (!cmd.empty()) cmd.push_back(' ');
    cmd += ShellQuote(w);
  }
  // With empty input the child cannot wait for, or use up, the input of the test program.
  cmd += " </dev/null";
  if (mergeStderr) {
    cmd += " 2>&1";
  } else {
    // Keeping error text out of the output matters to callers that parse it as JSON.
    cmd += " 2>" + (errPath.empty() ? std::string("/dev/null") : ShellQuote(errPath));
  }
  CommandResult r;
  FILE* p = popen(cmd.c_str(), "r");
  // When the process cannot be started, exitCode keeps its default value.
  if (p == nullptr) return r;
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // The loop above reads to the end of the output first; closing earlier could cut off a child
  // that is still writing.
  const int status = pclose(p);
  // A child ended by a signal has no exit status, so exitCode keeps its default then too.
  if (status != -1 && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  return r;
}

// A file that cannot be opened reads as an empty string, with no error.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<int16_t> WavSamples(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  const size_t data = bytes.find("data");
  std::vector<int16_t> pcm;
  if (data == std::string::npos || data + 8 > bytes.size()) return pcm;
  pcm.resize((bytes.size() - data - 8) / 2);
  if (!pcm.empty()) std::memcpy(pcm.data(), bytes.data() + data + 8, pcm.size() * 2);
  return pcm;
}

// --- ffprobe ----------------------------------------------------------------

namespace {

// Splits a fraction: "30000/1001" gives {30000, 1001}, and "16:9" with ':' gives {16, 9}. Text
// without the separator, the empty string included, gives {0, 0}, which stands for unknown; other
// text that is no number makes stoll throw.
std::pair<int64_t, int64_t> Ratio(const std::string& s, char sep = '/') {
  const size_t slash = s.find(sep);
  if (slash == std::string::npos) return {0, 0};
  return {std::stoll(s.substr(0, slash)), std::stoll(s.substr(slash + 1))};
}

// ffprobe leaves out fields that do not apply to a stream, so a missing key, or a value that is no
// string, becomes an empty string instead of an exception.
std::string StrOr(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

int FfprobeInfo::Count(const std::string& codecType) const {
  return static_cast<int>(OfType(codecType).size());
}

// Returns the matching streams in ffprobe's order. The pointers refer to elements of streams and
// go stale when that vector grows or this object is destroyed.
std::vector<const FfprobeStream*> FfprobeInfo::OfType(const std::string& codecType) const {
  std::vector<const FfprobeStream*> out;
  for (const FfprobeStream& s : streams) {
    if (s.codecType == codecType) out.push_back(&s);
  }
  return out;
}

// Needs two ffprobe runs: the first describes the streams and the container, the second lists
// packet timestamps, from which the latest one per stream is kept. Throws when either run fails.
FfprobeInfo RunFfprobe(const std::string& path) {
  FfprobeInfo info;
  const CommandResult r =
      Run({"ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", path});
  if (r.exitCode != 0) throw std::runtime_error("ffprobe failed on " + path);
  const nlohmann::json j = nlohmann::json::parse(r.out);
  for (const nlohmann::json& s : j.at("streams")) {
    FfprobeStream st;
    st.index = s.at("index").get<int>();
    st.codecType = StrOr(s, "codec_type");
    st.codecName = StrOr(s, "codec_name");
    st.codecTag = StrOr(s, "codec_tag_string");
    // Sizes are JSON numbers that audio streams lack, hence the default of 0. ffprobe writes
    // sample rates and durations as strings, so those go through StrOr and are converted only when
    // present.
    st.width = s.value("width", 0);
    st.height = s.value("height", 0);
    std::tie(st.frameRateNum, st.frameRateDen) = Ratio(StrOr(s, "r_frame_rate"));
    const auto [ax, ay] = Ratio(StrOr(s, "display_aspect_ratio"), ':');
    st.aspectX = static_cast<int>(ax);
    st.aspectY = static_cast<int>(ay);
    std::tie(st.timeBaseNum, st.timeBaseDen) = Ratio(StrOr(s, "time_base"));
    const std::string rate = StrOr(s, "sample_rate");
    if (!rate.empty()) st.sampleRate = static_cast<uint32_t>(std::stoul(rate));
    st.channels = s.value("channels", 0);
    const std::string d = StrOr(s, "duration");
    if (!d.empty()) st.duration = std::stod(d);
    info.streams.push_back(st);
  }
  // Required, unlike the duration of a stream: stod throws when the container reports none.
  info.formatDuration = std::stod(StrOr(j.at("format"), "duration"));

  const CommandResult p = Run({"ffprobe", "-v", "error", "-show_entries",
                               "packet=stream_index,pts", "-of", "csv=p=0", path});
  if (p.exitCode != 0) throw std::runtime_error("ffprobe -show_entries failed on " + path);
  std::istringstream lines(p.out);
  std::string line;
  while (std::getline(lines, line)) {
    // Each line holds a stream index and a timestamp, such as "0,1234".
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    const std::string pts = line.substr(comma + 1);
    if (pts.empty() || pts == "N/A") continue;
    const size_t idx = std::stoul(line.substr(0, comma));
    // The index is used as a position in streams, which holds because ffprobe lists its streams in
    // index order.
    if (idx < info.streams.size()) {
      const int64_t v = std::stoll(pts);
      auto& last = info.streams[idx].lastPacketPts;
      // Keeps the largest timestamp, not the last one read: with B-frames, packets are stored in
      // decoding order and timestamps can go down.
      if (!last || v > *last) last = v;
    }
  }
  return info;
}

// Lists the packets of the selected streams with size, keyframe flag, time and checksum, so that a
// test can compare payloads without ffprobe printing them. Adler32 below computes the same
// checksum over bytes in memory.
std::vector<FfprobePacket> RunFfprobePackets(const std::string& path, const std::string& selector) {
  const CommandResult r =
      Run({"ffprobe", "-v", "error", "-select_streams", selector, "-show_entries",
           "packet=size,flags,data_hash,pts_time", "-show_data_hash", "adler32", "-of", "json", path});
  if (r.exitCode != 0) throw std::runtime_error("ffprobe -show_packets failed on " + path);
  std::vector<FfprobePacket> out;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  for (const nlohmann::json& p : j.at("packets")) {
    FfprobePacket fp;
    fp.size = std::stoll(StrOr(p, "size"));
    fp.keyframe = StrOr(p, "flags").find('K') != std::string::npos;
    const std::string pts = StrOr(p, "pts_time");
    // Seconds become milliseconds, so "0.040000" gives 40. A packet without a timestamp leaves
    // ptsMs at its default.
    if (!pts.empty() && pts != "N/A") fp.ptsMs = std::stod(pts) * 1000.0;
    const std::string hash = StrOr(p, "data_hash");  // "adler32:0c6293cb"
    const size_t colon = hash.find(':');
    if (colon == std::string::npos) throw std::runtime_error("ffprobe data_hash: " + hash);
    fp.adler32 = static_cast<uint32_t>(std::stoul(hash.substr(colon + 1), nullptr, 16));
    out.push_back(fp);
  }
  return out;
}

// The standard Adler-32 sum. Reducing at each step keeps both halves below 65521, so neither
// overflows. No bytes give 1; the single byte 97 makes both halves 98, giving 0x00620062.
uint32_t Adler32(const uint8_t* data, size_t n) {
  uint32_t a = 1;
  uint32_t b = 0;
  for (size_t i = 0; i < n; ++i) {
    a = (a + data[i]) % 65521u;
    b = (b + a) % 65521u;
  }
  return (b << 16) | a;
}

// --- ogminfo ----------------------------------------------------------------

OgminfoInfo RunOgminfo(const std::string& path) {
  // Reads ogminfo's text line by line, with error text merged in. A stream's facts are spread over
  // several lines, so each match adds to the record kept under its serial number; lines that fit
  // no pattern are skipped. The whole output stays in raw.
  OgminfoInfo info;
  const CommandResult r = Run({"ogminfo", "-s", path}, true);
  info.raw = r.out;
  // Takes apart a line such as "(v1/serial 0) ..." into kind letter, serial number and the rest,
  // which the patterns below examine.
  static const std::regex line(R"(\(([vat])\d+/serial (-?\d+)\) (.*))");
  static const std::regex video(
      R"(fps: ([0-9.]+) width height: (\d+)x(\d+) codec: 0x[0-9a-fA-F]+ \((.{4})\))");
  static const std::regex audio(
      R"(codec: \d+ \(0x([0-9a-fA-F]+)\) \([^)]*\) bits per sample: (-?\d+) channels: (\d+)\s+samples per second: (\d+))");
  static const std::regex vorbis(R"(Vorbis audio \(channels (\d+) rate (\d+)\))");
  static const std::regex size(
      R"(stream size: (\d+) bytes \(([0-9.]+) kbit/s.*number of packets: (\d+), length in seconds: ([0-9.]+))");
  std::istringstream lines(r.out);
  std::string l;
  while (std::getline(lines, l)) {
    if (l.find("is of an unknown type") != std::string::npos) ++info.unknownStreams;
    std::smatch m;
    if (!std::regex_search(l, m, line)) continue;
    // Read as 64 bits and then narrowed, so a serial printed as 4294967295 and one printed as -1
    // reach the same key.
    const int32_t serial = static_cast<int32_t>(std::stoll(m[2].str()));
    OgminfoStream& s = info.streams[serial];
    s.kind = m[1].str()[0];
    s.serial = serial;
    // A named copy, because the submatches in f point into this string and must not outlive it.
    const std::string rest = m[3].str();
    std::smatch f;
    if (std::regex_search(rest, f, size)) {
      s.hasSize = true;
      s.bytes = std::stoull(f[1].str());
      s.kbitPerSecond = std::stod(f[2].str());
      s.packets = std::stoll(f[3].str());
      s.lengthSeconds = std::stod(f[4].str());
    } else if (std::regex_search(rest, f, video)) {
      s.fps = std::stod(f[1].str());
      s.width = std::stoi(f[2].str());
      s.height = std::stoi(f[3].str());
      s.fourcc = f[4].str();
    } else if (std::regex_search(rest, f, audio)) {
      s.formatTag = static_cast<uint32_t>(std::stoul(f[1].str(), nullptr, 16));
      s.bitsPerSample = std::stoi(f[2].str());
      s.channels = std::stoi(f[3].str());
      s.sampleRate = static_cast<uint32_t>(std::stoul(f[4].str()));
    } else if (std::regex_search(rest, f, vorbis)) {
      s.vorbis = true;
      s.channels = std::stoi(f[1].str());
      s.sampleRate = static_cast<uint32_t>(std::stoul(f[2].str()));
    }
  }
  return info;
}

// --- page walk ----------------------------------------------------------------

bool IsVideoKind(StreamKind k) { return k == StreamKind::OgmVideo || k == StreamKind::Theora; }
bool IsAudioKind(StreamKind k) { return k == StreamKind::OgmAudio || k == StreamKind::Vorbis; }
bool IsTextKind(StreamKind k) { return k == StreamKind::OgmText; }

// Gives the serials whose kind satisfies pred, in the order in which the streams begin in the
// file; callers take the first video serial as the main one.
std::vector<int32_t> OggWalk::SerialsOf(bool (*pred)(StreamKind)) const {
  std::vector<int32_t> out;
  for (int32_t s : bosOrder) {
    if (pred(streams.at(s).kind)) out.push_back(s);
  }
  return out;
}

namespace {

// Tells a stream's kind from its first packet. Each length test comes before the bytes it covers
// are read, and a short or unfamiliar packet is Unknown. theoraShift is written only for Theora.
StreamKind Classify(const unsigned char* p, long n, int* theoraShift) {
  if (n >= 7 && std::memcmp(p + 1, "vorbis", 6) == 0) return StreamKind::Vorbis;
  // The shift has five bits across two bytes: the low two of byte 40, then the top three of byte
  // 41. With 0x00 and 0xC0 it is 6.
  if (n >= 42 && p[0] == 0x80 && std::memcmp(p + 1, "theora", 6) == 0) {
    *theoraShift = ((p[40] & 0x03) << 3) | (p[41] >> 5);
    return StreamKind::Theora;
  }
  // The low three bits of the first byte must be 1, the mark of an OGM header packet; the name
  // after it decides the kind.
  if (n >= 57 && (p[0] & 7) == 1) {
    if (std::memcmp(p + 1, "video", 5) == 0) return StreamKind::OgmVideo;
    if (std::memcmp(p + 1, "audio", 5) == 0) return StreamKind::OgmAudio;
    if (std::memcmp(p + 1, "text", 4) == 0) return StreamKind::OgmText;
  }
  return StreamKind::Unknown;
}

}  // namespace

namespace {

// Walks the pages that `read` supplies (it fills a buffer and returns the
// number of bytes, 0 at the end).
template <typename Read>
OggWalk Walk(Read read) {
  OggWalk walk;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  std::map<int32_t, ogg_stream_state> states;
  ogg_page page;
  bool ok = true;
  int64_t position = 0;  // of the next byte ogg_sync_pageseek looks at
  // Per stream: the page on which the packet being assembled started.
  std::map<int32_t, size_t> partialStart;
  for (;;) {
    // Returns the page size when a whole page is ready, 0 when more data is needed, and minus the
    // number of bytes skipped while looking for the next page.
    const long r = ogg_sync_pageseek(&sync, &page);
    if (r == 0) {
      char* buf = ogg_sync_buffer(&sync, 8192);
      const size_t n = read(buf, 8192);
      // Bytes left over that do not form a whole page are dropped here without clearing ok.
      if (n == 0) break;
      ogg_sync_wrote(&sync, static_cast<long>(n));
      continue;
    }
    if (r < 0) {  // bytes skipped
      // Skipped bytes count too, so that offset stays the page's true place in the input.
      position += -r;
      continue;
    }
    WalkPage wp;
    wp.serial = ogg_page_serialno(&page);
    wp.bos = ogg_page_bos(&page) != 0;
    wp.granule = ogg_page_granulepos(&page);
    wp.packetsEnded = ogg_page_packets(&page);
    wp.offset = position;
    wp.continued = ogg_page_continued(&page) != 0;
    wp.eos = ogg_page_eos(&page) != 0;
    wp.sequence = ogg_page_pageno(&page);
    position += r;
    // Recorded before the stream is looked up, so page numbers count every page found, also those
    // that libogg refuses below.
    walk.pages.push_back(wp);
    const size_t pageNumber = walk.pages.size() - 1;
    if (wp.bos) {
      ogg_stream_state& st = states[wp.serial];
      ogg_stream_init(&st, wp.serial);
      WalkStream ws;
      ws.serial = wp.serial;
      ws.order = static_cast<int>(walk.bosOrder.size());
      walk.bosOrder.push_back(wp.serial);
      walk.streams[wp.serial] = ws;
    }
    auto it = states.find(wp.serial);
    // A page whose stream never began, or that does not fit its stream, marks the walk as not ok;
    // the remaining pages are still read.
    if (it == states.end() || ogg_stream_pagein(&it->second, &page) != 0) {
      ok = false;
      continue;
    }
    WalkStream& ws = walk.streams[wp.serial];
    // Where each packet starts: on the page that holds its first segment.
    if (!wp.continued || partialStart.count(wp.serial) == 0) partialStart[wp.serial] = pageNumber;
    ogg_packet packet;
    int got = 0;
    while ((got = ogg_stream_packetout(&it->second, &packet)) != 0) {
      if (got < 0) continue;  // a hole in the data
      // Only the first packet names the kind. Later ones are data and could match a signature by
      // chance.
      if (ws.packets == 0) ws.kind = Classify(packet.packet, packet.bytes, &ws.theoraShift);
      ws.packetBytes += static_cast<uint64_t>(packet.bytes);
      ++ws.packets;
      WalkPacket wpk;
      // Copied, because the packet points into libogg's own buffer, which the next page may
      // overwrite.
      wpk.bytes.assign(reinterpret_cast<const char*>(packet.packet),
                       static_cast<size_t>(packet.bytes));
      wpk.firstPage = partialStart[wp.serial];
      wpk.lastPage = pageNumber;
      ws.packetList.push_back(std::move(wpk));
      // Whatever follows a finished packet on this page also starts on this page.
      partialStart[wp.serial] = pageNumber;
    }
    // A page whose last lacing value is 255 leaves a packet open: it started
    // on this page, or on an earlier one when none ended here.
    const int segments = page.header[26];
    const bool endsOpen = segments > 0 && page.header[27 + segments - 1] == 255;
    if (!endsOpen) partialStart.erase(wp.serial);
  }
  // Frees what libogg allocated for each stream; the packet copies in walk do not depend on it.
  for (auto& [serial, st] : states) ogg_stream_clear(&st);
  ogg_sync_clear(&sync);
  walk.ok = ok && !walk.pages.empty();
  return walk;
}

}  // namespace

// A file that cannot be opened gives a default OggWalk, without pages.
OggWalk WalkOgg(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return OggWalk{};
  OggWalk walk = Walk([f](char* buf, size_t n) { return std::fread(buf, 1, n, f); });
  std::fclose(f);
  return walk;
}

OggWalk WalkOggBytes(const std::string& bytes) {
  size_t at = 0;
  return Walk([&](char* buf, size_t n) {
    // Hands out what is left, up to n bytes. At the end this is 0, which stops the walk.
    const size_t take = std::min(n, bytes.size() - at);
    std::memcpy(buf, bytes.data() + at, take);
    at += take;
    return take;
  });
}

// --- SRT --------------------------------------------------------------------

std::vector<SrtCue> ReadSrt(const std::string& path) {
  // A timing line opens a cue and an empty line closes it. Cue numbers come while no cue is open
  // and are thereby ignored. A file that cannot be read gives no cues.
  std::vector<SrtCue> cues;
  std::istringstream in(ReadWholeFile(path));
  static const std::regex timing(
      R"((\d+):(\d+):(\d+),(\d+) --> (\d+):(\d+):(\d+),(\d+))");
  std::string line;
  SrtCue* current = nullptr;
  while (std::getline(in, line)) {
    // Files with CRLF line ends keep the '\r' after getline; left in, an empty line would not look
    // empty and the cue would not close.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::smatch m;
    if (std::regex_search(line, m, timing)) {
      // Turns four groups from i on into milliseconds, so 00:01:02,500 gives 62500. The start time
      // begins at group 1, the end time at group 5.
      auto ms = [&](int i) {
        return ((std::stoll(m[i].str()) * 60 + std::stoll(m[i + 1].str())) * 60 +
                std::stoll(m[i + 2].str())) * 1000 + std::stoll(m[i + 3].str());
      };
      cues.push_back(SrtCue{ms(1), ms(5), ""});
      // Taken again after each push_back, which may move the cues and leave an older pointer
      // dangling.
      current = &cues.back();
    } else if (line.empty()) {
      current = nullptr;
    } else if (current != nullptr) {
      // Joins the lines of a cue with a newline between them and none at the end.
      if (!current->text.empty()) current->text += "\n";
      current->text += line;
    }
  }
  return cues;
}

}  // namespace media
