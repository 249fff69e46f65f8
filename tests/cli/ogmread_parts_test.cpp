// ogmread's own arithmetic where it used to borrow libavutil's: the MD5 of
// `video --md5` and the Y4M frame rate fraction, each against libavutil.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/rational.h>
}

#include "cli/commands.h"
#include "cli/md5.h"

namespace {

std::string Md5Of(const std::string& s) {
  cli::Md5 md5;
  md5.Update(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  return md5.FinishHex();
}

TEST(Md5, KnownDigests) {
  // RFC 1321, appendix A.5.
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : cases) EXPECT_EQ(Md5Of(text), digest) << '"' << text << '"';
}

std::string AvMd5(const std::vector<uint8_t>& bytes) {
  uint8_t digest[16];
  av_md5_sum(digest, bytes.data(), bytes.size());
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : digest) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  return hex;
}

// Every length across the padding's edges (55, 56, 63, 64 bytes into a
// block) and past a few blocks, given in pieces of any size.
TEST(Md5, PiecewiseAsLibavutilForEveryLength) {
  std::mt19937 random(7);
  for (size_t length = 0; length <= 300; ++length) {
    std::vector<uint8_t> bytes(length);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    cli::Md5 md5;
    for (size_t at = 0; at < length;) {
      const size_t piece = std::min<size_t>(length - at, random() % 70);
      md5.Update(bytes.data() + at, piece);
      at += piece;
    }
    EXPECT_EQ(md5.FinishHex(), AvMd5(bytes)) << length << " bytes";
  }
}

std::pair<int32_t, int32_t> Rational(double fps) {
  int32_t num = 0, den = 0;
  cli::FrameRateRational(fps, &num, &den);
  return {num, den};
}

TEST(FrameRate, WholeAndNtscRatesAndNoRate) {
  const std::pair<double, std::pair<int32_t, int32_t>> cases[] = {
      {25.0, {25, 1}},          {24.0000001, {24, 1}},    {29.97003, {30000, 1001}},
      {23.976025, {24000, 1001}}, {59.94006, {60000, 1001}}, {0.0, {25, 1}},
      {-30.0, {25, 1}},         {2e6, {25, 1}},           {std::nan(""), {25, 1}},
  };
  for (const auto& [fps, want] : cases) EXPECT_EQ(Rational(fps), want) << fps;
}

// Other rates: the fraction nearest the rate with both terms at most a
// million, as libavutil's av_d2q finds it.
TEST(FrameRate, OtherRatesAsLibavutil) {
  std::vector<double> rates = {23.5, 12.345, 0.5, 1.0 / 3.0, 7.777777, 14.985, 3.14159265358979, 999999.5,
                               1e-3, 0.0123456789, 15.625, 1000.0 / 7.0};
  std::mt19937 random(11);
  std::uniform_real_distribution<double> wide(0.001, 1000.0);
  for (int i = 0; i < 2000; ++i) rates.push_back(wide(random));
  for (double fps : rates) {
    const double whole = std::round(fps);
    const double ntsc = std::round(fps * 1.001);
    if ((whole >= 1.0 && std::fabs(whole - fps) <= fps * 1e-6) ||
        (ntsc >= 1.0 && std::fabs(ntsc * 1000.0 / 1001.0 - fps) <= fps * 1e-6)) {
      continue;  // the cases above
    }
    const AVRational want = av_d2q(fps, 1000000);
    EXPECT_EQ(Rational(fps), std::make_pair(want.num, want.den)) << std::hexfloat << fps;
  }
}

}  // namespace
