#include "hostmedia/audio/audio_decoder.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "norvogmfile3/media_controls.h"
#include "norvogmfile3/media_samples.h"
#include "hostmedia/audio/audio_engines.h"
#include "hostmedia/audio/audio_pcm.h"
#include "hostmedia/common/one_interface.h"
#include "norvogmfile3/class_registry.h"
#include "norvogmfile3/error_info.h"
#include "norvogmfile3/wide_string.h"

namespace hostmedia {

namespace {

using platform::ComPtr;

// A failure of ours becomes the calling thread's error information: its
// description says why the stream cannot be decoded.
platform::HRESULT Refuse(const std::string& why) {
  ComPtr<platform::ICreateErrorInfo> create;
  if (platform::SUCCEEDED(platform::CreateErrorInfo(create.Put())) && create) {
    const std::u16string text = platform::WideFromUtf8(why);
    create->SetDescription(text.c_str());
    ComPtr<platform::IErrorInfo> info;
    if (platform::SUCCEEDED(create.As(platform::IID_IErrorInfo, &info))) platform::SetErrorInfo(0, info.Get());
  }
  return platform::E_FAIL;
}
using platform::HRESULT;
using platform::IUnknown;
using platform::REFIID;

class AudioDecoderObject final
    : public OneInterface<AudioDecoderObject, host::AudioDecoder, host::IID_AudioDecoder> {
 public:
  // Every mode starts the stream afresh: the next piece sets the decoder up.
  HRESULT Restart(int32_t /*mode*/) override {
    std::lock_guard<std::mutex> lock(mutex_);
    DropStream();
    return platform::S_OK;
  }

  HRESULT Drain(IUnknown** output) override {
    if (output == nullptr) return platform::E_POINTER;
    *output = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!engine_) return platform::S_OK;
    try {
      engine_->Finish(sink_);
      sink_.Flush();
      const HRESULT hr = HandOut(output);
      DropStream();
      return hr;
    } catch (const std::bad_alloc&) {
      DropStream();
      return platform::E_OUTOFMEMORY;
    }
  }

  HRESULT SetOutputFormat(uint32_t sampleRate, int32_t channels, int32_t bitsPerSample,
                          int32_t /*flags*/) override {
    if (channels < 0 || channels > audio::kMaxChannels || sampleRate > audio::kMaxSampleRate) {
      return platform::E_INVALIDARG;
    }
    // Only 16-bit samples are made.
    if (bitsPerSample != 0 && bitsPerSample != 16) return platform::E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mutex_);
    sink_.SetTarget(sampleRate, channels);
    return platform::S_OK;
  }

  HRESULT GetOutput(IUnknown* input, IUnknown** output) override {
    if (output == nullptr) return platform::E_POINTER;
    *output = nullptr;
    if (input == nullptr) return platform::E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    try {
      return Decode(input, output);
    } catch (const std::bad_alloc&) {
      DropStream();
      return platform::E_OUTOFMEMORY;
    }
  }

 private:
  friend OneInterface;
  ~AudioDecoderObject() = default;

  void DropStream() {
    engine_.reset();
    configured_ = false;
    configBlock_.clear();
    sink_.Reset();
  }

