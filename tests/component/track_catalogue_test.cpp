// The track catalogue (ITrackCatalogue) on small files: the comment headers
// of each kind of track, read from the open file and kept, a header that is
// not one, one that spans pages far into the file; what it answers with no
// file open; its argument errors.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "norvogmfile3/module.h"
#include "tests/component/component_helpers.h"

namespace componenttest {
namespace {

using component::ITrackCatalogue;
using component::kTrackKindAudio;
using component::kTrackKindText;
using component::kTrackKindVideo;
using hostdoubles::HostDoubles;
using platform::E_INVALIDARG;
using platform::E_POINTER;
using platform::S_OK;

// The odd entries are deliberate: a value holding a second equals sign, an entry with none, and an
// empty one. They must come back byte for byte, so a catalogue that split fields or dropped empty
// ones would fail. Other tests rely on the positions: field 0 is 16 bytes long, field 3 is empty
// and index 4 is one past the end.
const std::vector<std::string> kVideoFields = {"LANGUAGE=English", "TITLE=a=b", "NOEQUALS", ""};
// Longer than one page holds, so that it spans two.
const std::string kLongField = "TITLE=" + std::string(70000, 'x');

// XVID video with a comment header, a PCM track without one (its second
// packet is data), a PCM track whose comment header is cut short, and a
// text track whose comment header spans two pages placed after 150 KB of
// video.
Bytes CommentedFile() {
  using namespace testsupport;
  // The first argument of each page is the stream's serial number. The catalogue numbers tracks
  // from 0 within each kind, so serials 2 and 3 become audio tracks 0 and 1, while serials 1 and 4
  // are video track 0 and text track 0.
  OggFileBuilder b;
  b.Page(1, 0, {OgmHeaderPacket(OgmVideo("XVID", 400000, 32, 24))});
  b.Page(2, 0, {OgmHeaderPacket(OgmAudio("0001", 1000, 1, 2000))});
  b.Page(3, 0, {OgmHeaderPacket(OgmAudio("0001", 1000, 1, 2000))});
  b.Page(4, 0, {OgmHeaderPacket(OgmText())});
  b.Page(1, 0, {OgmCommentPacket("norv-test", kVideoFields)});
  Bytes cut = OgmCommentPacket("norv-test", {"LANGUAGE=German", "TITLE=Cut"});
  // The last field, "TITLE=Cut", is 9 bytes, so losing 5 bytes ends the packet inside the length
  // that field announces. The German field before it is still whole, yet the test expects no
  // fields at all: a damaged header counts as none.
  cut.resize(cut.size() - 5);
  b.Page(3, 0, {cut});
  // Ten video frames of 15000 bytes make the 150 KB. Each 80-byte audio packet holds 40 mono
  // 16-bit samples, hence positions that grow by 40, from 40 to 400, and end at 440 on the closing
  // pages.
  for (int f = 0; f < 10; ++f) {
    b.Page(1, f, {OgmDataPacket(Filler(15000, static_cast<uint8_t>(f)), f == 0)});
    b.Page(2, 40 * (f + 1), {OgmDataPacket(Filler(80, static_cast<uint8_t>(f)))});
    b.Page(3, 40 * (f + 1), {OgmDataPacket(Filler(80, static_cast<uint8_t>(f)))});
  }
  // An Ogg page carries at most 255 segments of 255 bytes, 65025 in all, which the long field's
  // 70006 bytes exceed. The first part is 200 full segments, 51000 bytes; a packet that goes on to
  // the next page has to leave its page on a full segment.
  b.SplitPacket(4, OgmCommentPacket("norv-test", {"LANGUAGE=French", kLongField}), 0, 255 * 200);
  b.Page(4, 100, {OgmDataPacket(Bytes{'h', 'i'}, false, 1, 500)}, EndOfStream());
  b.Page(1, 10, {OgmDataPacket(Filler(100, 10))}, EndOfStream());
  b.Page(2, 440, {OgmDataPacket(Filler(80, 10))}, EndOfStream());
  b.Page(3, 440, {OgmDataPacket(Filler(80, 10))}, EndOfStream());
  return b.File();
}

// Gives each test a registered server and one component, seen through two interfaces. The doubles
// are declared first, so they are built before both pointers and destroyed after them.
class TrackCatalogue : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DllRegisterServer(), S_OK);
    c = MakeComponent();
    ASSERT_TRUE(c);
    ASSERT_EQ(c->QueryInterface(component::IID_ITrackCatalogue, catalogue.PutVoid()), S_OK);
    ASSERT_TRUE(catalogue);
  }
  void TearDown() override {
    // Both references go before the server is unregistered, so no object of the component is still
    // held by the fixture at that point.
    catalogue.Reset();
    c.Reset();
    DllUnregisterServer();
  }
  // Reads a track's fields with two calls each: one for the size, one for the bytes. A track
  // without comments is expected to answer S_OK with a count of 0, which gives an empty list, not
  // an error.
  std::vector<std::string> Fields(int32_t kind, int32_t track) {
    std::vector<std::string> out;
    int32_t count = -1;
    EXPECT_EQ(catalogue->GetCommentCount(kind, track, &count), S_OK);
    for (int32_t i = 0; i < count; ++i) {
      int32_t size = -1;
      // A null buffer is accepted here because the capacity is 0; with a capacity of 4 the same
      // null is expected to give E_POINTER.
      EXPECT_EQ(catalogue->GetComment(kind, track, i, nullptr, 0, &size), S_OK);
      std::string field(static_cast<size_t>(size), '\0');
      EXPECT_EQ(catalogue->GetComment(kind, track, i, reinterpret_cast<uint8_t*>(field.data()), size, &size),
                S_OK);
      out.push_back(field);
    }
    return out;
  }
  HostDoubles doubles;
  ComPtr<IOGMFile3> c;
  ComPtr<ITrackCatalogue> catalogue;
};

