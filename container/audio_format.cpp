// The audio format block handed to the host's audio decoder: a WAVEFORMATEX
// record and the extra bytes its format tag calls for; and the Theora setup
// block handed to the video decoder.
#include <cstring>

#include "container/byte_io.h"
#include "container/ogm.h"
#include "norvogmfile3/media_records.h"

namespace container {

namespace {

// Holds the values until Serialise writes them. The length of extra becomes the record's last
// fixed field, so a format adds its extra bytes and sets no size itself.
struct WaveFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  std::vector<uint8_t> extra;
};

// Byte by byte: GCC 12 with ThreadSanitizer takes inserting the range into
// an empty vector for an overflow (-Wstringop-overflow).
void PutText(std::vector<uint8_t>& out, const char* four) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(four[i]));
}

std::vector<uint8_t> Serialise(const WaveFormat& f) {
  std::vector<uint8_t> out;
  out.reserve(sizeof(platform::WAVEFORMATEX) + f.extra.size());
  ByteWriter w(out);
  w.Le16(f.formatTag);
  w.Le16(f.channels);
  w.Le32(f.samplesPerSec);
  w.Le32(f.avgBytesPerSec);
  w.Le16(f.blockAlign);
  w.Le16(f.bitsPerSample);
  w.Le16(static_cast<uint32_t>(f.extra.size()));
  w.Bytes(f.extra.data(), f.extra.size());
  return out;
}

// Keeps the low 16 bits; going through unsigned makes that a plain modulo, so 70000 gives 4464.
uint16_t Low16(int64_t v) { return static_cast<uint16_t>(static_cast<uint64_t>(v)); }
uint32_t Low32(int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v)); }

// The block size per channel grows with the sample rate, and the samples per block go with it.
// Stereo at 44100 Hz takes 1024 bytes a channel: b is 2048, the divisor (2048 - 14) * 4 + 4 =
// 8140, and the average 44381 bytes a second.
void MsAdpcm(WaveFormat& f, int64_t c, int64_t r) {
  ByteWriter extra(f.extra);
  int64_t perChannel = 1024;
  uint16_t samplesPerBlock = 2036;
  if (r < 12000) {
    perChannel = 256;
    samplesPerBlock = 500;
  } else if (r < 23000) {
    perChannel = 512;
    samplesPerBlock = 1012;
  }
  const int64_t b = static_cast<int32_t>(Low32(perChannel * c));
  f.blockAlign = Low16(b);
  f.bitsPerSample = 4;
  // A track without channels has no meaningful rate; 0 instead of a division by zero.
  const int64_t divisor = (b - 7 * c) * 4 + 2 * c;
  // In floating point: a header's channel count and rate can make the
  // product overflow 64 bits. What does not fit the field gives 0.
  const double avg = divisor == 0 ? 0.0
                                  : 2.0 * static_cast<double>(c) * static_cast<double>(r) *
                                        static_cast<double>(b) / static_cast<double>(divisor);
  // The range is tested before the cast because converting a double that does not fit uint32_t is
  // undefined behaviour.
  f.avgBytesPerSec = avg >= 0.0 && avg < 4294967296.0 ? static_cast<uint32_t>(avg) : 0;
  extra.Le16(samplesPerBlock);
  // The number of coefficient pairs that follow; it must match the table. With the samples per
  // block this makes 2 + 2 + 7 * 4 = 32 extra bytes, the room BuildAudioFormat reserves.
  extra.Le16(7);
  static const int16_t kCoefficients[7][2] = {{256, 0},   {512, -256}, {0, 0},      {192, 64},
                                              {240, 0},   {460, -208}, {392, -232}};
  for (const auto& pair : kCoefficients) {
    // A negative coefficient goes out in two's complement: -256 becomes 0xFF00, written as 00 FF.
    extra.Le16(static_cast<uint16_t>(pair[0]));
    extra.Le16(static_cast<uint16_t>(pair[1]));
  }
}

