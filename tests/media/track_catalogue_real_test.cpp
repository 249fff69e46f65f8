// The component's track catalogue (ITrackCatalogue, asked of the component
// object) on real files: its byte counts, bit count, buffer size, native
// Vorbis marks and text durations against a scan of the same file by the
// container layer alone, and its comment fields against the stream tags
// ffprobe reads from the same headers.
#include <gtest/gtest.h>

#include <norvogmfile3/norvogmfile3.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "component_probe.h"
#include "container/media_catalogue.h"
#include "container/ogm.h"
#include "media_oracles.h"
#include "norvogmfile3/wide_string.h"

namespace {

using component::ITrackCatalogue;
using platform::ComPtr;
using platform::S_OK;
using Tags = std::map<std::string, std::string>;

struct CatalogueCase {
  const char* file;
  int32_t videos;
  int32_t audios;
  int32_t texts;
  // ffprobe reads the file (it takes neither uncompressed OGM video nor
  // ogmmerge's Vorbis beside OGM video).
  bool probed = true;
};

void PrintTo(const CatalogueCase& c, std::ostream* os) { *os << c.file; }

// OGM video with MP3, AC-3 and SRT, with and without comments; Theora with
// Vorbis, with and without; native Vorbis alone and beside OGM video;
// uncompressed video with PCM; two audio and two text tracks.
const CatalogueCase kCases[] = {
    {"tagged.ogm", 1, 2, 1},
    {"xvid_mp3_srt.ogm", 1, 1, 1},
    {"tagged.ogv", 1, 1, 0},
    {"theora_vorbis.ogv", 1, 1, 0},
    {"vorbis.ogg", 0, 1, 0},
    {"tl_vorbis_in_ogm.ogm", 1, 1, 0, false},
    {"rgb_bottom_up.ogm", 1, 1, 0, false},
    {"two_audio_two_text.ogm", 1, 2, 2},
};

// ffprobe's tags of each stream of a kind ("video", "audio", "subtitle"),
// in stream order.
std::map<std::string, std::vector<Tags>> FfprobeTags(const std::string& path) {
  const media::CommandResult r = media::Run(
      {"ffprobe", "-v", "error", "-show_entries", "stream=codec_type:stream_tags", "-of", "json", path});
  std::map<std::string, std::vector<Tags>> out;
  if (r.exitCode != 0) return out;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  for (const auto& stream : j.at("streams")) {
    Tags tags;
    if (stream.contains("tags")) {
      for (const auto& [key, value] : stream.at("tags").items()) tags[key] = value.get<std::string>();
    }
    out[stream.at("codec_type").get<std::string>()].push_back(tags);
  }
  return out;
}

// A track's comment fields through the interface, as NAME -> value.
Tags CommentTags(ITrackCatalogue* catalogue, int32_t kind, int32_t track) {
  Tags tags;
  int32_t count = -1;
  EXPECT_EQ(catalogue->GetCommentCount(kind, track, &count), S_OK);
  for (int32_t i = 0; i < count; ++i) {
    int32_t size = -1;
    EXPECT_EQ(catalogue->GetComment(kind, track, i, nullptr, 0, &size), S_OK);
    std::string field(static_cast<size_t>(size), '\0');
    EXPECT_EQ(catalogue->GetComment(kind, track, i, reinterpret_cast<uint8_t*>(field.data()), size, &size), S_OK);
    const size_t eq = field.find('=');
    EXPECT_NE(eq, std::string::npos) << field;
    if (eq != std::string::npos) tags[field.substr(0, eq)] = field.substr(eq + 1);
  }
  return tags;
}

class TrackCatalogueReal : public testing::TestWithParam<CatalogueCase> {};

TEST_P(TrackCatalogueReal, GivesTheScansValuesAndTheStreamsComments) {
  ASSERT_NE(std::getenv("NORV_MEDIA_DIR"), nullptr);
  const CatalogueCase& c = GetParam();
  const std::string path = media::MediaPath(c.file);

  container::MediaCatalogue expected;
  container::COgm ogm(&expected);
  ASSERT_TRUE(ogm.Open(platform::WideFromUtf8(path).c_str()));
  ASSERT_EQ(ogm.Scan(nullptr), container::ScanOutcome::Finished);
  ASSERT_EQ(ogm.HasVideo() ? 1 : 0, c.videos);
  ASSERT_EQ(ogm.AudioTrackCount(), c.audios);
  ASSERT_EQ(ogm.TextTrackCount(), c.texts);

  media::Component file;
  ASSERT_TRUE(file.Open(path)) << component::ErrorName(file.hr);
  ComPtr<ITrackCatalogue> catalogue;
  ASSERT_EQ(file->QueryInterface(component::IID_ITrackCatalogue, catalogue.PutVoid()), S_OK);
  ASSERT_TRUE(catalogue);

  uint64_t bytes = 1;
  int32_t bits = -1;
  int64_t buffer = -1;
  ASSERT_EQ(catalogue->GetVideoBytes(&bytes), S_OK);
  ASSERT_EQ(catalogue->GetVideoBitCount(&bits), S_OK);
  ASSERT_EQ(catalogue->GetVideoBufferSize(&buffer), S_OK);
  EXPECT_EQ(bytes, c.videos > 0 ? expected.VideoBytes() : 0u);
  EXPECT_EQ(bits, c.videos > 0 ? expected.VideoBitCount() : 0);
  EXPECT_EQ(buffer, c.videos > 0 ? expected.BufferSize() : 0);
  if (c.videos > 0) {
    EXPECT_GT(bytes, 0u);
  }

  for (int32_t t = 0; t < c.audios; ++t) {
    SCOPED_TRACE("audio track " + std::to_string(t));
    const uint32_t i = static_cast<uint32_t>(t);
    platform::VARIANT_BOOL vorbis = 1;
    ASSERT_EQ(catalogue->GetAudioBytes(t, &bytes), S_OK);
    ASSERT_EQ(catalogue->GetAudioIsVorbis(t, &vorbis), S_OK);
    EXPECT_EQ(bytes, expected.AudioBytes(i));
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(vorbis, expected.AudioIsVorbis(i) ? platform::VARIANT_TRUE : platform::VARIANT_FALSE);
  }
  EXPECT_EQ(catalogue->GetAudioBytes(c.audios, &bytes), platform::E_INVALIDARG);
  for (int32_t t = 0; t < c.texts; ++t) {
    double ms = -1.0;
    ASSERT_EQ(catalogue->GetTextDuration(t, &ms), S_OK);
    EXPECT_EQ(ms, static_cast<double>(expected.TextDuration(static_cast<uint32_t>(t)))) << "text track " << t;
    EXPECT_GT(ms, 0.0);
  }
  double ms = 0.0;
  EXPECT_EQ(catalogue->GetTextDuration(c.texts, &ms), platform::E_INVALIDARG);

  // The comments, against what ffprobe makes of the same headers.
  if (!c.probed) {
    int32_t count = -1;
    EXPECT_EQ(catalogue->GetCommentCount(component::kTrackKindAudio, 0, &count), S_OK);
    return;
  }
  auto probed = FfprobeTags(path);
  ASSERT_EQ(probed["video"].size(), static_cast<size_t>(c.videos));
  ASSERT_EQ(probed["audio"].size(), static_cast<size_t>(c.audios));
  ASSERT_EQ(probed["subtitle"].size(), static_cast<size_t>(c.texts));
  if (c.videos > 0) {
    EXPECT_EQ(CommentTags(catalogue.Get(), component::kTrackKindVideo, 0), probed["video"][0]);
  }
  for (int32_t t = 0; t < c.audios; ++t) {
    EXPECT_EQ(CommentTags(catalogue.Get(), component::kTrackKindAudio, t), probed["audio"][static_cast<size_t>(t)])
        << "audio track " << t;
  }
  for (int32_t t = 0; t < c.texts; ++t) {
    EXPECT_EQ(CommentTags(catalogue.Get(), component::kTrackKindText, t),
              probed["subtitle"][static_cast<size_t>(t)])
        << "text track " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, TrackCatalogueReal, testing::ValuesIn(kCases));

// The files the comments were written into: the catalogue gives them, not
// only agrees with ffprobe on their absence.
TEST(TrackCatalogueReal, TaggedFilesCarryTheCommentsTheyWereMadeWith) {
  ASSERT_NE(std::getenv("NORV_MEDIA_DIR"), nullptr);
  media::Component ogm;
  ASSERT_TRUE(ogm.Open(media::MediaPath("tagged.ogm")));
  ComPtr<ITrackCatalogue> catalogue;
  ASSERT_EQ(ogm->QueryInterface(component::IID_ITrackCatalogue, catalogue.PutVoid()), S_OK);
  EXPECT_EQ(CommentTags(catalogue.Get(), component::kTrackKindVideo, 0),
            (Tags{{"LANGUAGE", "English"}, {"TITLE", "Main picture"}}));
  EXPECT_EQ(CommentTags(catalogue.Get(), component::kTrackKindAudio, 0),
            (Tags{{"LANGUAGE", "German"}, {"TITLE", "Kommentar \"Regie\""}, {"SOURCE", "noise"}}));
  EXPECT_EQ(CommentTags(catalogue.Get(), component::kTrackKindAudio, 1), Tags{});
  EXPECT_EQ(CommentTags(catalogue.Get(), component::kTrackKindText, 0),
            (Tags{{"LANGUAGE", "French"}, {"TITLE", "Sous-titres"}}));

  media::Component ogv;
  ASSERT_TRUE(ogv.Open(media::MediaPath("tagged.ogv")));
  ASSERT_EQ(ogv->QueryInterface(component::IID_ITrackCatalogue, catalogue.PutVoid()), S_OK);
  const Tags video = CommentTags(catalogue.Get(), component::kTrackKindVideo, 0);
  const Tags audio = CommentTags(catalogue.Get(), component::kTrackKindAudio, 0);
  EXPECT_EQ(video.count("title") ? video.at("title") : "", "Theora picture");
  EXPECT_EQ(video.count("language") ? video.at("language") : "", "eng");
  EXPECT_EQ(audio.count("title") ? audio.at("title") : "", "Noise");
  EXPECT_EQ(audio.count("language") ? audio.at("language") : "", "spa");
}

}  // namespace
