// The durations a host reads against what the component hands out, on every
// file of the made media sets (ffmpeg, ogmmerge, ogmsplit, GStreamer,
// oggenc, opusenc, flac, speexenc, libtheora, oggz-merge): videoDuration is
// the end of the last picture ReadVideo hands out, audioDuration the count
// of samples ReadAudioSamples hands out, exactly. A host that lays a clip
// out by its duration otherwise cuts frames or samples off, or plays a
// blank frame or silence that is not in the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "component_probe.h"

namespace {

using media::Component;
using media::Picture;

enum class Set { Real, Writers, Reference, Native };

struct DurationCase {
  const char* name;
  Set set;
  const char* file;
};

std::ostream& operator<<(std::ostream& os, const DurationCase& c) { return os << c.name; }

std::string PathOf(const DurationCase& c) {
  const char* dir = std::getenv("NORV_MEDIA_SETS_DIR");
  const char* set = c.set == Set::Real        ? "/real/"
                    : c.set == Set::Writers   ? "/writers/"
                    : c.set == Set::Reference ? "/reference/"
                                              : "/native/";
  return (dir != nullptr ? std::string(dir) : std::string()) + set + c.file;
}

const DurationCase kFiles[] = {
    {"XvidMp3Srt", Set::Real, "xvid_mp3_srt.ogm"},
    {"TwoAudioTwoText", Set::Real, "two_audio_two_text.ogm"},
    {"TheoraVorbis", Set::Real, "theora_vorbis.ogv"},
    {"VorbisOnly", Set::Real, "vorbis.ogg"},
    {"XvidBframes", Set::Real, "xvid_bframes.ogm"},
    {"Div3", Set::Real, "div3.ogm"},
    {"Mjpg", Set::Real, "mjpg.ogm"},
    {"H264", Set::Real, "h264.ogm"},
    {"Wmv1", Set::Real, "wmv1.ogm"},
    {"RgbBottomUpPcm", Set::Real, "rgb_bottom_up.ogm"},
    {"RgbTopDown", Set::Real, "rgb_top_down.ogm"},
    {"Xvid25Mp3", Set::Real, "tl_xvid25.ogm"},
    {"XvidDroppedFrames", Set::Real, "tl_drops.ogm"},
    {"Mpeg4BframesAc3Pcm", Set::Real, "tl_bframes.ogm"},
    {"H264Bframes", Set::Real, "tl_h264.ogm"},
    {"BigKeyframes", Set::Real, "tl_big.ogm"},
    {"Theora25Vorbis", Set::Real, "tl_theora25.ogv"},
    {"Theora2997Vorbis", Set::Real, "tl_theora2997.ogv"},
    {"OgmsplitPart", Set::Real, "tl_part.ogm"},
    {"VorbisInOgm", Set::Real, "tl_vorbis_in_ogm.ogm"},
    {"Chained", Set::Real, "tl_chained.ogg"},
    {"TaggedOgm", Set::Real, "tagged.ogm"},
    {"TaggedOgv", Set::Real, "tagged.ogv"},
    {"TheoraGop12", Set::Writers, "wr_theora_g12.ogv"},
    {"GstTheora", Set::Writers, "wr_gst_theora.ogv"},
    {"TheoraVfr", Set::Writers, "wr_vfr.ogv"},
    {"OgmmergeSubs", Set::Writers, "wr_subs.ogm"},
    {"OgmmergeCues", Set::Writers, "wr_cues.ogm"},
    {"Mp3Mpeg1", Set::Writers, "wr_mp3_44k.ogm"},
    {"Mp3Mpeg2At22050", Set::Writers, "wr_mp3_22k.ogm"},
    {"Mp3Mpeg2At24000", Set::Writers, "wr_mp3_24k.ogm"},
    {"Mp3Mpeg25", Set::Writers, "wr_mp3_11k.ogm"},
    {"Ac3", Set::Writers, "wr_ac3.ogm"},
    {"Pcm", Set::Writers, "wr_pcm.ogm"},
    {"Mpeg2", Set::Writers, "wr_mpeg2.ogm"},
    {"TheoraCentred360", Set::Reference, "th_centred360.ogv"},
    {"TheoraCentred357", Set::Reference, "th_centred357.ogv"},
    {"GstTheora29x19", Set::Reference, "th_gst29x19.ogv"},
    {"GstTheora357", Set::Reference, "th_gst357.ogv"},
    {"FfmpegTheora360", Set::Reference, "th_ff360.ogv"},
    {"OggencQ3", Set::Reference, "vb_oggenc_q3.ogg"},
    {"OggencQm1", Set::Reference, "vb_oggenc_qm1.ogg"},
    {"OggencQ10", Set::Reference, "vb_oggenc_q10.ogg"},
    {"GstVorbis", Set::Reference, "vb_gst.ogg"},
    {"Opusenc48", Set::Native, "op_enc48.opus"},
    {"Opusenc16Mono", Set::Native, "op_enc16m.opus"},
    {"Opusenc51", Set::Native, "op_enc51.opus"},
    {"FfmpegOpus48", Set::Native, "op_ff48.opus"},
    {"FfmpegOpus16Mono", Set::Native, "op_ff16m.ogg"},
    {"FfmpegOpus51", Set::Native, "op_ff51.opus"},
    {"OpusShort", Set::Native, "op_short.opus"},
    {"OpusChain", Set::Native, "op_chain.opus"},
    {"OpusencWithTheora", Set::Native, "op_enc48_v.ogv"},
    {"FlacEnc", Set::Native, "fl_enc.oga"},
    {"FfmpegFlac", Set::Native, "fl_ff.oga"},
    {"FfmpegFlac51", Set::Native, "fl_ff51.oga"},
    {"FlacWithTheora", Set::Native, "fl_enc_v.ogv"},
    {"TheoraFlac", Set::Native, "theora_flac.ogv"},
    {"SpeexWideband", Set::Native, "sp_wb.spx"},
    {"SpeexNarrowband", Set::Native, "sp_nb.spx"},
    {"SpeexUltraWidebandStereo", Set::Native, "sp_uwb2.spx"},
    {"FfmpegSpeex", Set::Native, "sp_ff.spx"},
    {"SpeexWithTheora", Set::Native, "sp_wb_v.ogv"},
    {"SpeexNarrowbandWithTheora", Set::Native, "sp_nb_v.ogv"},
    {"FfmpegOpus16MonoWithTheora", Set::Native, "op_ff16m_v.ogv"},
    {"OpusShortWithTheora", Set::Native, "op_short_v.ogv"},
    {"FfmpegFlac51WithTheora", Set::Native, "fl_ff51_v.ogv"},
    {"OpusBesideSkippedVp8", Set::Native, "vp8_opus.ogv"},
    {"ChainLink1", Set::Real, "tl_link1.ogg"},
    {"ChainLink2", Set::Real, "tl_link2.ogg"},
};

class Durations : public testing::TestWithParam<DurationCase> {};

bool OpenQuietly(Component& c, const std::string& path) {
  if (!c.Open(path)) return false;
  c->put_dataTrackNumber(-1);
  return true;
}

TEST_P(Durations, VideoDurationIsTheLastPicturesEnd) {
  Component file;
  ASSERT_TRUE(OpenQuietly(file, PathOf(GetParam())));
  int32_t tracks = 0;
  file->get_videoTracksCount(&tracks);
  if (tracks == 0) GTEST_SKIP() << "no video";
  const double duration = file.VideoDuration();
  const std::vector<Picture> pictures = file.AllPictures();
  ASSERT_FALSE(pictures.empty());
  // A blank frame is what ReadVideo closes a gap between the last picture
  // and the duration with; a last picture shorter than a frame period is
  // one the duration cut short.
  const Picture& last = pictures.back();
  EXPECT_FALSE(last.Blank()) << "a blank frame of " << last.durationMs << " ms after the pictures (at "
                             << last.startMs << " ms)";
  const Picture& picture = last.Blank() && pictures.size() > 1 ? pictures[pictures.size() - 2] : last;
  EXPECT_NEAR(picture.startMs + picture.durationMs, duration, 1e-3);
  double shortest = HUGE_VAL;
  for (size_t k = 0; k + 1 < pictures.size(); ++k) shortest = std::min(shortest, pictures[k].durationMs);
  if (pictures.size() > 1 && !last.Blank()) {
    EXPECT_GE(last.durationMs, shortest - 1e-3) << "the last picture is cut short";
  }
}

TEST_P(Durations, AudioDurationIsTheSamplesHandedOut) {
  Component probe;
  ASSERT_TRUE(OpenQuietly(probe, PathOf(GetParam())));
  int32_t tracks = 0;
  probe->get_audioTracksCount(&tracks);
  if (tracks == 0) GTEST_SKIP() << "no audio";
  for (int32_t t = 0; t < tracks; ++t) {
    SCOPED_TRACE("audio track " + std::to_string(t));
    Component file;
    ASSERT_TRUE(OpenQuietly(file, PathOf(GetParam())));
    file->put_audioTrackNumber(t);
    double duration = 0.0;
    file->get_audioDuration(&duration);
    int channels = 0;
    uint32_t rate = 0;
    const std::vector<int16_t> pcm = file.AllAudio(4096, &channels, &rate);
    ASSERT_GT(channels, 0);
    ASSERT_GT(rate, 0u);
    const int64_t samples = static_cast<int64_t>(pcm.size()) / channels;
    // The duration is in 100-ns units truncated: it names one sample count.
    EXPECT_EQ(std::llround(duration * rate / 1000.0), samples)
        << duration << " ms, " << samples << " samples handed out at " << rate << " Hz";
  }
}

INSTANTIATE_TEST_SUITE_P(MadeMedia, Durations, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<DurationCase>& i) { return std::string(i.param.name); });

}  // namespace