// The block is 256 bytes a channel, doubled from 22050 Hz and again from 44100 Hz. Stereo at 44100
// Hz goes 512, 1024, 2048; the samples per block are (2048 - 8) * 8 / 8 + 1 = 2041, and the
// average is 44251 bytes a second.
void ImaAdpcm(WaveFormat& f, int64_t c, int64_t r) {
  ByteWriter extra(f.extra);
  uint16_t b = Low16(256 * c);
  if (r >= 22050) b = Low16(b * 2);
  if (r >= 44100) b = Low16(b * 2);
  f.blockAlign = b;
  f.bitsPerSample = 4;
  // Without channels there are no samples per block and no rate.
  const int64_t s = c == 0 ? 0 : ((b - 4 * c) * 8) / (4 * c) + 1;
  const uint16_t samplesPerBlock = Low16(s);
  extra.Le16(samplesPerBlock);
  // Tested after the cut to 16 bits, because the cut value is the divisor below.
  if (samplesPerBlock == 0) {
    f.avgBytesPerSec = 0;
  } else {
    const double avg = static_cast<double>(b) * static_cast<double>(r) / samplesPerBlock;
    f.avgBytesPerSec = avg >= 0.0 && avg < 4294967296.0 ? static_cast<uint32_t>(avg) : 0;
  }
}

// Format tags that have no name in the platform's records.
constexpr uint32_t kTagDtsMs = 0x0008;         // DTS under Microsoft's tag
constexpr uint32_t kTagG723Adpcm = 0x0014;     // Antex G.723 ADPCM
constexpr uint32_t kTagG721Adpcm = 0x0040;     // Antex G.721 ADPCM
constexpr uint32_t kTagMsG723 = 0x0042;        // Microsoft G.723.1
constexpr uint32_t kTagG726Adpcm = 0x0064;     // APICOM G.726 ADPCM
constexpr uint32_t kTagG729a = 0x0083;         // AT&T G.729A
constexpr uint32_t kTagG729aOut = 0x0777;      // the tag a G.729A track is handed on with
constexpr uint32_t kTagAc3Spdif = 0x0092;      // Dolby AC-3 over S/PDIF
constexpr uint32_t kTagPcm5555 = 0x5555;       // plain samples under a private tag
constexpr uint32_t kTagVoxwareByteAligned = 0x0069;
constexpr uint32_t kTagVoxwareFirst = 0x0070;  // 0x0070 to 0x0079: the other Voxware codecs
constexpr uint32_t kTagVoxwareLast = 0x0079;
constexpr uint32_t kTagVoxware0081 = 0x0081;
// The six tags Vorbis in an OGM stream is written with (three modes, in
// 'Og' and 'og'); all are handed on as WAVE_FORMAT_VORBIS.
constexpr uint32_t kTagVorbisFirst = 0x674F;
constexpr uint32_t kTagVorbisLast = 0x6751;
constexpr uint32_t kTagVorbisLowerFirst = 0x676F;
constexpr uint32_t kTagVorbisLowerLast = 0x6771;

// What the catalogue says of the selected track, as the rows use it.
struct Track {
  uint16_t channels;
  uint32_t rate;
  uint16_t bits;
  int32_t bitRate;  // bits per second, as measured
  int64_t c() const { return channels; }
  int64_t r() const { return rate; }
  int64_t w() const { return bits; }
};

// One row of the mapping each: the fields and extra bytes of the block for
// a track with that tag. f arrives holding the track's tag, channels, rate
// and bits per sample.
void Pcm(WaveFormat& f, const Track& t) {
  f.blockAlign = Low16((t.c() * t.w()) / 8);
  f.avgBytesPerSec = Low32(f.blockAlign * t.r());
}

void MsAdpcmRow(WaveFormat& f, const Track& t) { MsAdpcm(f, t.c(), t.r()); }

void ALawMuLaw(WaveFormat& f, const Track& t) {
  f.avgBytesPerSec = Low32(t.c() * t.r());
  f.blockAlign = t.channels;
  f.bitsPerSample = 8;
}

void DtsMs(WaveFormat& f, const Track&) {
  f.avgBytesPerSec = 16000;
  f.blockAlign = 1;
  ByteWriter(f.extra).Le16(0);
}

void ImaAdpcmRow(WaveFormat& f, const Track& t) { ImaAdpcm(f, t.c(), t.r()); }

void G723G726Adpcm(WaveFormat& f, const Track& t) {
  f.channels = 1;
  f.blockAlign = Low16(t.w() * 4);
  f.avgBytesPerSec = Low32(f.blockAlign * t.r());
  ByteWriter extra(f.extra);
  extra.Le16(0);
  extra.Le16(t.bits);
}

void Gsm610(WaveFormat& f, const Track&) {
  f.channels = 1;
  f.avgBytesPerSec = 0;
  f.blockAlign = 65;
  f.bitsPerSample = 0;
  ByteWriter(f.extra).Le16(320);  // samples per block
}

