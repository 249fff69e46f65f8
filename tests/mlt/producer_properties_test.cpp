// The properties the producer gives a file, as MLT's own producers give
// them, and its metadata: every property it sets is described there.
#include "component_truth.h"
#include "mlt_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace mlttest {
namespace {

struct StreamCase {
  const char* type;
  const char* codec;
  int sampleRate;  // audio only
};

struct PropertyCase {
  const char* file;
  int profileNum, profileDen;
  int length;
  int width, height;
  int rateNum, rateDen;
  std::vector<StreamCase> streams;
};

void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.file; }

class Properties : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(Properties, AsMltsProducersGiveThem) {
  const PropertyCase& c = GetParam();
  auto profile = MakeProfile(c.width, c.height, c.profileNum, c.profileDen);
  Mlt::Producer producer(*profile, "norvogm", MediaPath(c.file).c_str());
  ASSERT_TRUE(producer.is_valid());
  EXPECT_EQ(producer.get_int("length"), c.length);
  EXPECT_EQ(producer.get_int("out"), c.length - 1);
  EXPECT_EQ(producer.get_int("seekable"), 1);
  EXPECT_EQ(producer.get_int("width"), c.width);
  EXPECT_EQ(producer.get_int("height"), c.height);
  EXPECT_EQ(producer.get_int("meta.media.width"), c.width);
  EXPECT_EQ(producer.get_int("meta.media.height"), c.height);
  EXPECT_EQ(producer.get_int("meta.media.frame_rate_num"), c.rateNum);
  EXPECT_EQ(producer.get_int("meta.media.frame_rate_den"), c.rateDen);
  EXPECT_EQ(producer.get_int("meta.media.sample_aspect_num"), 1);
  EXPECT_EQ(producer.get_int("meta.media.sample_aspect_den"), 1);
  EXPECT_EQ(producer.get_int("meta.media.progressive"), 1);
  ASSERT_EQ(producer.get_int("meta.media.nb_streams"), static_cast<int>(c.streams.size()));
  for (size_t n = 0; n < c.streams.size(); ++n) {
    const std::string key = "meta.media." + std::to_string(n) + ".";
    EXPECT_STREQ(producer.get((key + "stream.type").c_str()), c.streams[n].type) << n;
    EXPECT_STREQ(producer.get((key + "codec.name").c_str()), c.streams[n].codec) << n;
    if (c.streams[n].sampleRate > 0) {
      EXPECT_EQ(producer.get_int((key + "codec.sample_rate").c_str()), c.streams[n].sampleRate) << n;
      EXPECT_EQ(producer.get_int((key + "codec.channels").c_str()), 2) << n;
    }
  }
  EXPECT_EQ(producer.get_int("video_index"), 0);
  const bool audio = c.streams.size() > 1 && std::string(c.streams[1].type) == "audio";
  EXPECT_EQ(producer.get_int("audio_index"), audio ? 1 : -1);
  EXPECT_EQ(producer.get_int("subtitle_index"), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Properties,
    ::testing::Values(
        PropertyCase{"tl_xvid25.ogm", 25, 1, 100, 160, 120, 25, 1,
                     {{"video", "mpeg4", 0}, {"audio", "mp3", 44100}, {"subtitle", "text", 0}}},
        PropertyCase{"tl_bframes.ogm", 30000, 1001, 90, 160, 120, 30000, 1001,
                     {{"video", "mpeg4", 0}, {"audio", "ac3", 48000}, {"audio", "pcm_s16le", 22050}}},
        // the same file in a 25 fps profile: its length in the profile's frames
        PropertyCase{"tl_bframes.ogm", 25, 1, 75, 160, 120, 30000, 1001,
                     {{"video", "mpeg4", 0}, {"audio", "ac3", 48000}, {"audio", "pcm_s16le", 22050}}},
        PropertyCase{"tl_theora2997.ogv", 30000, 1001, 90, 176, 144, 30000, 1001,
                     {{"video", "theora", 0}, {"audio", "vorbis", 44100}}},
        PropertyCase{"tl_vorbis_in_ogm.ogm", 25, 1, 100, 160, 120, 25, 1,
                     {{"video", "mpeg4", 0}, {"audio", "vorbis", 44100}}},
        PropertyCase{"tl_h264.ogm", 25, 1, 75, 160, 120, 25, 1, {{"video", "h264", 0}, }}));

TEST(PropertiesOfBadFiles, NoProducerAndNoCrash) {
  auto profile = MakeProfile(160, 120, 25, 1);
  for (const std::string& path : {MediaPath("tl_xvid25.srt"), MediaPath("no such file.ogm"), std::string()}) {
    Mlt::Producer producer(*profile, "norvogm", path.c_str());
    EXPECT_FALSE(producer.is_valid()) << path;
  }
}

// Every property the producer sets (meta.media.N.* as meta.media.%d.*) has
// its entry in the producer's YAML metadata.
TEST(Metadata, DescribesEveryProperty) {
  Mlt::Repository* repository = Mlt::Factory::init();
  ASSERT_NE(repository, nullptr);
  std::unique_ptr<Mlt::Properties> metadata(repository->metadata(mlt_service_producer_type, "norvogm"));
  ASSERT_TRUE(metadata && metadata->is_valid()) << "no metadata for norvogm";
  EXPECT_STREQ(metadata->get("identifier"), "norvogm");
  auto parameters = static_cast<mlt_properties>(mlt_properties_get_data(metadata->get_properties(), "parameters", nullptr));
  ASSERT_NE(parameters, nullptr);
  std::set<std::string> described;
  for (int i = 0; i < mlt_properties_count(parameters); ++i) {
    auto p = static_cast<mlt_properties>(mlt_properties_get_data_at(parameters, i, nullptr));
    if (p != nullptr && mlt_properties_get(p, "identifier") != nullptr) described.insert(mlt_properties_get(p, "identifier"));
  }
  EXPECT_GT(described.size(), 20u);
  const std::set<std::string> mltOwn = {"mlt_service", "mlt_type", "eof", "_profile", "in", "_unique_id"};
  auto profile = MakeProfile(160, 120, 25, 1);
  for (const char* file : {"tl_xvid25.ogm", "tl_bframes.ogm", "tl_theora25.ogv"}) {
    Mlt::Producer producer(*profile, "norvogm", MediaPath(file).c_str());
    ASSERT_TRUE(producer.is_valid());
    for (int i = 0; i < producer.count(); ++i) {
      const std::string name = std::regex_replace(producer.get_name(i), std::regex("^meta\\.media\\.[0-9]+\\."),
                                                  "meta.media.%d.");
      if (mltOwn.count(name) != 0 || name.empty() || name[0] == '_') continue;
      EXPECT_EQ(described.count(name), 1u) << name << " is not in the metadata";
    }
  }
}

}  // namespace
}  // namespace mlttest
