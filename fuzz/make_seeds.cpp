// Writes the synthetic part of the fuzz corpora.
//   fuzz_make_seeds component DIR
//       small Ogg files of every stream kind the reader knows, made with the
//       tests' OggFileBuilder
//   fuzz_make_seeds audio OUT TAG CHANNELS RATE BITS STREAM [wave]
//       one fuzz_audio_decoder input: the format block the component builds
//       for such a track, then the first bytes of STREAM (of its data chunk
//       when STREAM is a WAVE file)
//   fuzz_make_seeds text DIR
//       SetText commands as the component writes them, in UTF-16LE, and a
//       few near misses
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "container/media_catalogue.h"
#include "container/ogm.h"
#include "tests/support/ogg_file_builder.h"
#include "tests/support/stream_packets.h"

namespace {

using testsupport::Bytes;
using testsupport::OggFileBuilder;

// One test at the end covers the open as well: a stream that could not open its file stays failed
// and ignores the write. An existing file is replaced, but a missing directory is not created.
bool Write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// One video stream with one packet to a page. Frames 0 and 3 are flagged as keyframes, and only
// the page of frame 5 carries the end-of-stream mark.
Bytes VideoOnly() {
  OggFileBuilder b;
  b.Page(1, 0, {testsupport::OgmHeaderPacket(testsupport::OgmVideo("XVID", 400000, 16, 16))});
  b.Page(1, 0, {testsupport::OgmCommentPacket()});
  for (int f = 0; f < 6; ++f) {
    b.Page(1, f, {testsupport::OgmDataPacket(testsupport::Filler(80, static_cast<uint8_t>(f)), f % 3 == 0)},
           f == 5 ? testsupport::EndOfStream() : testsupport::PageOptions{});
  }
  return b.File();
}

// Three interleaved streams, numbered 1 to 3 for video, audio and text. The header pages of all
// three come before any comment page, since Ogg wants every stream's first page ahead of the rest.
// The tag only labels the audio, whose payload is filler, so rate and bytesPerSec matter just for
// positions and packet sizes; both must be positive.
Bytes VideoAudioText(const std::string& tag, int16_t channels, int32_t rate, int32_t bytesPerSec) {
  OggFileBuilder b;
  b.Page(1, 0, {testsupport::OgmHeaderPacket(testsupport::OgmVideo("DIV3", 400000, 32, 16))});
  b.Page(2, 0, {testsupport::OgmHeaderPacket(testsupport::OgmAudio(tag, rate, channels, bytesPerSec))});
  b.Page(3, 0, {testsupport::OgmHeaderPacket(testsupport::OgmText())});
  b.Page(1, 0, {testsupport::OgmCommentPacket()});
  b.Page(2, 0, {testsupport::OgmCommentPacket()});
  b.Page(3, 0, {testsupport::OgmCommentPacket()});
  // Audio is cut into 25 pieces a second, one beside each video frame. At 8000 Hz and 16000 bytes
  // per second, a page advances the position by 320 and holds 640 filler bytes. The rates passed
  // in all divide by 25, so no remainder builds up.
  const int64_t perFrame = rate / 25;
  for (int f = 0; f < 8; ++f) {
    b.Page(1, f, {testsupport::OgmDataPacket(testsupport::Filler(40, static_cast<uint8_t>(f)), f % 4 == 0)});
    // Audio pages are stamped with the position at their end, hence f + 1, while video pages carry
    // the frame's own number.
    b.Page(2, perFrame * (f + 1),
           {testsupport::OgmDataPacket(testsupport::Filler(static_cast<size_t>(bytesPerSec / 25), 7), true)});
    // Frames 0, 3 and 6 bring a line of text, at positions 120, 240 and 360.
    if (f % 3 == 0) {
      b.Page(3, f * 40 + 120,
             {testsupport::OgmDataPacket(Text("line " + std::to_string(f)), true, 2, 120)});
    }
  }
  // Each stream is closed by a page of its own, whose position continues the loop's: 8 after 7 for
  // video, 9 pieces after 8 for audio, and 400 after 360 for text.
  b.Page(1, 8, {testsupport::OgmDataPacket(testsupport::Filler(40), false)}, testsupport::EndOfStream());
  b.Page(2, perFrame * 9, {testsupport::OgmDataPacket(testsupport::Filler(16), true)},
         testsupport::EndOfStream());
  b.Page(3, 400, {testsupport::OgmDataPacket(Text(" "), true, 1, 1)}, testsupport::EndOfStream());
  return b.File();
}

// Uncompressed 24-bit pictures, rows bottom-up (height > 0) or top-down.
Bytes RawPictures(int32_t height) {
  // The signed height goes into the header as it is, because its sign is all that tells the two
  // row orders apart; the pictures' bytes are the same for 6 and -6.
  testsupport::OgmStreamHeader h = testsupport::OgmVideo("", 400000, 8, height);
  h.bitsPerSample = 24;
  // The payload size needs the row count without its sign, as a negative height cast to size_t
  // would ask for an enormous buffer. Six rows of 8 pixels at 3 bytes give 144 bytes, and a
  // 24-byte row needs no padding to a multiple of four.
  const size_t rows = static_cast<size_t>(height < 0 ? -height : height);
  OggFileBuilder b;
  b.Page(1, 0, {testsupport::OgmHeaderPacket(h)});
  for (int f = 0; f < 4; ++f) {
    b.Page(1, f, {testsupport::OgmDataPacket(testsupport::Filler(8 * 3 * rows, static_cast<uint8_t>(f * 9)), true)},
           f == 3 ? testsupport::EndOfStream() : testsupport::PageOptions{});
  }
  return b.File();
}

// The identification header has the first page to itself, as Ogg Vorbis requires, and the other
// two headers share the next. Each later page holds two packets under one position, 1024 up to
// 4096, so a reader has to work out where the first of them ends.
Bytes NativeVorbis(int channels, long rate) {
  const testsupport::VorbisHeaders h = testsupport::MakeVorbisHeaders(channels, rate);
  OggFileBuilder b;
  b.Page(5, 0, {h.identification});
  b.Page(5, 0, {h.comment, h.setup});
  for (int p = 1; p <= 4; ++p) {
    b.Page(5, p * 1024, {testsupport::Filler(60, static_cast<uint8_t>(p)), testsupport::Filler(33)},
           p == 4 ? testsupport::EndOfStream() : testsupport::PageOptions{});
  }
  return b.File();
}

// Streams 9, 7 and 5 are Skeleton, Theora and Vorbis. Their first pages stand together at the
// front, and the remaining headers follow before any data. The bone packet is given 7, the Theora
// stream's number, so the two must be changed together.
Bytes TheoraAndVorbis() {
  testsupport::TheoraInfo info;
  info.picW = 64;
  info.picH = 48;
  const testsupport::VorbisHeaders h = testsupport::MakeVorbisHeaders(1, 22050);
  OggFileBuilder b;
  b.Page(9, 0, {testsupport::SkeletonHeadPacket()});
  b.Page(7, 0, {testsupport::TheoraIdentPacket(info)});
  b.Page(5, 0, {h.identification});
  b.Page(9, 0, {testsupport::SkeletonBonePacket(7)});
  b.Page(7, 0, {testsupport::TheoraCommentPacket(), testsupport::TheoraSetupPacket(80)});
  b.Page(5, 0, {h.comment, h.setup});
  for (int f = 0; f < 6; ++f) {
    Bytes frame = testsupport::Filler(30, static_cast<uint8_t>(f));
    // The first byte is set outright so that the filler does not decide the frame type. Its top
    // bit stays clear in both values, since Theora marks header packets with that bit.
    frame[0] = f == 0 ? 0x00 : 0x40;  // a keyframe, then inter frames
    b.Page(7, f, {frame}, f == 5 ? testsupport::EndOfStream() : testsupport::PageOptions{});
    b.Page(5, (f + 1) * 512, {testsupport::Filler(20)}, f == 5 ? testsupport::EndOfStream() : testsupport::PageOptions{});
  }
  return b.File();
}

// Makes the reader find its pages again: stray bytes lie before the first page, between pages and
// after the last, and two video packets are split.
Bytes SplitAndGarbage() {
  OggFileBuilder b;
  b.Garbage(37);
  b.Page(1, 0, {testsupport::OgmHeaderPacket(testsupport::OgmVideo("MJPG", 333667, 8, 8))});
  b.Page(2, 0, {testsupport::OgmHeaderPacket(testsupport::OgmAudio("0055", 22050, 1, 4000))});
  // The cut points, 255 here and 510 below, are multiples of 255 because an Ogg page can leave a
  // packet unfinished only after a full 255-byte segment.
  b.SplitPacket(1, testsupport::OgmDataPacket(testsupport::Filler(600), true), 0, 255);
  // These bytes begin with Ogg's capture pattern, but a space follows where a page has its version
  // byte of 0, so a search for the pattern alone stops at a false page.
  b.Garbage(Text("OggS garbage"));
  b.Page(2, 1152, {testsupport::OgmDataPacket(testsupport::Filler(300), true)});
  b.SplitPacket(1, testsupport::OgmDataPacket(testsupport::Filler(520), false), 1, 510);
  b.Page(2, 2304, {testsupport::OgmDataPacket(testsupport::Filler(300), true)}, testsupport::EndOfStream());
  b.Page(1, 2, {testsupport::OgmDataPacket(testsupport::Filler(10), false)}, testsupport::EndOfStream());
  b.Garbage(5);
  return b.File();
}

// Two text streams with no video or audio to give the file a length, their pages interleaved in
// order of position.
Bytes TextOnly() {
  OggFileBuilder b;
  b.Page(3, 0, {testsupport::OgmHeaderPacket(testsupport::OgmText())});
  b.Page(4, 0, {testsupport::OgmHeaderPacket(testsupport::OgmText())});
  b.Page(3, 1000, {testsupport::OgmDataPacket(Text("first"), true, 2, 1000)});
  b.Page(4, 1500, {testsupport::OgmDataPacket(Text("<b>other</b>"), true, 4, 1500)});
  b.Page(3, 3000, {testsupport::OgmDataPacket(Text("second"), true, 2, 500)}, testsupport::EndOfStream());
  b.Page(4, 3000, {testsupport::OgmDataPacket(Text(""), true, 1, 0)}, testsupport::EndOfStream());
  return b.File();
}

int Component(const std::string& dir) {
  const struct {
    const char* name;
    Bytes bytes;
  } seeds[] = {
      {"synthetic_video.ogm", VideoOnly()},
      {"synthetic_raw_bottom_up.ogm", RawPictures(6)},
      {"synthetic_raw_top_down.ogm", RawPictures(-6)},
      {"synthetic_pcm_text.ogm", VideoAudioText("0001", 1, 8000, 16000)},
      {"synthetic_mp3_text.ogm", VideoAudioText("0055", 2, 44100, 16000)},
      {"synthetic_ac3_text.ogm", VideoAudioText("2000", 2, 48000, 24000)},
      {"synthetic_adpcm_text.ogm", VideoAudioText("0002", 1, 22050, 11100)},
      {"synthetic_vorbis.ogg", NativeVorbis(2, 44100)},
      {"synthetic_theora_vorbis.ogv", TheoraAndVorbis()},
      {"synthetic_split_garbage.ogm", SplitAndGarbage()},
      {"synthetic_text_only.ogm", TextOnly()},
  };
  // Stops at the first file that cannot be written; those before it stay on disk.
  for (const auto& s : seeds) {
    if (!Write(dir + "/" + s.name, s.bytes)) {
      std::fprintf(stderr, "fuzz_make_seeds: cannot write %s/%s\n", dir.c_str(), s.name);
      return 1;
    }
  }
  return 0;
}

// A file that cannot be opened reads as empty, with no error reported.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Le32(const uint8_t* p) {
  // The top byte is widened before its shift, because 0x80 or more shifted by 24 would not fit a
  // signed int.
  return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
}