void G721Adpcm(WaveFormat& f, const Track& t) {
  f.channels = 1;
  f.avgBytesPerSec = Low32(4 * t.r());
  f.blockAlign = 4;
  f.bitsPerSample = 4;
  ByteWriter(f.extra).Le16(4);
}

// Always 8000 samples a second, mono, 16 bits, whatever the track says.
void MsG723(WaveFormat& f, const Track&) {
  f.channels = 1;
  f.samplesPerSec = 8000;
  f.avgBytesPerSec = 16000;
  f.blockAlign = 2;
  f.bitsPerSample = 16;
}

void Mpeg(WaveFormat& f, const Track& t) {
  f.avgBytesPerSec = 0;
  f.blockAlign = 1;
  f.bitsPerSample = 0;
  ByteWriter extra(f.extra);
  extra.Le16(1);       // layer
  extra.Le32(16000);   // header bit rate
  extra.Le16(t.channels == 2 ? 1 : 8);  // mode
  extra.Le16(1);       // mode extension
  extra.Le16(1);       // emphasis
  extra.Le16(0);       // flags
  extra.Le32(0);       // presentation time
  extra.Le32(0);
}

void MpegLayer3(WaveFormat& f, const Track&) {
  f.avgBytesPerSec = 0;
  f.blockAlign = 1;
  ByteWriter extra(f.extra);
  extra.Le16(1);     // id
  extra.Le32(2);     // flags
  extra.Le16(0);     // block size
  extra.Le16(1);     // frames per block
  extra.Le16(1393);  // codec delay
}

void G729a(WaveFormat& f, const Track& t) {
  f.formatTag = kTagG729aOut;
  f.channels = 1;
  f.avgBytesPerSec = Low32(2 * t.r());
  f.blockAlign = 2;
  f.bitsPerSample = 16;
}

// AC-3, plain or over S/PDIF: no rate of its own, blocks of one byte.
void Ac3(WaveFormat& f, const Track&) {
  f.avgBytesPerSec = 0;
  f.blockAlign = 1;
}

void Pcm5555(WaveFormat& f, const Track& t) {
  f.blockAlign = Low16(t.c() * (t.w() / 8));
  f.avgBytesPerSec = Low32(f.blockAlign * t.r());
}

void Voxware(WaveFormat& f, const Track&) {
  f.avgBytesPerSec = 12016;
  f.blockAlign = 558;
  PutText(f.extra, "VOX.");
  ByteWriter extra(f.extra);
  extra.Le32(8);
  extra.Le32(0);
  PutText(f.extra, "VOXz");
}

void Vorbis(WaveFormat& f, const Track& t) {
  f.formatTag = platform::WAVE_FORMAT_VORBIS;
  f.avgBytesPerSec = Low32(t.c() * 5512500 * (t.w() / 8));
  f.blockAlign = 1;
  ByteWriter extra(f.extra);
  extra.Le32(0x20020201);
  extra.Le32(0x20020717);
}

// Opus, FLAC and Speex: a fresh Ogg stream with the codec's headers
// follows, so the record says no more than the decoded audio's shape and
// the measured rate.
void NativeOgg(WaveFormat& f, const Track& t) {
  f.avgBytesPerSec = t.bitRate > 0 ? static_cast<uint32_t>(t.bitRate / 8) : 0;
  f.blockAlign = 1;
  f.bitsPerSample = 16;
}

// The WAVE format mapping: the tags from first to last (inclusive) get the
// block their row fills in. Every other tag, 0 included, is refused.
struct FormatRow {
  uint32_t first;
  uint32_t last;
  void (*fill)(WaveFormat&, const Track&);
};

