// The audio format block handed to the host's audio decoder: a WAVEFORMATEX
// record and the extra bytes its format tag calls for; and the Theora setup
// block handed to the video decoder.
#include <cstring>

#include "container/byte_io.h"
#include "container/ogm.h"
#include "platform/media_records.h"

namespace container {

namespace {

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
  out.reserve(18 + f.extra.size());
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

uint16_t Low16(int64_t v) { return static_cast<uint16_t>(static_cast<uint64_t>(v)); }
uint32_t Low32(int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v)); }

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
  f.avgBytesPerSec = avg >= 0.0 && avg < 4294967296.0 ? static_cast<uint32_t>(avg) : 0;
  extra.Le16(samplesPerBlock);
  extra.Le16(7);
  static const int16_t kCoefficients[7][2] = {{256, 0},   {512, -256}, {0, 0},      {192, 64},
                                              {240, 0},   {460, -208}, {392, -232}};
  for (const auto& pair : kCoefficients) {
    extra.Le16(static_cast<uint16_t>(pair[0]));
    extra.Le16(static_cast<uint16_t>(pair[1]));
  }
}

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
  if (samplesPerBlock == 0) {
    f.avgBytesPerSec = 0;
  } else {
    const double avg = static_cast<double>(b) * static_cast<double>(r) / samplesPerBlock;
    f.avgBytesPerSec = avg >= 0.0 && avg < 4294967296.0 ? static_cast<uint32_t>(avg) : 0;
  }
}

bool IsVoxware(uint32_t tag) {
  return tag == 0x0069 || (tag >= 0x0070 && tag <= 0x0079) || tag == 0x0081;
}

bool IsVorbisTag(uint32_t tag) {
  return (tag >= 0x674F && tag <= 0x6751) || (tag >= 0x676F && tag <= 0x6771);
}

}  // namespace

bool COgm::SelectAudioTrack(int32_t index) {
  if (index < 0 || index >= AudioTrackCount()) return false;
  selectedAudio = index;
  return BuildAudioFormat();
}

