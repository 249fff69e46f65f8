#include "cli/media_info.h"

#include <strings.h>

#include <cstdio>

#include "cli/json_writer.h"
#include "norvogmfile3/media_records.h"

namespace cli {

// The lowest byte comes first: 0x34363248 gives H264. The result is four bytes long whatever they
// are, zeros and control bytes included, so both callers escape it.
std::string FourCCText(uint32_t fourCC) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((fourCC >> (8 * i)) & 0xFF));
  return s;
}

// Cuts at the first equals sign, so A=B=C gives key A and value B=C. A field without one becomes a
// key with an empty value. Order and repeated keys are kept.
Comments SplitComments(const std::vector<std::string>& fields) {
  Comments out;
  for (const std::string& field : fields) {
    const size_t eq = field.find('=');
    if (eq == std::string::npos) {
      out.emplace_back(field, "");
    } else {
      out.emplace_back(field.substr(0, eq), field.substr(eq + 1));
    }
  }
  return out;
}

// Letter case is ignored and the first match wins, even when its value is empty. A missing field
// and an empty one look the same to the caller.
std::string CommentValue(const Comments& comments, const std::string& key) {
  for (const auto& [name, value] : comments) {
    if (strcasecmp(name.c_str(), key.c_str()) == 0) return value;
  }
  return "";
}

namespace {

// "language", "title" (null when the track has none) and "tags": every
// field, a field given more than once with its values joined by ";" (as
// ffprobe shows them).
JsonObject& AddComments(JsonObject& object, const Comments& comments) {
  auto orNull = [](const std::string& v) { return v.empty() ? std::string("null") : JsonString(v); };
  object.Field("language", orNull(CommentValue(comments, "LANGUAGE")));
  object.Field("title", orNull(CommentValue(comments, "TITLE")));
  std::vector<std::pair<std::string, std::string>> tags;
  // Joins repeated keys so that the same key is not written twice, in the order keys first appear.
  // GENRE=a and GENRE=b give a;b. Keys are compared exactly here, unlike in CommentValue, so Title
  // and TITLE stay separate tags. With two TITLE fields, "title" holds the first alone while
  // "tags" shows both.
  for (const auto& [key, value] : comments) {
    bool merged = false;
    for (auto& t : tags) {
      if (t.first == key) {
        t.second += ";" + value;
        merged = true;
        break;
      }
    }
    if (!merged) tags.emplace_back(key, value);
  }
  JsonObject fields;
  for (const auto& [key, value] : tags) fields.Str(key, value);
  object.Field("tags", fields.Done());
  return object;
}

}  // namespace

std::string InfoJson(const MediaInfo& info) {
  JsonObject root;
  root.Str("file", info.file);
  if (info.video) {
    const VideoInfo& v = *info.video;
    JsonObject video;
    video.Str("fourcc", FourCCText(v.fourCC))
                            .Int("width", v.width)
                            .Int("height", v.height)
                            .Int("bitCount", v.bitCount)
                            .Field("frameRate", JsonFloat(v.frameRate))
                            .Int("aspectX", v.aspectX)
                            .Int("aspectY", v.aspectY)
                            .Int("durationMs", v.durationMs)
                            .UInt("bytes", v.bytes)
                            .Int("bitRate", v.bitRate)
                            .Int("bufferSize", v.bufferSize);
    root.Field("video", AddComments(video, v.comments).Done());
  } else {
    root.Field("video", "null");
    if (!info.unsupportedVideo.empty()) root.Str("unsupportedVideo", info.unsupportedVideo);
  }
  std::string audio = "[";
  for (size_t i = 0; i < info.audio.size(); ++i) {
    const AudioInfo& a = info.audio[i];
    if (i > 0) audio += ", ";
    JsonObject track;
    track.UInt("formatTag", a.formatTag)
                 .Bool("vorbis", a.vorbis)
                 .Int("channels", a.channels)
                 .UInt("sampleRate", a.sampleRate)
                 .Int("bitsPerSample", a.bitsPerSample)
                 .Int("durationMs", a.durationMs)
                 .UInt("bytes", a.bytes)
                 .Int("bitRate", a.bitRate);
    audio += AddComments(track, a.comments).Done();
  }
  audio += "]";
  root.Field("audio", audio);
  std::string text = "[";
  for (size_t i = 0; i < info.text.size(); ++i) {
    if (i > 0) text += ", ";
    JsonObject track;
    track.Int("durationMs", info.text[i].durationMs);
    text += AddComments(track, info.text[i].comments).Done();
  }
  text += "]";
  root.Field("text", text);
  root.Int("subtitles", info.subtitles);
  std::string skipped = "[";
  for (size_t i = 0; i < info.skipped.size(); ++i) {
    if (i > 0) skipped += ", ";
    skipped += JsonString(info.skipped[i]);
  }
  root.Field("skipped", skipped + "]");
  return root.Done() + "\n";
}