Bytes WaveData(const Bytes& file) {
  // Chunks start after the 12 bytes of the RIFF header, which are not checked.
  size_t at = 12;
  // The condition keeps the eight bytes of chunk name and size inside the file, and so body is
  // never past its end.
  while (at + 8 <= file.size()) {
    const uint32_t size = Le32(&file[at + 4]);
    const size_t body = at + 8;
    // A data chunk may claim more than the file holds. With body at 44 and a size of 5000 in a
    // 1000-byte file, end is 1000 and 956 bytes are returned.
    const size_t end = std::min(file.size(), body + static_cast<size_t>(size));
    if (std::memcmp(&file[at], "data", 4) == 0) return Bytes(file.begin() + static_cast<std::ptrdiff_t>(body),
                                                              file.begin() + static_cast<std::ptrdiff_t>(end));
    // RIFF pads odd chunks to an even length: a chunk at 12 with size 17 is followed by one at 38,
    // not 37.
    at = body + size + (size & 1);
  }
  return {};
}

// Lets the container build the format block from a catalogue filled by hand, with no Ogg file
// opened. The track must be added and described before it is selected. TAG is read as hexadecimal,
// the other numbers as decimal.
int Audio(int argc, char** argv) {
  if (argc < 8) return 2;
  container::MediaCatalogue catalogue;
  const uint32_t index = catalogue.AddAudioTrack();
  container::AudioTrackInfo info;
  info.formatTag = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 16));
  info.channels = static_cast<int16_t>(std::atoi(argv[4]));
  info.sampleRate = static_cast<uint32_t>(std::atoi(argv[5]));
  info.bitsPerSample = std::atoi(argv[6]);
  info.isVorbis = info.formatTag == 0x674F;
  catalogue.SetAudioTrack(index, info);
  container::COgm ogm(&catalogue);
  if (!ogm.SelectAudioTrack(0)) return 1;
  Bytes block = ogm.AudioFormatBlock();
  if (block.size() >= 18 && block[0] == 1 && block[1] == 0) {
    // Plain PCM: the WAVE file's own framing, no extra bytes.
    block.resize(18);
    // fuzz_audio_decoder takes the block's length as 18 plus the number in these two bytes, so
    // they have to agree with the cut above; otherwise it would count the first stream bytes as
    // part of the block.
    block[16] = block[17] = 0;
  }
  Bytes stream = ReadAll(argv[7]);
  if (argc > 8 && std::string(argv[8]) == "wave") stream = WaveData(stream);
  // The decoder target splits the stream into halves, so 12000 bytes become two runs of 6000, each
  // fed as three pieces of 1985 bytes and one of 45.
  if (stream.size() > 12000) stream.resize(12000);
  Bytes seed = {31, 0, 0};  // 1985-byte pieces, the track's own output, no restart
  seed.insert(seed.end(), block.begin(), block.end());
  seed.insert(seed.end(), stream.begin(), stream.end());
  return Write(argv[2], seed) ? 0 : 1;
}