  HRESULT Decode(IUnknown* input, IUnknown** output) {
    ComPtr<host::AudioSample> in;
    if (platform::FAILED(input->QueryInterface(host::IID_AudioSample, in.PutVoid())) || !in) {
      return platform::E_NOINTERFACE;
    }
    uint8_t* p = nullptr;
    int32_t size = 0;
    int32_t length = 0;
    in->GetPointer(&p);
    in->GetSize(&size);
    if (platform::FAILED(in->GetLength(&length))) length = 0;
    // A piece whose length was never set holds all it allocated.
    const int32_t n = length > 0 && length <= size ? length : size;
    if (p == nullptr || n <= 0) return platform::E_INVALIDARG;

    audio::WaveFormat format;
    if (!audio::ReadWaveFormat(p, static_cast<size_t>(n), &format)) return platform::E_INVALIDARG;
    const size_t header = audio::kWaveFormatSize + format.cbSize;
    const std::vector<uint8_t> block(p, p + header);
    if (!configured_ || block != configBlock_) {
      // The first piece of a stream, or a stream of another format.
      engine_.reset();
      sink_.Reset();
      engine_ = audio::CreateEngine(format, p + audio::kWaveFormatSize, format.cbSize);
      configBlock_ = block;
      configured_ = true;
    }
    if (!engine_) return Refuse(NoEngineReason(format));
    engine_->Feed(p + header, static_cast<size_t>(n) - header, sink_);
    const HRESULT hr = HandOut(output);
    // A stream whose headers were refused gives nothing more: a failure,
    // not a piece that merely decoded to nothing yet.
    if (platform::SUCCEEDED(hr) && *output == nullptr && !engine_->Failure().empty()) {
      return Refuse(engine_->Failure());
    }
    return hr;
  }

  static std::string NoEngineReason(const audio::WaveFormat& format) {
    char tag[8];
    std::snprintf(tag, sizeof tag, "0x%04X", format.formatTag);
    return std::string("no decoder opens audio of format tag ") + tag + " with " +
           std::to_string(format.channels) + " channels at " + std::to_string(format.samplesPerSec) + " Hz";
  }

  // The bytes the sink collected as a decoded sample (PCM format record,
  // then the samples); none when it has none.
  HRESULT HandOut(IUnknown** output) {
    std::vector<uint8_t> pcm = sink_.Take();
    if (pcm.empty() || !sink_.HasOutputFormat()) return platform::S_OK;
    const std::vector<uint8_t> record =
        audio::PcmRecord(static_cast<uint16_t>(sink_.Channels()), sink_.SampleRate());
    const size_t total = record.size() + pcm.size();
    if (total > static_cast<size_t>(INT32_MAX)) return platform::E_OUTOFMEMORY;

    ComPtr<host::AudioSample> out;
    if (platform::FAILED(platform::CoCreateInstance(host::CLSID_AudioSample, nullptr,
                                                    platform::CLSCTX_INPROC_SERVER,
                                                    host::IID_AudioSample, out.PutVoid())) ||
        !out) {
      return platform::E_OUTOFMEMORY;
    }
    uint8_t* q = nullptr;
    int32_t allocated = 0;
    if (platform::FAILED(out->Allocate(static_cast<int32_t>(total)))) return platform::E_OUTOFMEMORY;
    out->GetPointer(&q);
    out->GetSize(&allocated);
    if (q == nullptr || allocated < 0 || static_cast<size_t>(allocated) < total) {
      return platform::E_OUTOFMEMORY;
    }
    std::memcpy(q, record.data(), record.size());
    std::memcpy(q + record.size(), pcm.data(), pcm.size());
    out->SetLength(static_cast<int32_t>(total));
    *output = static_cast<IUnknown*>(out.Detach());
    return platform::S_OK;
  }

  std::mutex mutex_;
  std::unique_ptr<audio::Engine> engine_;
  bool configured_ = false;
  std::vector<uint8_t> configBlock_;
  audio::PcmSink sink_;
};

}  // namespace

HRESULT CreateAudioDecoder(IUnknown* outer, REFIID iid, void** object) {
  if (object == nullptr) return platform::E_POINTER;
  *object = nullptr;
  if (outer != nullptr) return platform::CLASS_E_NOAGGREGATION;
  auto* decoder = new (std::nothrow) AudioDecoderObject();
  if (decoder == nullptr) return platform::E_OUTOFMEMORY;
  decoder->AddRef();
  const HRESULT hr = decoder->QueryInterface(iid, object);
  decoder->Release();
  return hr;
}

}  // namespace hostmedia