bool COgm::BuildAudioFormat() {
  const uint32_t i = static_cast<uint32_t>(selectedAudio);
  const uint32_t tag = catalogue->AudioFormatTag(i);
  const uint16_t c16 = static_cast<uint16_t>(catalogue->AudioChannels(i));
  const uint32_t r32 = catalogue->AudioSampleRate(i);
  const uint16_t w16 = static_cast<uint16_t>(catalogue->AudioBitsPerSample(i));
  const int64_t c = c16;
  const int64_t r = r32;
  const int64_t w = w16;

  WaveFormat f;
  f.formatTag = static_cast<uint16_t>(tag);
  f.channels = c16;
  f.samplesPerSec = r32;
  f.bitsPerSample = w16;
  // Room for the longest extra block below (MS ADPCM's coefficients), so
  // that it is written without growing.
  f.extra.reserve(32);
  ByteWriter extra(f.extra);

  switch (tag) {
    case platform::WAVE_FORMAT_PCM:
      f.blockAlign = Low16((c * w) / 8);
      f.avgBytesPerSec = Low32(f.blockAlign * r);
      break;
    case platform::WAVE_FORMAT_ADPCM:
      MsAdpcm(f, c, r);
      break;
    case platform::WAVE_FORMAT_ALAW:
    case platform::WAVE_FORMAT_MULAW:
      f.avgBytesPerSec = Low32(c * r);
      f.blockAlign = c16;
      f.bitsPerSample = 8;
      break;
    case 0x0008:
      f.avgBytesPerSec = 16000;
      f.blockAlign = 1;
      extra.Le16(0);
      break;
    case platform::WAVE_FORMAT_IMA_ADPCM:
      ImaAdpcm(f, c, r);
      break;
    case 0x0014:
    case 0x0064:
      f.channels = 1;
      f.blockAlign = Low16(w * 4);
      f.avgBytesPerSec = Low32(f.blockAlign * r);
      extra.Le16(0);
      extra.Le16(w16);
      break;
    case platform::WAVE_FORMAT_GSM610:
      f.channels = 1;
      f.avgBytesPerSec = 0;
      f.blockAlign = 65;
      f.bitsPerSample = 0;
      extra.Le16(320);
      break;
    case 0x0040:
      f.channels = 1;
      f.avgBytesPerSec = Low32(4 * r);
      f.blockAlign = 4;
      f.bitsPerSample = 4;
      extra.Le16(4);
      break;
    case 0x0042:
      f.channels = 1;
      f.samplesPerSec = 8000;
      f.avgBytesPerSec = 16000;
      f.blockAlign = 2;
      f.bitsPerSample = 16;
      break;
    case platform::WAVE_FORMAT_MPEG:
      f.avgBytesPerSec = 0;
      f.blockAlign = 1;
      f.bitsPerSample = 0;
      extra.Le16(1);       // layer
      extra.Le32(16000);   // header bit rate
      extra.Le16(c16 == 2 ? 1 : 8);  // mode
      extra.Le16(1);       // mode extension
      extra.Le16(1);       // emphasis
      extra.Le16(0);       // flags
      extra.Le32(0);       // presentation time
      extra.Le32(0);
      break;
    case platform::WAVE_FORMAT_MPEGLAYER3:
      f.avgBytesPerSec = 0;
      f.blockAlign = 1;
      extra.Le16(1);     // id
      extra.Le32(2);     // flags
      extra.Le16(0);     // block size
      extra.Le16(1);     // frames per block
      extra.Le16(1393);  // codec delay
      break;
    case 0x0083:
      f.formatTag = 0x0777;
      f.channels = 1;
      f.avgBytesPerSec = Low32(2 * r);
      f.blockAlign = 2;
      f.bitsPerSample = 16;
      break;
    case 0x0092:
    case platform::WAVE_FORMAT_AC3:
      f.avgBytesPerSec = 0;
      f.blockAlign = 1;
      break;
    case platform::WAVE_FORMAT_OGG_OPUS:
    case platform::WAVE_FORMAT_OGG_FLAC:
    case platform::WAVE_FORMAT_OGG_SPEEX:
      // A fresh Ogg stream with the codec's headers follows: the record
      // says no more than the decoded audio's shape and the measured rate.
      f.avgBytesPerSec = Low32(catalogue->AudioBitRate(i) / 8);
      f.blockAlign = 1;
      f.bitsPerSample = 16;
      break;
    case 0x5555:
      f.blockAlign = Low16(c * (w / 8));
      f.avgBytesPerSec = Low32(f.blockAlign * r);
      break;
    default:
      if (IsVoxware(tag)) {
        f.avgBytesPerSec = 12016;
        f.blockAlign = 558;
        PutText(f.extra, "VOX.");
        extra.Le32(8);
        extra.Le32(0);
        PutText(f.extra, "VOXz");
      } else if (IsVorbisTag(tag)) {
        f.formatTag = 0x674F;
        f.avgBytesPerSec = Low32(c * 5512500 * (w / 8));
        f.blockAlign = 1;
        extra.Le32(0x20020201);
        extra.Le32(0x20020717);
      } else {
        return false;
      }
  }
  audioFormatBlock = Serialise(f);
  return true;
}

int32_t COgm::GetTheoraHeaders(platform::SAFEARRAY** out) const {
  uint64_t total = 0;
  for (const auto& h : theoraHeaders) total += h.size();
  if (out == nullptr) return static_cast<int32_t>(total);
  *out = nullptr;
  if (total + 6 > 0xFFFFFFFFu) return 0;
  platform::SAFEARRAY* array =
      platform::SafeArrayCreateVector(platform::VT_UI1, 0, static_cast<uint32_t>(total + 6));
  if (array == nullptr) return 0;
  void* data = nullptr;
  platform::SafeArrayAccessData(array, &data);
  auto* p = static_cast<uint8_t*>(data);
  for (const auto& h : theoraHeaders) {
    const size_t size = h.size();
    *p++ = static_cast<uint8_t>(size >> 8);
    *p++ = static_cast<uint8_t>(size);
    if (size > 0) {
      std::memcpy(p, h.data(), size);
      p += size;
    }
  }
  platform::SafeArrayUnaccessData(array);
  *out = array;
  return static_cast<int32_t>(total);
}

}  // namespace container
