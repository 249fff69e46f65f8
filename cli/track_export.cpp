#include "cli/track_export.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "cli/component_session.h"
#include "cli/container_source.h"
#include "cli/ogg_vorbis_export.h"
#include "cli/wav_file.h"
#include "container/media_catalogue.h"
#include "container/ogm.h"
#include "container/stream_reader.h"
#include "norvogmfile3/wide_string.h"

namespace cli {

namespace {

// stdout belongs to the whole process, so it is left open here; CloseOut flushes it instead.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f != nullptr && f != stdout) std::fclose(f);
  }
};
using OutFile = std::unique_ptr<FILE, FileCloser>;

bool OpenScanned(const std::string& file, container::COgm& ogm, ExportResult& r) {
  r.message = OpenAndScan(file, ogm);
  return r.message.empty();
}

// On failure the pointer is null and r.message is already set, so callers only test the pointer
// and return r.
OutFile OpenOut(const std::string& out, ExportResult& r) {
  if (out.empty() || out == "-") return OutFile(stdout);
  FILE* f = std::fopen(out.c_str(), "wb");
  if (f == nullptr) r.message = "cannot write " + out;
  return OutFile(f);
}

bool CloseOut(OutFile& f, const std::string& out, ExportResult& r) {
  // Releasing keeps the deleter from closing the file a second time. Buffered data may fail to be
  // written only at this point, so the result decides the export's ok.
  FILE* raw = f.release();
  const bool ok = raw == stdout ? std::fflush(raw) == 0 : std::fclose(raw) == 0;
  if (!ok) r.message = "cannot write " + (out.empty() ? std::string("-") : out);
  return ok;
}

// A PCM track's bytes behind the WAV header its format gives.
ExportResult ExportPcm(container::COgm& ogm, const container::MediaCatalogue& catalogue, int32_t track,
                       const std::string& out) {
  ExportResult r;
  const auto index = static_cast<uint32_t>(track);
  const int32_t channels = catalogue.AudioChannels(index);
  const int32_t bits = catalogue.AudioBitsPerSample(index);
  const uint32_t rate = catalogue.AudioSampleRate(index);
  // The upper limit on channels protects the cast to 16 bits below, which would turn 65537 into 1.
  if (channels <= 0 || channels > 0xFFFF || bits <= 0 || bits > 64 || rate == 0) {
    r.message = "the PCM track's header gives no usable channels, rate or sample size";
    return r;
  }
  PcmFormat format;
  format.Make(static_cast<uint16_t>(channels), rate, static_cast<uint16_t>(bits));
  WavWriter wav;
  const std::string target = out.empty() ? "-" : out;
  if (!wav.Open(target) || !wav.Begin(format)) {
    r.message = "cannot write " + target;
    return r;
  }
  std::vector<uint8_t> buffer(65536);
  for (;;) {
    const uint32_t got = ogm.ReadAudioBytes(buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (got == 0) break;
    if (!wav.Append(buffer.data(), got)) {
      r.message = "cannot write " + target;
      return r;
    }
    r.written += got;
  }
  if (!wav.Finish()) {
    r.message = "cannot write " + target;
    return r;
  }
  r.ok = true;
  return r;
}

}  // namespace

// Negative times become 0. 3661001 ms gives 1 hour, 61 % 60 = 1 minute, 3661 % 60 = 1 second and 1
// ms, so "01:01:01,001".
std::string SrtTime(int64_t ms) {
  if (ms < 0) ms = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld,%03lld", static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                static_cast<long long>(ms % 1000));
  return buf;
}