TEST_F(TrackCatalogue, IsTheComponentObjectItself) {
  ComPtr<IUnknown> fromCatalogue;
  ComPtr<IUnknown> fromComponent;
  ASSERT_EQ(catalogue->QueryInterface(platform::IID_IUnknown, fromCatalogue.PutVoid()), S_OK);
  ASSERT_EQ(c->QueryInterface(platform::IID_IUnknown, fromComponent.PutVoid()), S_OK);
  // COM identity: asking any interface of one object for IUnknown must give the same pointer, so
  // equal pointers show that both interfaces belong to one object.
  EXPECT_EQ(fromCatalogue.Get(), fromComponent.Get());
  ComPtr<IOGMFile3> back;
  EXPECT_EQ(catalogue->QueryInterface(component::IID_IOGMFile3, back.PutVoid()), S_OK);
}

TEST_F(TrackCatalogue, GivesEachTracksCommentHeaderAsStored) {
  testsupport::TempFile f(CommentedFile());
  ASSERT_EQ(Open(c, f.Path()), S_OK);
  EXPECT_EQ(Fields(kTrackKindVideo, 0), kVideoFields);
  EXPECT_EQ(Fields(kTrackKindAudio, 0), std::vector<std::string>{}) << "second packet is data";
  EXPECT_EQ(Fields(kTrackKindAudio, 1), std::vector<std::string>{}) << "a header cut short";
  EXPECT_EQ(Fields(kTrackKindText, 0), (std::vector<std::string>{"LANGUAGE=French", kLongField}));
}

TEST_F(TrackCatalogue, KeepsTheCommentsItReadUntilTheFileIsClosed) {
  testsupport::TempFile f(CommentedFile());
  ASSERT_EQ(Open(c, f.Path()), S_OK);
  // Only the video track is asked for here. The text track is first asked for after the file has
  // been overwritten, so its header must have been read by now too.
  EXPECT_EQ(Fields(kTrackKindVideo, 0), kVideoFields);
  // The bytes of the file change under the open file; what was read stays.
  const Bytes none = VideoFile(5);
  {
    // The inner scope closes the stream, so the new bytes are written out before the next read.
    std::ofstream out(f.Path(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(none.data()), static_cast<std::streamsize>(none.size()));
  }
  EXPECT_EQ(Fields(kTrackKindText, 0), (std::vector<std::string>{"LANGUAGE=French", kLongField}));
  // Opening again, with no CloseFile call in between, must replace the kept comments: the new
  // file's video track has none.
  ASSERT_EQ(Open(c, f.Path()), S_OK);
  EXPECT_EQ(Fields(kTrackKindVideo, 0), std::vector<std::string>{});
}

TEST_F(TrackCatalogue, CopiesAtMostTheCapacityAndTellsTheWholeSize) {
  testsupport::TempFile f(CommentedFile());
  ASSERT_EQ(Open(c, f.Path()), S_OK);
  uint8_t buffer[8];
  // The filler shows how far the copy went: with a capacity of 4, bytes 4 to 7 must still be '#'.
  // A buffer that is too small is no error, and the size reported is the field's 16 bytes, not the
  // 4 copied.
  std::memset(buffer, '#', sizeof buffer);
  int32_t size = -1;
  ASSERT_EQ(catalogue->GetComment(kTrackKindVideo, 0, 0, buffer, 4, &size), S_OK);
  EXPECT_EQ(size, 16);  // LANGUAGE=English
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), "LANG####");
  ASSERT_EQ(catalogue->GetComment(kTrackKindVideo, 0, 3, buffer, 8, &size), S_OK);
  EXPECT_EQ(size, 0);  // the empty field
}

