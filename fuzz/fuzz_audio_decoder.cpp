// The host audio decoder's input, as the component hands it over: every
// piece is a format block (WAVEFORMATEX and its extra bytes) followed by
// compressed bytes. The fuzzer's input is
//   byte 0     the piece size (1 to 16 KiB) the stream is cut into
//   byte 1     the output format asked for: none, or a rate and channel count
//   byte 2     bit 0: restart the decoder half-way; bit 1: change the block
//              half-way (a stream of another format)
//   then       the format block and the stream's bytes; the block's size is
//              what its cbSize field says.
// Every decoded sample handed back must be readable to its length and must
// open with a PCM format record.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "norvogmfile3/host_ids.h"
#include "norvogmfile3/media_controls.h"
#include "norvogmfile3/media_samples.h"
#include "hostmedia/module/register_direct.h"
#include "norvogmfile3/class_registry.h"
#include "norvogmfile3/unknown.h"

namespace {

using platform::ComPtr;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_audio_decoder: %s\n", what);
    std::abort();
  }
}

ComPtr<host::AudioSample> MakeSample(const uint8_t* block, size_t blockSize, const uint8_t* bytes,
                                     size_t n) {
  ComPtr<host::AudioSample> s;
  platform::CoCreateInstance(host::CLSID_AudioSample, nullptr, platform::CLSCTX_INPROC_SERVER,
                             host::IID_AudioSample, s.PutVoid());
  Check(static_cast<bool>(s), "no AudioSample class");
  const size_t total = blockSize + n;
  Check(platform::SUCCEEDED(s->Allocate(static_cast<int32_t>(total))), "Allocate failed");
  uint8_t* p = nullptr;
  s->GetPointer(&p);
  Check(p != nullptr || total == 0, "no sample memory");
  if (blockSize > 0) std::memcpy(p, block, blockSize);
  if (n > 0) std::memcpy(p + blockSize, bytes, n);
  s->SetLength(static_cast<int32_t>(total));
  return s;
}

void CheckOutput(platform::IUnknown* out) {
  ComPtr<host::AudioSample> s;
  Check(platform::SUCCEEDED(out->QueryInterface(host::IID_AudioSample, s.PutVoid())) && s,
        "the output is no AudioSample");
  uint8_t* p = nullptr;
  int32_t size = 0;
  int32_t length = 0;
  s->GetPointer(&p);
  s->GetSize(&size);
  s->GetLength(&length);
  Check(p != nullptr && length >= 18 && length <= size, "the output's length is not readable");
  const uint16_t tag = static_cast<uint16_t>(p[0] | (p[1] << 8));
  Check(tag == 0x0001 || tag == 0xFFFE, "the output does not open with a PCM record");
  const size_t header = 18u + static_cast<size_t>(p[16] | (p[17] << 8));
  Check(header <= static_cast<size_t>(length), "the output's record is longer than the output");
  const unsigned blockAlign = static_cast<unsigned>(p[12] | (p[13] << 8));
  Check(blockAlign != 0 && (static_cast<size_t>(length) - header) % blockAlign == 0,
        "the output holds a partial sample frame");
  volatile uint8_t sum = 0;
  for (int32_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + p[i]);
}

void Decode(host::AudioDecoder* decoder, const uint8_t* block, size_t blockSize, const uint8_t* bytes,
            size_t n, size_t piece) {
  for (size_t at = 0; at < n || at == 0; at += piece) {
    const size_t len = at < n ? std::min(piece, n - at) : 0;
    ComPtr<host::AudioSample> in = MakeSample(block, blockSize, bytes + at, len);
    ComPtr<platform::IUnknown> out;
    decoder->GetOutput(in.Get(), out.Put());
    if (out) CheckOutput(out.Get());
    if (n == 0) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av_log_set_level(AV_LOG_QUIET);
  // The implementation itself, in process, where the fuzzer instruments it.
  hostmedia::RegisterVideoClasses();
  hostmedia::RegisterAudioAndTextClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 + 18) return 0;
  const size_t piece = 1 + static_cast<size_t>(data[0]) * 64;
  const uint8_t output = data[1];
  const uint8_t flags = data[2];
  data += 3;
  size -= 3;
  size_t blockSize = 18 + static_cast<size_t>(data[16] | (data[17] << 8));
  if (blockSize > size) blockSize = size;
  const uint8_t* block = data;
  const uint8_t* bytes = data + blockSize;
  const size_t n = size - blockSize;

  ComPtr<host::AudioDecoder> decoder;
  platform::CoCreateInstance(host::CLSID_AudioDecoder, nullptr, platform::CLSCTX_INPROC_SERVER,
                             host::IID_AudioDecoder, decoder.PutVoid());
  Check(static_cast<bool>(decoder), "no AudioDecoder class");
  if (output != 0) {
    static const uint32_t kRates[] = {8000, 11025, 22050, 44100, 48000, 96000, 1, 0};
    decoder->SetOutputFormat(kRates[output & 7], (output >> 3) & 7, 16, 0);
  }
  decoder->Restart(host::kAudioRestartMode);

  const size_t half = n / 2;
  Decode(decoder.Get(), block, blockSize, bytes, half, piece);
  if (flags & 1) decoder->Restart(host::kAudioRestartMode);
  if (flags & 2) {
    // The same bytes behind a block of another tag.
    std::vector<uint8_t> other(block, block + blockSize);
    other[0] = static_cast<uint8_t>(other[0] ^ flags);
    Decode(decoder.Get(), other.data(), other.size(), bytes + half, n - half, piece);
  } else {
    Decode(decoder.Get(), block, blockSize, bytes + half, n - half, piece);
  }
  return 0;
}