// Stops at the first NUL, even with bytes after it, and drops CRs throughout: "Hi", CR, LF, NUL
// gives "Hi". A size of 0 or less gives an empty string.
std::string SubtitleText(const uint8_t* data, int32_t size) {
  std::string text;
  for (int32_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0') break;
    if (c == '\r') continue;
    text.push_back(c);
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

ExportResult ExportCompressedAudio(const std::string& file, int32_t track, const std::string& out) {
  ExportResult r;
  container::MediaCatalogue catalogue;
  container::COgm ogm(&catalogue);
  if (!OpenScanned(file, ogm, r)) return r;
  const int32_t count = ogm.AudioTrackCount();
  if (track < 0 || track >= count) {
    r.message = TrackError("audio", track, count);
    return r;
  }
  ogm.SelectAudioTrack(track);
  // ExportPcm opens the output itself, so this branch comes before OpenOut. The track number is
  // checked earlier still, so a bad one leaves an existing output file untouched.
  if (ogm.AudioIsPcm()) return ExportPcm(ogm, catalogue, track, out);
  OutFile f = OpenOut(out, r);
  if (!f) return r;
  container::CStreamReader* reader = ogm.FindReader(ogm.AudioSerial(static_cast<uint32_t>(track)));
  if (reader != nullptr && reader->IsVorbis()) {
    const OggVorbisResult v = WriteOggVorbis(*reader, f.get());
    if (!v.ok) {
      // WriteOggVorbis knows no path, so its bare write error gets one here. The comparison relies
      // on the exact text of that message.
      r.message = v.message == "cannot write" ? "cannot write " + out : v.message;
      return r;
    }
    r.written = v.written;
    r.ok = CloseOut(f, out, r);
    return r;
  }
  std::vector<uint8_t> buffer(65536);
  for (;;) {
    const uint32_t got = ogm.ReadAudioBytes(buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (got == 0) break;
    if (std::fwrite(buffer.data(), 1, got, f.get()) != got) {
      r.message = "cannot write " + out;
      return r;
    }
    r.written += got;
  }
  r.ok = CloseOut(f, out, r);
  return r;
}

ExportResult ExportSubtitles(const std::string& file, int32_t track, const std::string& out) {
  ExportResult r;
  container::MediaCatalogue catalogue;
  container::COgm ogm(&catalogue);
  if (!OpenScanned(file, ogm, r)) return r;
  const int32_t count = ogm.TextTrackCount();
  if (track < 0 || track >= count) {
    r.message = TrackError("text", track, count);
    return r;
  }
  ogm.SelectTextTrack(track);

  struct Entry {
    int64_t start;
    int64_t length;  // from the packet's length field; 0 when it has none
    std::string text;
  };
  std::vector<Entry> entries;
  std::vector<int64_t> starts;  // every packet's start, empty ones included
  for (;;) {
    const uint8_t* data = nullptr;
    bool keyframe = false;
    bool got = false;
    const int32_t n = ogm.ReadTextPacket(&data, &keyframe, &got);
    // The flag and not n marks the end, since a packet without bytes still counts.
    if (!got) break;
    // A cue starts at its page's time (its granule position in
    // milliseconds, on the file's time line) and lasts as its length field
    // says: the times the subtitles are drawn at.
    const int64_t start = ogm.GetTextPreviousTime();
    // Recorded before empty packets are skipped, because an empty packet can end the cue before
    // it.
    starts.push_back(start);
    const int64_t length = ogm.GetTextPacketDuration();
    if (n <= 0) continue;
    std::string text = SubtitleText(data, n);
    if (text.empty()) continue;
    entries.push_back(Entry{start, length, std::move(text)});
  }

  OutFile f = OpenOut(out, r);
  if (!f) return r;
  std::string srt;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    int64_t end = e.start;
    if (e.length > 0) {
      end = e.start + e.length;
    } else {
      // Without a length, the cue ends at the first recorded start later than its own: with starts
      // 1000, 3000 and 5000, the cue at 1000 ends at 3000. If no later start exists, the end
      // equals the start.
      for (int64_t s : starts) {
        if (s > e.start) {
          end = s;
          break;
        }
      }
    }
    srt += std::to_string(i + 1) + "\n" + SrtTime(e.start) + " --> " + SrtTime(end) + "\n" + e.text +
           "\n\n";
  }
  if (std::fwrite(srt.data(), 1, srt.size(), f.get()) != srt.size()) {
    r.message = "cannot write " + out;
    return r;
  }
  r.written = entries.size();
  r.ok = CloseOut(f, out, r);
  return r;
}

}  // namespace cli
