// Stream header recognition: the first packet of every stream decides what
// it carries and what the catalogue learns of it.
#include <vorbis/codec.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "container/byte_io.h"
#include "container/codec_id.h"
#include "container/ogm.h"
#include "container/ogm_packet.h"
#include "norvogmfile3/media_records.h"
#include "container/time_math.h"

namespace container {

namespace {

// A Theora identification header holds its fields in this many bytes.
constexpr long kTheoraIdentMinSize = 42;

// The video and audio fields are two views of the same packet bytes: width and channels both start
// at byte 45, height and avgBytesPerSec at byte 49. ParseOgmHeader fills both views, and only the
// one that matches the stream's type has a meaning. subtype is a pointer, not a copy.
struct OgmHeader {
  const uint8_t* subtype;  // 4 bytes
  uint32_t subtypeWord;    // the same, as a little-endian FourCC
  int64_t timeUnit;
  int64_t samplesPerUnit;
  int32_t bufferSize;
  int16_t bitsPerSample;
  int32_t width;  // video
  int32_t height;
  int16_t channels;  // audio
  int32_t avgBytesPerSec;
};

// Called on packets recognised as OGM stream headers, which hold at least
// kOgmHeaderPacketSize bytes.
OgmHeader ParseOgmHeader(const ogg_packet& packet) {
  // A negative packet length becomes an empty range instead of wrapping to a huge size_t.
  ByteReader r(packet.packet, packet.bytes > 0 ? static_cast<size_t>(packet.bytes) : 0);
  OgmHeader h;
  // Static, because the returned header may keep pointing at it after this function has ended.
  static const uint8_t kNoSubtype[4] = {0, 0, 0, 0};
  h.subtype = r.Holds(9, 4) ? r.Bytes(9, 4) : kNoSubtype;
  h.subtypeWord = r.Le32(9);
  h.timeUnit = static_cast<int64_t>(r.Le64(17));
  h.samplesPerUnit = static_cast<int64_t>(r.Le64(25));
  h.bufferSize = static_cast<int32_t>(r.Le32(37));
  h.bitsPerSample = static_cast<int16_t>(r.Le16(41));
  h.width = static_cast<int32_t>(r.Le32(45));
  h.height = static_cast<int32_t>(r.Le32(49));
  h.channels = static_cast<int16_t>(r.Le16(45));
  h.avgBytesPerSec = static_cast<int32_t>(r.Le32(49));
  return h;
}

// The audio subtype holds the format tag as hexadecimal text.
uint32_t FormatTagFromSubtype(const uint8_t* subtype) {
  // Four characters of hexadecimal text and the terminator sscanf needs, since the subtype in the
  // packet has none. "0055" gives 0x55 and "0001" gives 1, the tag AddOgmAudio treats as PCM.
  char text[5];
  std::memcpy(text, subtype, 4);
  text[4] = '\0';
  unsigned int tag = 0;
  if (std::sscanf(text, "%x", &tag) != 1) return 0;
  return tag;
}

// The header says that samplesPerUnit samples last timeUnit, so the rate is their ratio scaled to
// one second. With 44100 samples and a timeUnit of exactly kUnitsPerSecond the sum is 44100.5,
// which the cast cuts to 44100. A zero timeUnit gives 0, as no rate can be derived from it.
uint32_t SampleRateFrom(int64_t timeUnit, int64_t samplesPerUnit) {
  if (timeUnit == 0) return 0;
  const double rate =
      static_cast<double>(samplesPerUnit) * static_cast<double>(kUnitsPerSecond) / static_cast<double>(timeUnit) + 0.5;
  // A rate that does not fit the field (negative, or beyond 32 bits) is none.
  if (!(rate >= 0.0 && rate < 4294967296.0)) return 0;
  return static_cast<uint32_t>(rate);
}

// Euclid's algorithm: Gcd(640, 480) passes through the pairs (480, 640), (160, 480) and (0, 160)
// and returns 160. If one argument is zero the other is returned, and only two zeros give zero, so
// callers test the result before dividing.
int64_t Gcd(int64_t a, int64_t b) {
  while (a != 0) {
    const int64_t t = b % a;
    b = a;
    a = t;
  }
  return b;
}

}  // namespace

bool COgm::ProcessFirstPage(ogg_page* page) {
  StreamState& state = probeState;
  if (state && ogg_stream_reset_serialno(state.get(), ogg_page_serialno(page)) != 0) state.reset();
  if (!state) state = NewStreamState(ogg_page_serialno(page));
  if (!state) throw std::bad_alloc();
  // A first page the stream layer refuses starts no stream.
  if (ogg_stream_pagein(state.get(), page) != 0) return true;
  ogg_packet packet;
  if (ogg_stream_packetout(state.get(), &packet) != 1) return true;

  // A later link's stream goes on in the track of its kind and format.
  const bool later = CurrentLink() > 0;
  switch (RecogniseCodec(packet)) {
    case Codec::Vorbis:
      if (later && ContinueVorbis(page, state, packet)) return true;
      return AddVorbisAudio(page, state, packet);
    case Codec::Opus:
    case Codec::Flac:
    case Codec::Speex: {
      NativeAudioHeader native;
      if (ParseNativeAudioHeader(packet.packet, static_cast<size_t>(packet.bytes), &native)) {
        if (later && ContinueNative(page, state, packet, native)) return true;
        AddNativeAudio(page, std::move(state), packet, native);
      }
      break;
    }
    case Codec::OgmAudio:
      if (later && ContinueOgm(page, state, packet)) return true;
      AddOgmAudio(page, std::move(state), packet);
      break;
    case Codec::OgmVideo:
      if (later && ContinueOgm(page, state, packet)) return true;
      if (videoSerial == -1) AddOgmVideo(page, std::move(state), packet);
      break;
    case Codec::OgmText:
      if (later && ContinueOgm(page, state, packet)) return true;
      AddOgmText(page, std::move(state), packet);
      break;
    case Codec::Theora:
      // An identification header too short to hold its fields is not used.
      if (packet.bytes < kTheoraIdentMinSize) break;
      if (later && ContinueTheora(page, state, packet)) return true;
      // A later link's video of another format is not used: it is listed
      // with the streams left out.
      if (videoSerial == -1) AddTheoraVideo(page, std::move(state), packet);
      break;
    default:
      break;
  }
  return true;
}

bool COgm::AddVorbisAudio(ogg_page* page, StreamState& state, const ogg_packet& packet) {
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_info_init(&vi);
  vorbis_comment_init(&vc);
  ogg_packet copy = packet;
  if (vorbis_synthesis_headerin(&vi, &vc, &copy) < 0) {
    // Not a Vorbis header after all: the stream is not used.
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return true;
  }
  const uint32_t i = AddAudioStream();
  const int32_t serial = NewTrackKey(page);
  audioStreams[i] = std::move(state);
  audioSerials[i] = serial;

  AudioTrackInfo info;
  info.formatTag = platform::WAVE_FORMAT_VORBIS;
  info.channels = static_cast<int16_t>(vi.channels);
  info.bitRate = static_cast<int32_t>(TruncateToInt64(static_cast<double>(vi.bitrate_nominal) / 1000.0 + 0.5));
  info.sampleRate = static_cast<uint32_t>(vi.rate);
  info.bitsPerSample = 16;
  info.isVorbis = true;
  catalogue->SetAudioTrack(i, info);

  catalogue->AddAudioBytes(static_cast<uint32_t>(packet.bytes), i);
  AddClock(serial, ClockKind::Vorbis, static_cast<double>(info.sampleRate))->AddVorbisHeader(packet);
  RecordFirstPage(serial, packet, false);

  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return true;
}

void COgm::AddOgmAudio(ogg_page* page, StreamState state, const ogg_packet& packet) {
  const OgmHeader h = ParseOgmHeader(packet);
  const uint32_t i = AddAudioStream();
  const int32_t serial = NewTrackKey(page);
  audioStreams[i] = std::move(state);
  audioSerials[i] = serial;
  ogmAudioHeaders[serial].assign(packet.packet, packet.packet + packet.bytes);

  AudioTrackInfo info;
  info.formatTag = FormatTagFromSubtype(h.subtype);
  info.channels = h.channels;
  info.sampleRate = SampleRateFrom(h.timeUnit, h.samplesPerUnit);
  info.bitRate = static_cast<int32_t>(static_cast<double>(h.avgBytesPerSec) * 8.0 / 1000.0 + 0.5);
  info.bitsPerSample = h.bitsPerSample;
  info.isVorbis = false;
  catalogue->SetAudioTrack(i, info);

  catalogue->AddAudioBytes(static_cast<uint32_t>(packet.bytes), i);
  const bool pcm = info.formatTag == 1;
  StreamClock* clock =
      AddClock(serial, pcm ? ClockKind::OgmPcm : ClockKind::OgmAudio, static_cast<double>(info.sampleRate));
  clock->SetAudioFormat(info.formatTag);
  if (pcm && h.bitsPerSample > 0 && h.channels > 0) {
    clock->SetPcmBlockAlign(static_cast<uint32_t>(h.channels) * static_cast<uint32_t>((h.bitsPerSample + 7) / 8));
  }
  RecordFirstPage(serial, packet, false);
}

void COgm::AddOgmVideo(ogg_page* page, StreamState state, const ogg_packet& packet) {
  const OgmHeader h = ParseOgmHeader(packet);
  videoStream = std::move(state);
  videoSerial = NewTrackKey(page);
  ogmVideoHeader.assign(packet.packet, packet.packet + packet.bytes);
  catalogue->SetBufferSize(h.bufferSize);
  catalogue->SetFourCC(h.subtypeWord);
  catalogue->SetWidth(h.width);
  catalogue->SetHeight(h.height);
  catalogue->SetVideoBitCount(h.bitsPerSample);
  catalogue->AddVideoBytes(static_cast<uint32_t>(packet.bytes));
  if (h.timeUnit != 0) {
    catalogue->SetFrameRate(static_cast<float>(static_cast<double>(h.samplesPerUnit) *
                                               static_cast<double>(kUnitsPerSecond) / static_cast<double>(h.timeUnit)));
  }
  const double rate = h.timeUnit > 0 && h.samplesPerUnit > 0
                         ? static_cast<double>(h.samplesPerUnit) * static_cast<double>(kUnitsPerSecond) / static_cast<double>(h.timeUnit)
                         : 0.0;
  StreamClock* clock = AddClock(videoSerial, ClockKind::OgmVideo, rate);
  RecordFirstPage(videoSerial, packet, false);

  std::vector<PacketEntry>& packets = PacketsOf(videoSerial);
  ogg_packet more;
  while (ogg_stream_packetout(videoStream.get(), &more) == 1) {
    const uint8_t first = OgmFirstByte(more);
    const bool data = IsOgmData(first);
    packets.push_back(PacketEntry{more.packetno, static_cast<int32_t>(more.bytes), OgmPacketType(first),
                                  data && IsOgmKeyframe(first)});
    clock->AddPacket(more, data);
    catalogue->AddVideoBytes(static_cast<uint32_t>(more.bytes));
  }
  frameDuration = h.timeUnit;
}

void COgm::AddOgmText(ogg_page* page, StreamState state, const ogg_packet& packet) {
  const uint32_t i = AddTextStream();
  const int32_t serial = NewTrackKey(page);
  textStreams[i] = std::move(state);
  textSerials[i] = serial;
  catalogue->SetTextTrack(i, TextTrackInfo{});
  OnTextPage(i, page);
  RecordFirstPage(serial, packet, false);
}

void COgm::AddTheoraVideo(ogg_page* page, StreamState state, const ogg_packet& packet) {
  // Recognised with at least kTheoraIdentMinSize bytes.
  ByteReader r(packet.packet, static_cast<size_t>(packet.bytes));
  videoStream = std::move(state);
  videoSerial = NewTrackKey(page);
  catalogue->SetFourCC(0x4F454854);  // "THEO"

  const uint32_t picW = r.Be24(14) & 0xFFFFF;
  const uint32_t picH = r.Be24(17) & 0xFFFFF;
  uint32_t frn = r.Be32(22);
  uint32_t frd = r.Be32(26);
  const uint32_t parn = r.Be24(30);
  const uint32_t pard = r.Be24(33);
  catalogue->SetWidth(static_cast<int32_t>(picW));
  catalogue->SetHeight(static_cast<int32_t>(picH));

  // Without a frame rate the frames have no times (the fallback below only
  // sizes a frame for the decoder).
  const double rate = frn != 0 && frd != 0 ? static_cast<double>(frn) / static_cast<double>(frd) : 0.0;
  if (frn != 0 && frd != 0) {
    catalogue->SetFrameRate(static_cast<float>(static_cast<double>(frn) / static_cast<double>(frd)));
  } else {
    frn = 15;
    frd = 1;
  }

  // Display aspect, in 64 bits so that large pixel aspects cannot overflow;
  // a ratio that still does not fit 32 bits falls back to the picture's own.
  int64_t x = picW;
  int64_t y = picH;
  if (parn > 0 && pard > 0) {
    x = static_cast<int64_t>(picW) * parn;
    y = static_cast<int64_t>(picH) * pard;
  }
  int64_t g = Gcd(x, y);
  if (g != 0) {
    x /= g;
    y /= g;
  }
  if (x > INT32_MAX || y > INT32_MAX) {
    x = picW;
    y = picH;
    g = Gcd(x, y);
    if (g != 0) {
      x /= g;
      y /= g;
    }
  }
  catalogue->SetAspectX(static_cast<int32_t>(x));
  catalogue->SetAspectY(static_cast<int32_t>(y));

  catalogue->AddVideoBytes(static_cast<uint32_t>(packet.bytes));
  frameDuration =
      TruncateToInt64(static_cast<double>(frd) / static_cast<double>(frn) * 1000.0 * static_cast<double>(kUnitsPerMs));
  granuleShift = (r.Be16(40) >> 5) & 31;
  StreamClock* clock = AddClock(videoSerial, ClockKind::TheoraVideo, rate);
  // From bitstream version 3.2.1 on, a granule position counts the frames
  // up to and including its frame.
  const uint32_t version = r.Be24(7);
  clock->SetTheoraGranules(granuleShift, version >= 0x030201);
  StoreTheoraHeader(0, packet);
  videoIsTheora = true;
  RecordFirstPage(videoSerial, packet, false);
}

}  // namespace container