namespace {

// Hours are not wrapped at 24 and take at least two digits: 3723004 ms gives 01:02:03.004.
std::string Clock(int64_t ms) {
  char buf[64];
  const bool negative = ms < 0;
  // Adding one before negating keeps the lowest int64_t value from overflowing. For -1500 this is
  // 1499 + 1 = 1500, printed as -00:00:01.500.
  const uint64_t u = negative ? static_cast<uint64_t>(-(ms + 1)) + 1 : static_cast<uint64_t>(ms);
  std::snprintf(buf, sizeof buf, "%s%02llu:%02llu:%02llu.%03llu", negative ? "-" : "",
                static_cast<unsigned long long>(u / 3600000),
                static_cast<unsigned long long>(u / 60000 % 60),
                static_cast<unsigned long long>(u / 1000 % 60),
                static_cast<unsigned long long>(u % 1000));
  return buf;
}

// Only printable ASCII passes, so UTF-8 letters are escaped byte by byte: é comes out as \xc3\xa9.
// A backslash passes unchanged, so the result cannot be turned back reliably.
std::string Printable(const std::string& s) {
  std::string out;
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(ch);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

std::string AudioCodecName(const AudioInfo& a) {
  if (a.vorbis) return "Vorbis";
  switch (a.formatTag) {
    case platform::WAVE_FORMAT_PCM: return "PCM";
    case platform::WAVE_FORMAT_ADPCM: return "MS ADPCM";
    case platform::WAVE_FORMAT_IMA_ADPCM: return "IMA ADPCM";
    case platform::WAVE_FORMAT_MPEG: return "MPEG";
    case platform::WAVE_FORMAT_MPEGLAYER3: return "MP3";
    case platform::WAVE_FORMAT_AAC: return "AAC";
    case platform::WAVE_FORMAT_AC3: return "AC3";
    case platform::WAVE_FORMAT_DTS: return "DTS";
    case platform::WAVE_FORMAT_OGG_OPUS: return "Opus";
    case platform::WAVE_FORMAT_OGG_FLAC: return "FLAC";
    case platform::WAVE_FORMAT_OGG_SPEEX: return "Speex";
    default: return "unknown";
  }
}

// ", language English, title "Main picture"" for what the track has.
std::string CommentsText(const Comments& comments) {
  std::string out;
  const std::string language = CommentValue(comments, "LANGUAGE");
  const std::string title = CommentValue(comments, "TITLE");
  if (!language.empty()) out += ", language " + Printable(language);
  if (!title.empty()) {
    // Quotes and backslashes are escaped before Printable runs. In the other order, the
    // backslashes of its \x escapes would be doubled.
    std::string quoted;
    for (char c : title) {
      if (c == '"' || c == '\\') quoted.push_back('\\');
      quoted.push_back(c);
    }
    out += ", title \"" + Printable(quoted) + "\"";
  }
  return out;
}

}  // namespace

std::string InfoText(const MediaInfo& info) {
  std::string out = "File: " + Printable(info.file) + "\n";
  char buf[512];
  if (info.video) {
    const VideoInfo& v = *info.video;
    std::snprintf(buf, sizeof buf,
                  "Video: %s, %dx%d, %s fps, %d bits, duration %s, %llu bytes, %d bit/s",
                  Printable(FourCCText(v.fourCC)).c_str(), v.width, v.height,
                  JsonFloat(v.frameRate).c_str(), v.bitCount, Clock(v.durationMs).c_str(),
                  static_cast<unsigned long long>(v.bytes), v.bitRate);
    out += buf;
    if (v.aspectX != 0 && v.aspectY != 0) {
      std::snprintf(buf, sizeof buf, ", aspect %d:%d", v.aspectX, v.aspectY);
      out += buf;
    }
    if (v.bufferSize != 0) {
      std::snprintf(buf, sizeof buf, ", buffer %lld", static_cast<long long>(v.bufferSize));
      out += buf;
    }
    out += CommentsText(v.comments) + "\n";
  } else if (!info.unsupportedVideo.empty()) {
    out += "Video: none (the " + Printable(info.unsupportedVideo) + ")\n";
  } else {
    out += "Video: none\n";
  }
  for (size_t i = 0; i < info.audio.size(); ++i) {
    const AudioInfo& a = info.audio[i];
    std::snprintf(buf, sizeof buf,
                  "Audio %zu: %s (format 0x%04X), %u Hz, %d channels, %d bits, duration %s, "
                  "%llu bytes, %d bit/s",
                  i, AudioCodecName(a).c_str(), a.formatTag, a.sampleRate, a.channels,
                  a.bitsPerSample, Clock(a.durationMs).c_str(),
                  static_cast<unsigned long long>(a.bytes), a.bitRate);
    out += buf + CommentsText(a.comments) + "\n";
  }
  if (info.audio.empty()) out += "Audio: none\n";
  for (size_t i = 0; i < info.text.size(); ++i) {
    std::snprintf(buf, sizeof buf, "Text %zu: duration %s", i, Clock(info.text[i].durationMs).c_str());
    out += buf + CommentsText(info.text[i].comments) + "\n";
  }
  if (info.text.empty()) out += "Text: none\n";
  for (const std::string& s : info.skipped) out += "Skipped: " + Printable(s) + "\n";
  return out;
}

}  // namespace cli