TEST_F(TrackCatalogue, RefusesWhatTheFileDoesNotHave) {
  testsupport::TempFile f(CommentedFile());
  ASSERT_EQ(Open(c, f.Path()), S_OK);
  uint8_t buffer[4];
  int32_t n = 0;
  uint64_t bytes = 0;
  double ms = 0.0;
  VARIANT_BOOL vorbis = 0;
  struct Call {
    const char* what;
    HRESULT got;
    HRESULT expected;
  };
  ITrackCatalogue* t = catalogue.Get();
  // Each call has a single bad argument, so its result can only come from the check on that one.
  // The calls run while the array is filled, and the loop below then reports every mismatch by
  // name.
  const Call calls[] = {
      {"audio track 2", t->GetAudioBytes(2, &bytes), E_INVALIDARG},
      {"audio track -1", t->GetAudioIsVorbis(-1, &vorbis), E_INVALIDARG},
      {"text track 1", t->GetTextDuration(1, &ms), E_INVALIDARG},
      {"video track 1", t->GetCommentCount(kTrackKindVideo, 1, &n), E_INVALIDARG},
      {"kind 3", t->GetCommentCount(3, 0, &n), E_INVALIDARG},
      {"field 4 of 4", t->GetComment(kTrackKindVideo, 0, 4, buffer, 4, &n), E_INVALIDARG},
      {"field -1", t->GetComment(kTrackKindVideo, 0, -1, buffer, 4, &n), E_INVALIDARG},
      {"field of a track without comments", t->GetComment(kTrackKindAudio, 0, 0, buffer, 4, &n), E_INVALIDARG},
      {"negative capacity", t->GetComment(kTrackKindVideo, 0, 0, buffer, -1, &n), E_INVALIDARG},
      {"null buffer with a capacity", t->GetComment(kTrackKindVideo, 0, 0, nullptr, 4, &n), E_POINTER},
      {"null size", t->GetComment(kTrackKindVideo, 0, 0, buffer, 4, nullptr), E_POINTER},
      {"null count", t->GetCommentCount(kTrackKindVideo, 0, nullptr), E_POINTER},
      {"null video bytes", t->GetVideoBytes(nullptr), E_POINTER},
      {"null bit count", t->GetVideoBitCount(nullptr), E_POINTER},
      {"null buffer size", t->GetVideoBufferSize(nullptr), E_POINTER},
      {"null audio bytes", t->GetAudioBytes(0, nullptr), E_POINTER},
      {"null vorbis", t->GetAudioIsVorbis(0, nullptr), E_POINTER},
      {"null text duration", t->GetTextDuration(0, nullptr), E_POINTER},
  };
  for (const Call& call : calls) EXPECT_EQ(call.got, call.expected) << call.what;
}

// Before the first open, after a close and after a failed open the file
// has no tracks: zeros for the video, every track refused.
TEST_F(TrackCatalogue, HasNoTracksWithoutAnOpenFile) {
  testsupport::TempFile good(CommentedFile());
  testsupport::TempFile bad(Bytes(100, 'x'));
  // The states run in this order on one component, each starting from what the last one left. The
  // last two open the good file first, so there are tracks that closing or the failed open must
  // drop.
  const std::vector<std::pair<const char*, std::function<void()>>> states = {
      {"before open", [] {}},
      {"after CloseFile",
       [&] {
         ASSERT_EQ(Open(c, good.Path()), S_OK);
         ASSERT_EQ(Fields(kTrackKindVideo, 0).size(), kVideoFields.size());
         ASSERT_EQ(c->CloseFile(), S_OK);
       }},
      {"after a failed open",
       [&] {
         ASSERT_EQ(Open(c, good.Path()), S_OK);
         ASSERT_NE(Open(c, bad.Path()), S_OK);
       }},
  };
  for (const auto& [name, reach] : states) {
    SCOPED_TRACE(name);
    // An ASSERT that fails inside a lambda leaves only that lambda, so the checks below still run,
    // under the state's name.
    reach();
    // The three video results start at 1, so a zero afterwards proves that the call wrote it.
    uint64_t bytes = 1;
    int32_t bits = 1;
    int64_t buffer = 1;
    int32_t n = 0;
    double ms = 0.0;
    EXPECT_EQ(catalogue->GetVideoBytes(&bytes), S_OK);
    EXPECT_EQ(catalogue->GetVideoBitCount(&bits), S_OK);
    EXPECT_EQ(catalogue->GetVideoBufferSize(&buffer), S_OK);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(buffer, 0);
    EXPECT_EQ(catalogue->GetAudioBytes(0, &bytes), E_INVALIDARG);
    EXPECT_EQ(catalogue->GetTextDuration(0, &ms), E_INVALIDARG);
    EXPECT_EQ(catalogue->GetCommentCount(kTrackKindVideo, 0, &n), E_INVALIDARG);
  }
}

}  // namespace
}  // namespace componenttest