constexpr FormatRow kFormatRows[] = {
    {platform::WAVE_FORMAT_PCM, platform::WAVE_FORMAT_PCM, Pcm},
    {platform::WAVE_FORMAT_ADPCM, platform::WAVE_FORMAT_ADPCM, MsAdpcmRow},
    {platform::WAVE_FORMAT_ALAW, platform::WAVE_FORMAT_ALAW, ALawMuLaw},
    {platform::WAVE_FORMAT_MULAW, platform::WAVE_FORMAT_MULAW, ALawMuLaw},
    {kTagDtsMs, kTagDtsMs, DtsMs},
    {platform::WAVE_FORMAT_IMA_ADPCM, platform::WAVE_FORMAT_IMA_ADPCM, ImaAdpcmRow},
    {kTagG723Adpcm, kTagG723Adpcm, G723G726Adpcm},
    {kTagG726Adpcm, kTagG726Adpcm, G723G726Adpcm},
    {platform::WAVE_FORMAT_GSM610, platform::WAVE_FORMAT_GSM610, Gsm610},
    {kTagG721Adpcm, kTagG721Adpcm, G721Adpcm},
    {kTagMsG723, kTagMsG723, MsG723},
    {platform::WAVE_FORMAT_MPEG, platform::WAVE_FORMAT_MPEG, Mpeg},
    {platform::WAVE_FORMAT_MPEGLAYER3, platform::WAVE_FORMAT_MPEGLAYER3, MpegLayer3},
    {kTagG729a, kTagG729a, G729a},
    {kTagAc3Spdif, kTagAc3Spdif, Ac3},
    {platform::WAVE_FORMAT_AC3, platform::WAVE_FORMAT_AC3, Ac3},
    {kTagPcm5555, kTagPcm5555, Pcm5555},
    {kTagVoxwareByteAligned, kTagVoxwareByteAligned, Voxware},
    {kTagVoxwareFirst, kTagVoxwareLast, Voxware},
    {kTagVoxware0081, kTagVoxware0081, Voxware},
    {kTagVorbisFirst, kTagVorbisLast, Vorbis},
    {kTagVorbisLowerFirst, kTagVorbisLowerLast, Vorbis},
    {platform::WAVE_FORMAT_OGG_OPUS, platform::WAVE_FORMAT_OGG_OPUS, NativeOgg},
    {platform::WAVE_FORMAT_OGG_FLAC, platform::WAVE_FORMAT_OGG_FLAC, NativeOgg},
    {platform::WAVE_FORMAT_OGG_SPEEX, platform::WAVE_FORMAT_OGG_SPEEX, NativeOgg},
};

const FormatRow* FindFormatRow(uint32_t tag) {
  for (const FormatRow& row : kFormatRows) {
    if (tag >= row.first && tag <= row.last) return &row;
  }
  return nullptr;
}

}  // namespace

// An index out of range changes nothing. Otherwise the index is stored first, because
// BuildAudioFormat reads the track from selectedAudio.
bool COgm::SelectAudioTrack(int32_t index) {
  if (index < 0 || index >= AudioTrackCount()) return false;
  selectedAudio = index;
  return BuildAudioFormat();
}

bool COgm::BuildAudioFormat() {
  const uint32_t i = static_cast<uint32_t>(selectedAudio);
  const uint32_t tag = catalogue->AudioFormatTag(i);
  const FormatRow* row = FindFormatRow(tag);
  if (row == nullptr) return false;
  const Track track{static_cast<uint16_t>(catalogue->AudioChannels(i)), catalogue->AudioSampleRate(i),
                    static_cast<uint16_t>(catalogue->AudioBitsPerSample(i)), catalogue->AudioBitRate(i)};

  WaveFormat f;
  f.formatTag = static_cast<uint16_t>(tag);
  f.channels = track.channels;
  f.samplesPerSec = track.rate;
  f.bitsPerSample = track.bits;
  // Room for the longest extra block (MS ADPCM's coefficients), so that it
  // is written without growing.
  f.extra.reserve(32);
  row->fill(f, track);
  audioFormatBlock = Serialise(f);
  return true;
}

const std::vector<uint8_t>& COgm::TheoraLinkHeader(size_t link, int slot) const {
  static const std::vector<uint8_t> kNone;
  if (slot < 0 || slot > 2) return kNone;
  if (link == 0) return theoraHeaders[static_cast<size_t>(slot)];
  if (link > theoraLinkHeaders.size()) return kNone;
  return theoraLinkHeaders[link - 1][static_cast<size_t>(slot)];
}

uint64_t COgm::TheoraHeaderBytes(size_t link) const {
  uint64_t total = 0;
  for (int slot = 0; slot < 3; ++slot) total += TheoraLinkHeader(link, slot).size();
  return total;
}

std::vector<uint8_t> COgm::TheoraHeaderBlock(size_t link) const {
  std::vector<uint8_t> block;
  block.reserve(static_cast<size_t>(TheoraHeaderBytes(link)) + 6);
  for (int slot = 0; slot < 3; ++slot) {
    const std::vector<uint8_t>& h = TheoraLinkHeader(link, slot);
    const size_t size = h.size();
    block.push_back(static_cast<uint8_t>(size >> 8));
    block.push_back(static_cast<uint8_t>(size));
    block.insert(block.end(), h.begin(), h.end());
  }
  return block;
}

}  // namespace container
