// The audio format block handed to the host's audio decoder: a WAVEFORMATEX
// record and the extra bytes its format tag calls for; and the Theora setup
// block handed to the video decoder.
#include <cstring>

#include "container/ogm.h"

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

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Byte by byte: GCC 12 with ThreadSanitizer takes inserting the range into
// an empty vector for an overflow (-Wstringop-overflow).
void PutText(std::vector<uint8_t>& out, const char* four) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(four[i]));
}

std::vector<uint8_t> Serialise(const WaveFormat& f) {
  std::vector<uint8_t> out;
  out.reserve(18 + f.extra.size());
  Put16(out, f.formatTag);
  Put16(out, f.channels);
  Put32(out, f.samplesPerSec);
  Put32(out, f.avgBytesPerSec);
  Put16(out, f.blockAlign);
  Put16(out, f.bitsPerSample);
  Put16(out, static_cast<uint32_t>(f.extra.size()));
  out.insert(out.end(), f.extra.begin(), f.extra.end());
  return out;
}

uint16_t Low16(int64_t v) { return static_cast<uint16_t>(static_cast<uint64_t>(v)); }
uint32_t Low32(int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v)); }

void MsAdpcm(WaveFormat& f, int64_t c, int64_t r) {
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
  f.avgBytesPerSec = divisor == 0 ? 0 : Low32((2 * c * r * b) / divisor);
  Put16(f.extra, samplesPerBlock);
  Put16(f.extra, 7);
  static const int16_t kCoefficients[7][2] = {{256, 0},   {512, -256}, {0, 0},      {192, 64},
                                              {240, 0},   {460, -208}, {392, -232}};
  for (const auto& pair : kCoefficients) {
    Put16(f.extra, static_cast<uint16_t>(pair[0]));
    Put16(f.extra, static_cast<uint16_t>(pair[1]));
  }
}

void ImaAdpcm(WaveFormat& f, int64_t c, int64_t r) {
  uint16_t b = Low16(256 * c);
  if (r >= 22050) b = Low16(b * 2);
  if (r >= 44100) b = Low16(b * 2);
  f.blockAlign = b;
  f.bitsPerSample = 4;
  // Without channels there are no samples per block and no rate.
  const int64_t s = c == 0 ? 0 : ((b - 4 * c) * 8) / (4 * c) + 1;
  const uint16_t samplesPerBlock = Low16(s);
  Put16(f.extra, samplesPerBlock);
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

  switch (tag) {
    case 0x0001:
      f.blockAlign = Low16((c * w) / 8);
      f.avgBytesPerSec = Low32(f.blockAlign * r);
      break;
    case 0x0002:
      MsAdpcm(f, c, r);
      break;
    case 0x0006:
    case 0x0007:
      f.avgBytesPerSec = Low32(c * r);
      f.blockAlign = c16;
      f.bitsPerSample = 8;
      break;
    case 0x0008:
      f.avgBytesPerSec = 16000;
      f.blockAlign = 1;
      Put16(f.extra, 0);
      break;
    case 0x0011:
      ImaAdpcm(f, c, r);
      break;
    case 0x0014:
    case 0x0064:
      f.channels = 1;
      f.blockAlign = Low16(w * 4);
      f.avgBytesPerSec = Low32(f.blockAlign * r);
      Put16(f.extra, 0);
      Put16(f.extra, w16);
      break;
    case 0x0031:
      f.channels = 1;
      f.avgBytesPerSec = 0;
      f.blockAlign = 65;
      f.bitsPerSample = 0;
      Put16(f.extra, 320);
      break;
    case 0x0040:
      f.channels = 1;
      f.avgBytesPerSec = Low32(4 * r);
      f.blockAlign = 4;
      f.bitsPerSample = 4;
      Put16(f.extra, 4);
      break;
    case 0x0042:
      f.channels = 1;
      f.samplesPerSec = 8000;
      f.avgBytesPerSec = 16000;
      f.blockAlign = 2;
      f.bitsPerSample = 16;
      break;
    case 0x0050:
      f.avgBytesPerSec = 0;
      f.blockAlign = 1;
      f.bitsPerSample = 0;
      Put16(f.extra, 1);       // layer
      Put32(f.extra, 16000);   // header bit rate
      Put16(f.extra, c16 == 2 ? 1 : 8);  // mode
      Put16(f.extra, 1);       // mode extension
      Put16(f.extra, 1);       // emphasis
      Put16(f.extra, 0);       // flags
      Put32(f.extra, 0);       // presentation time
      Put32(f.extra, 0);
      break;
    case 0x0055:
      f.avgBytesPerSec = 0;
      f.blockAlign = 1;
      Put16(f.extra, 1);     // id
      Put32(f.extra, 2);     // flags
      Put16(f.extra, 0);     // block size
      Put16(f.extra, 1);     // frames per block
      Put16(f.extra, 1393);  // codec delay
      break;
    case 0x0083:
      f.formatTag = 0x0777;
      f.channels = 1;
      f.avgBytesPerSec = Low32(2 * r);
      f.blockAlign = 2;
      f.bitsPerSample = 16;
      break;
    case 0x0092:
    case 0x2000:
      f.avgBytesPerSec = 0;
      f.blockAlign = 1;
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
        Put32(f.extra, 8);
        Put32(f.extra, 0);
        PutText(f.extra, "VOXz");
      } else if (IsVorbisTag(tag)) {
        f.formatTag = 0x674F;
        f.avgBytesPerSec = Low32(c * 5512500 * (w / 8));
        f.blockAlign = 1;
        Put32(f.extra, 0x20020201);
        Put32(f.extra, 0x20020717);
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
