#include "audio_test_media.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio_text_host.h"
#include "container/media_catalogue.h"
#include "container/ogm.h"
#include "norvogmfile3/class_registry.h"

namespace audio_text_test {

namespace {

// When mkdtemp fails the path is the shared /tmp itself, which the destructor must leave alone.
struct Scratch {
  Scratch() {
    char pattern[] = "/tmp/norv_audio_text_XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made != nullptr ? made : "/tmp";
  }
  ~Scratch() {
    std::error_code ignored;
    if (path != "/tmp") std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

uint32_t Le32(const uint8_t* p) {
  // The top byte is widened before its shift because 0x80 << 24 does not fit an int. Bytes 24 08
  // 00 00 give 0x0824, that is 2084.
  return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

const std::string& ScratchDir() {
  static Scratch scratch;
  return scratch.path;
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<int16_t> FfmpegDecode(const std::string& input, const std::string& extra) {
  static int counter = 0;
  // The counter gives each decode its own file within the process. A failed run returns an empty
  // vector, just like a decode without samples.
  const std::string out = ScratchDir() + "/oracle" + std::to_string(counter++) + ".raw";
  if (!Shell("ffmpeg -nostdin -hide_banner -v error -y -threads 1 -i '" + input + "' " + extra +
             " -f s16le -c:a pcm_s16le '" + out + "'")) {
    return {};
  }
  const std::vector<uint8_t> bytes = ReadFileBytes(out);
  std::vector<int16_t> pcm(bytes.size() / 2);
  std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  return pcm;
}

WaveFile ReadWave(const std::string& path) {
  const std::vector<uint8_t> file = ReadFileBytes(path);
  WaveFile wave;
  size_t at = 12;
  while (at + 8 <= file.size()) {
    const uint32_t size = Le32(&file[at + 4]);
    const size_t body = at + 8;
    // A chunk may claim more bytes than the file has; it is then cut at the end of the file.
    const size_t end = std::min(file.size(), body + size);
    if (std::memcmp(&file[at], "fmt ", 4) == 0) wave.fmt.assign(file.begin() + body, file.begin() + end);
    if (std::memcmp(&file[at], "data", 4) == 0) wave.data.assign(file.begin() + body, file.begin() + end);
    // RIFF chunks are padded to an even length: a 5-byte chunk at 12 puts the next one at 12 + 8 +
    // 5 + 1 = 26.
    at = body + size + (size & 1);
  }
  return wave;
}

std::vector<uint8_t> ComponentBlock(uint32_t tag, int16_t channels, uint32_t rate, int32_t bits) {
  container::MediaCatalogue catalogue;
  const uint32_t index = catalogue.AddAudioTrack();
  container::AudioTrackInfo info;
  info.channels = channels;
  info.sampleRate = rate;
  info.formatTag = tag;
  info.bitsPerSample = bits;
  info.isVorbis = tag == 0x674F;
  catalogue.SetAudioTrack(index, info);
  container::COgm ogm(&catalogue);
  if (!ogm.SelectAudioTrack(0)) return {};
  std::vector<uint8_t> block = ogm.AudioFormatBlock();
  // Tag 1 is PCM. Its block is cut to the 18 fixed bytes with cbSize zero, so that the data Feed
  // appends starts right behind them.
  if (block.size() >= 18 && block[0] == 1 && block[1] == 0) {
    block.resize(18);
    block[16] = block[17] = 0;
  }
  return block;
}

platform::ComPtr<host::AudioDecoder> NewDecoder() {
  platform::ComPtr<host::AudioDecoder> d;
  platform::CoCreateInstance(host::CLSID_AudioDecoder, nullptr, platform::CLSCTX_INPROC_SERVER,
                             host::IID_AudioDecoder, d.PutVoid());
  return d;
}

namespace {

// One decoded sample (or none) added to what was decoded.
void Collect(platform::IUnknown* out, Decoded* into) {
  if (out == nullptr) {
    ++into->nones;
    return;
  }
  const std::vector<uint8_t> got = SampleBytes(out);
  if (got.size() < 18) {
    into->records.push_back(got);
    return;
  }
  // The record is 18 bytes plus cbSize. With cbSize 2 and 4116 bytes in all, 20 go to records and
  // 4096 become 2048 samples.
  const size_t header = 18 + (got[16] | (got[17] << 8));
  into->records.emplace_back(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(std::min(header, got.size())));
  if (header >= got.size()) return;
  const size_t samples = (got.size() - header) / 2;
  const size_t old = into->pcm.size();
  into->pcm.resize(old + samples);
  std::memcpy(into->pcm.data() + old, got.data() + header, samples * 2);
}

}  // namespace

// Ten bytes with a piece of 4 make samples of 4, 4 and 2 bytes behind the block. The piece is the
// loop's step, so it must be at least 1.
void Feed(host::AudioDecoder* decoder, const std::vector<uint8_t>& block,
          const std::vector<uint8_t>& bytes, size_t piece, Decoded* into) {
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const size_t n = std::min(piece, bytes.size() - at);
    std::vector<uint8_t> input(block);
    input.insert(input.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    platform::ComPtr<host::AudioSample> in = MakeAudioSample(input);
    platform::ComPtr<platform::IUnknown> out;
    decoder->GetOutput(in.Get(), out.Put());
    Collect(out.Get(), into);
  }
}

void Drain(host::AudioDecoder* decoder, Decoded* into) {
  platform::ComPtr<platform::IUnknown> out;
  decoder->Drain(out.Put());
  Collect(out.Get(), into);
}

// Offsets count samples. Without overlap the result is 0, so callers must check the lengths as
// well.
int MaxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t offsetA,
                  size_t offsetB) {
  int worst = 0;
  for (size_t i = 0; offsetA + i < a.size() && offsetB + i < b.size(); ++i) {
    worst = std::max(worst, std::abs(a[offsetA + i] - b[offsetB + i]));
  }
  return worst;
}

}  // namespace audio_text_test
