#include "tests/delivery/delivery_doubles.h"

#include "norvogmfile3/host_ids.h"
#include "norvogmfile3/media_samples.h"
#include "norvogmfile3/class_registry.h"

namespace deliverytest {

namespace {

// Holds one instance at a time: each constructor overwrites it and the destructor clears it.
EmptyChunkAudioDecoder* current = nullptr;

platform::HRESULT CreateEmptyChunkDecoder(platform::IUnknown* outer, platform::REFIID iid, void** object) {
  if (object == nullptr) return platform::E_POINTER;
  *object = nullptr;
  if (outer != nullptr) return platform::CLASS_E_NOAGGREGATION;
  if (current == nullptr) return platform::E_FAIL;
  return current->QueryInterface(iid, object);
}

}  // namespace

EmptyChunkAudioDecoder::EmptyChunkAudioDecoder() {
  current = this;
  platform::RegisterClassCreator(host::CLSID_AudioDecoder, CreateEmptyChunkDecoder, nullptr, nullptr);
}

EmptyChunkAudioDecoder::~EmptyChunkAudioDecoder() {
  platform::RevokeClassObject(host::CLSID_AudioDecoder);
  current = nullptr;
}

platform::HRESULT EmptyChunkAudioDecoder::QueryInterface(platform::REFIID iid, void** object) {
  if (object == nullptr) return platform::E_POINTER;
  if (iid == platform::IID_IUnknown || iid == host::IID_AudioDecoder) {
    *object = static_cast<host::AudioDecoder*>(this);
    // Release only decrements the count, so the test that declares the object controls its
    // lifetime.
    AddRef();
    return platform::S_OK;
  }
  *object = nullptr;
  return platform::E_NOINTERFACE;
}

platform::HRESULT EmptyChunkAudioDecoder::Restart(int32_t) { return platform::S_OK; }

platform::HRESULT EmptyChunkAudioDecoder::GetOutput(platform::IUnknown* input, platform::IUnknown** output) {
  if (output == nullptr) return platform::E_POINTER;
  // Tested before the increment, over a half-open range: 2 and 4 select the third and fourth
  // calls, while the default 0 and 0 select none.
  const bool data = outputs >= dataFrom && outputs < dataUntil;
  ++outputs;
  auto* out = new hostdoubles::AudioSampleDouble();
  const hostdoubles::Bytes record =
      hostdoubles::AudioDecoderDouble::PcmRecord(sampleRate, static_cast<uint16_t>(channels));
  out->state.buffer = record;
  out->state.buffer.resize(record.size() + 4, 0x11);
  out->state.length = static_cast<int32_t>(record.size());
  platform::ComPtr<host::AudioSample> in;
  if (data && input != nullptr &&
      platform::SUCCEEDED(input->QueryInterface(host::IID_AudioSample, in.PutVoid())) && in) {
    // The input: an 18-byte PCM record, then the piece.
    uint8_t* p = nullptr;
    int32_t length = 0;
    in->GetPointer(&p);
    in->GetLength(&length);
    if (p != nullptr && length > 18) {
      // Drops the four filler bytes so the payload directly follows the record.
      out->state.buffer.resize(record.size());
      out->state.buffer.insert(out->state.buffer.end(), p + 18, p + length);
      out->state.length = static_cast<int32_t>(out->state.buffer.size());
    }
  }
  // Keeps the sample alive across the query; the Release below then leaves the caller's reference.
  out->AddRef();
  const platform::HRESULT r = out->QueryInterface(platform::IID_IUnknown, reinterpret_cast<void**>(output));
  out->Release();
  return r;
}

platform::HRESULT EmptyChunkAudioDecoder::SetOutputFormat(uint32_t rate, int32_t ch, int32_t, int32_t) {
  // Takes effect from the next GetOutput; the last two arguments are ignored.
  sampleRate = rate;
  channels = ch;
  return platform::S_OK;
}

platform::HRESULT EmptyChunkAudioDecoder::Drain(platform::IUnknown** output) {
  if (output == nullptr) return platform::E_POINTER;
  *output = nullptr;
  return platform::S_OK;
}

}  // namespace deliverytest