// Each command becomes a file numbered by its place in the array, so inserting one in the middle
// renames those after it. The numbers include both limits of int32_t and one value just past the
// upper limit.
int TextCommands(const std::string& dir) {
  const std::u16string commands[] = {
      u"<SetText><TextSettings><Text>Hello</Text><Time>0</Time><Delay>1500</Delay></TextSettings></SetText>",
      u"<SetText><TextSettings><Text>two\nlines</Text><Time>41</Time><Delay>-7</Delay></TextSettings></SetText>",
      u"<SetText><TextSettings><Text>a </Text><Time>1</Time> b</Text><Time>2147483647</Time>"
      u"<Delay>-2147483648</Delay></TextSettings></SetText>",
      u"<SetText><TextSettings><Text></Text><Time>5</Time><Delay>0</Delay></TextSettings></SetText>",
      u"<SetText><TextSettings><Text>\u00e9t\u00e9 \u6f22\u5b57</Text><Time>12</Time><Delay>99</Delay>"
      u"</TextSettings></SetText>",
      u"<SetText><TextSettings><Text>x</Text><Time>2147483648</Time><Delay>1</Delay></TextSettings></SetText>",
      u"<SetText><TextSettings><Text>x</Text><Time></Time><Delay>1</Delay></TextSettings></SetText>",
      u"<SetText><TextSettings><Text>x</Text></TextSettings></SetText>",
  };
  int i = 0;
  for (const std::u16string& c : commands) {
    Bytes bytes;
    for (char16_t ch : c) {
      // The low byte goes first, as fuzz_text_command reads it: U+6F22 is stored as 22 6F. No byte
      // order mark is written, since the target would take it for the command's first character.
      bytes.push_back(static_cast<uint8_t>(ch & 0xFF));
      bytes.push_back(static_cast<uint8_t>(ch >> 8));
    }
    if (!Write(dir + "/settext_" + std::to_string(i++) + ".txt16", bytes)) return 1;
  }
  return 0;
}

}  // namespace

// Exits with 0 when everything was written, 1 when a seed could not be made or written, and 2
// after the usage text for an unknown mode or too few arguments.
int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "component") return Component(argv[2]);
  if (argc >= 8 && std::string(argv[1]) == "audio") return Audio(argc, argv);
  if (argc >= 3 && std::string(argv[1]) == "text") return TextCommands(argv[2]);
  std::fprintf(stderr,
               "usage: %s component DIR\n"
               "       %s audio OUT TAG CHANNELS RATE BITS STREAM [wave]\n"
               "       %s text DIR\n",
               argv[0], argv[0], argv[0]);
  return 2;
}
