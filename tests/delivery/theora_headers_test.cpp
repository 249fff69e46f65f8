// The Theora headers handed to the host's Theora video format: the
// container's block of the three headers in a byte array from index 0.
#include <gtest/gtest.h>

#include "delivery/video/theora_headers.h"
#include "tests/container/scan_helpers.h"

namespace norvtest {
namespace {

using testsupport::OggFileBuilder;

// The array's bytes, after checking its shape: bytes, lower bound 0, one
// element more than the last index.
Bytes TakeArray(platform::SAFEARRAY* array, size_t expectedElements) {
  EXPECT_NE(array, nullptr);
  if (array == nullptr) return {};
  platform::VARTYPE vt = 0;
  EXPECT_EQ(platform::SafeArrayGetVartype(array, &vt), platform::S_OK);
  EXPECT_EQ(vt, platform::VT_UI1);
  int32_t lower = -1;
  int32_t upper = -1;
  EXPECT_EQ(platform::SafeArrayGetLBound(array, 1, &lower), platform::S_OK);
  EXPECT_EQ(platform::SafeArrayGetUBound(array, 1, &upper), platform::S_OK);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(static_cast<int64_t>(upper) + 1, static_cast<int64_t>(expectedElements));
  void* data = nullptr;
  EXPECT_EQ(platform::SafeArrayAccessData(array, &data), platform::S_OK);
  const auto* p = static_cast<const uint8_t*>(data);
  Bytes out(p, p + upper + 1);
  platform::SafeArrayUnaccessData(array);
  platform::SafeArrayDestroy(array);
  return out;
}

TEST(TheoraHeadersArray, HoldsTheContainersBlock) {
  const Bytes ident = testsupport::TheoraIdentPacket(testsupport::TheoraInfo{});
  const Bytes comment = testsupport::TheoraCommentPacket("a vendor of some length");
  const Bytes setup = testsupport::TheoraSetupPacket(300, 0xA5);
  OggFileBuilder b;
  b.Page(6, 0, {ident});
  b.Page(6, 0, {comment});
  b.Page(6, 0, {setup});
  b.Page(6, 1 << 6, {Bytes(30, 0x00)});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  ASSERT_TRUE(f.ogm.VideoIsTheora());

  const size_t sum = ident.size() + comment.size() + setup.size();
  // Without an array to fill, the size alone.
  EXPECT_EQ(component::TheoraHeadersArray(f.ogm, nullptr), static_cast<int32_t>(sum));
  platform::SAFEARRAY* array = nullptr;
  EXPECT_EQ(component::TheoraHeadersArray(f.ogm, &array), static_cast<int32_t>(sum));
  EXPECT_EQ(TakeArray(array, sum + 6), f.ogm.TheoraHeaderBlock());
}

TEST(TheoraHeadersArray, WithoutTheoraHoldsSixZeroBytes) {
  container::MediaCatalogue catalogue;
  container::COgm ogm(&catalogue);
  platform::SAFEARRAY* array = nullptr;
  EXPECT_EQ(component::TheoraHeadersArray(ogm, &array), 0);
  EXPECT_EQ(TakeArray(array, 6), Bytes(6, 0));
}

}  // namespace
}  // namespace norvtest
