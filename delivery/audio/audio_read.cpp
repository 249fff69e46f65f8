// The audio path's reads. PCM for the host: compressed pieces behind the track's format block go
// through the host's audio decoder, and the decoded audio is cut to exactly
// the samples asked for, the rest held over for the next call. With
// CompressedAudio on the pieces are handed out as they come from the file:
// one by a read of 0, or cut and held over like PCM by a read by count.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "delivery/audio/audio_path.h"

#include "delivery/host_objects.h"
#include "norvogmfile3/media_records.h"
#include "container/byte_io.h"
#include "container/time_math.h"

namespace component {

using platform::ComPtr;
using platform::HRESULT;
using platform::IUnknown;
using platform::S_OK;

namespace {

// The piece of compressed audio handed to the host's decoder in one call.
// 16348, not 16384, and meant: it is the size hosts' decoders have always
// been handed, pieces they may count on, so it stays as it is.
constexpr uint32_t kChunkBytes = 16348;

// Reads by count up to this many bytes fill the buffer handed out directly;
// larger ones gather what the track holds first.
constexpr uint32_t kDirectReadBytes = uint32_t{4} << 20;
// The fixed part of a WAVEFORMATEX record, and the whole of an extensible one.
constexpr uint32_t kWaveRecordBytes = sizeof(platform::WAVEFORMATEX);
constexpr uint32_t kExtensibleRecordBytes = sizeof(platform::WAVEFORMATEXTENSIBLE);

// KSDATAFORMAT_SUBTYPE_PCM, as it is laid out in memory.
constexpr uint8_t kSubtypePcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                     0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

}  // namespace

uint32_t DefaultChannelMask(uint32_t channels) {
  switch (channels) {
    case 1: return 0x1;
    case 2: return 0x3;
    case 3: return 0xB;
    case 4: return 0x33;
    case 5: return 0x37;
    case 6: return 0x3F;
    case 7: return 0x637;
    case 8: return 0x63F;
    default: return 0;
  }
}

std::vector<uint8_t> PcmFormat(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample) {
  const bool extensible = channels > 2;
  std::vector<uint8_t> f;
  f.reserve(extensible ? kExtensibleRecordBytes : kWaveRecordBytes);
  const uint16_t blockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
  container::ByteWriter w(f);
  w.Le16(extensible ? platform::WAVE_FORMAT_EXTENSIBLE : platform::WAVE_FORMAT_PCM);
  w.Le16(channels);
  w.Le32(sampleRate);
  w.Le32(static_cast<uint32_t>(blockAlign) * sampleRate);
  w.Le16(blockAlign);
  w.Le16(bitsPerSample);
  w.Le16(extensible ? 22 : 0);
  if (extensible) {
    w.Le16(bitsPerSample);
    w.Le32(DefaultChannelMask(channels));
    w.Bytes(kSubtypePcm, sizeof kSubtypePcm);
  }
  return f;
}

namespace {

// A buffer for the host: the format record, then room for dataBytes of audio
// at *data. None when it cannot be made.
ComPtr<host::AudioSample> NewPcmBuffer(const std::vector<uint8_t>& format, uint32_t dataBytes, uint8_t** data) {
  const uint32_t h = static_cast<uint32_t>(format.size());
  ComPtr<host::AudioSample> out =
      CreateHostObject<host::AudioSample>(host::CLSID_AudioSample, host::IID_AudioSample);
  if (!out) return nullptr;
  out->Allocate(static_cast<int32_t>(h + dataBytes));
  out->SetLength(static_cast<int32_t>(h + dataBytes));
  uint8_t* p = nullptr;
  int32_t size = 0;
  out->GetPointer(&p);
  out->GetSize(&size);
  if (p == nullptr || static_cast<uint32_t>(size) < h + dataBytes) return nullptr;
  std::memcpy(p, format.data(), h);
  *data = p + h;
  return out;
}

// The track's format record as it goes in front of the track's compressed
// bytes: its format block, a PCM track's cut to the bare WAVEFORMATEX record.
std::vector<uint8_t> TrackRecord(const std::vector<uint8_t>& block) {
  container::ByteReader r(block.data(), block.size());
  if (!r.Holds(0, kWaveRecordBytes) || r.Le16(0) != platform::WAVE_FORMAT_PCM) return block;
  std::vector<uint8_t> record(block.begin(), block.begin() + 16);
  container::ByteWriter(record).Le16(0);  // no extra bytes
  return record;
}

// The decoded sample when it holds any PCM after its format record, with
// the size of that record.
ComPtr<host::AudioSample> WithPcm(IUnknown* out, uint32_t* record) {
  ComPtr<host::AudioSample> result;
  if (out == nullptr || platform::FAILED(out->QueryInterface(host::IID_AudioSample, result.PutVoid())) ||
      !result) {
    return nullptr;
  }
  int32_t outSize = 0;
  uint8_t* q = nullptr;
  result->GetSize(&outSize);
  result->GetPointer(&q);
  container::ByteReader r(q, outSize > 0 ? static_cast<size_t>(outSize) : 0);
  if (!r.Holds(0, kWaveRecordBytes)) return nullptr;
  *record = kWaveRecordBytes + r.Le16(16);
  if (static_cast<uint32_t>(outSize) == *record) return nullptr;
  return result;
}

}  // namespace

AudioPath::Chunk AudioPath::ReadChunk() {
  std::vector<uint8_t> bytes(std::max(kChunkBytes, heldCompressed_ ? pcmLength_ : 0u));
  for (;;) {
    if (silenceOwed_ > 0) {
      // Silence owed before the audio decoded next (the time before a track
      // that starts late, the samples of pages lost from it) is made a
      // piece at a time as it is read, however long it is. It is no part
      // of the compressed stream.
      if (compressed_) {
        silenceOwed_ = 0;
      } else {
        const int64_t piece = std::min(silenceOwed_, SilencePieceSamples());
        silenceOwed_ -= piece;
        Chunk silence = SilenceChunk(piece);
        if (!silence.sample) return silence;
        const TrimResult trim = TrimToTrack(silence);
        if (trim == TrimResult::End) {
          silenceOwed_ = 0;
          return {S_OK, nullptr};
        }
        if (trim == TrimResult::Keep) return silence;
        continue;
      }
    }
    uint32_t n = 0;
    if (heldCompressed_ && pcmLength_ > 0 && !compressed_) {
      // Compressed bytes a read by count held over before CompressedAudio
      // went off: the decoder gets them before the track's next bytes.
      n = pcmLength_;
      std::memcpy(bytes.data(), pcmBuffer_.data(), n);
      pcmLength_ = 0;
      heldCompressed_ = false;
    } else {
      int64_t gap = 0;
      n = reader_->ReadAudioBytes(bytes.data(), kChunkBytes, compressed_ ? nullptr : &gap);
      if (n == 0 && gap > 0) {
        // Pages lost from the track: silence where their samples were, so
        // that the audio after them keeps its own time.
        silenceOwed_ = container::AddSaturating(silenceOwed_, gap);
        continue;
      }
    }
    if (n == 0) {
      // The end of the track: the audio the decoder still holds (a
      // parser's last frame, a resampler's delay) comes out once.
      if (compressed_ || drained_) return {S_OK, nullptr};
      drained_ = true;
      ComPtr<IUnknown> out;
      try {
        decoder_->Drain(out.Put());
      } catch (...) {
        return {errors_.ReportError(kErrorMemory), nullptr};
      }
      Chunk drained{S_OK, nullptr};
      drained.sample = WithPcm(out.Get(), &drained.record);
      if (drained.sample && TrimToTrack(drained) != TrimResult::Keep) drained.sample.Reset();
      return drained;
    }

    const std::vector<uint8_t> record = TrackRecord(reader_->AudioFormatBlock());
    const size_t fs = record.size();
    ComPtr<host::AudioSample> in =
        CreateHostObject<host::AudioSample>(host::CLSID_AudioSample, host::IID_AudioSample);
    if (!in) return {errors_.ReportError(kErrorMemory), nullptr};
    const int64_t total = static_cast<int64_t>(n) + static_cast<int64_t>(fs);
    in->Allocate(static_cast<int32_t>(total));
    uint8_t* p = nullptr;
    int32_t size = 0;
    in->GetPointer(&p);
    in->GetSize(&size);
    if (p == nullptr || size < total) return {errors_.ReportError(kErrorMemory), nullptr};
    std::memcpy(p + fs, bytes.data(), n);
    if (fs > 0) std::memcpy(p, record.data(), fs);
    in->SetLength(static_cast<int32_t>(total));

    if (compressed_) {
      // The piece as it came out of the file, behind the track's record.
      return {S_OK, in, static_cast<uint32_t>(fs)};
    }
    ComPtr<IUnknown> out;
    HRESULT decodedHr = S_OK;
    try {
      decodedHr = decoder_->GetOutput(in.Get(), out.Put());
    } catch (...) {
      return {errors_.ReportError(kErrorMemory), nullptr};
    }
    in.Reset();
    // A decoder that cannot decode the track fails like one that faults;
    // its own error information is left for a read by count, which hands
    // out what it holds.
    if (platform::FAILED(decodedHr)) return {decodedHr, nullptr, 0, true};
    Chunk decoded{S_OK, nullptr};
    decoded.sample = WithPcm(out.Get(), &decoded.record);
    if (decoded.sample) {
      const TrimResult trim = TrimToTrack(decoded);
      if (trim == TrimResult::End) return {S_OK, nullptr};
      if (trim == TrimResult::Keep) return decoded;
    }
    // Nothing decoded from this piece yet: the next piece is fed.
  }
}

int64_t AudioPath::SilencePieceSamples() const {
  // About a second a piece, and never more than a mebibyte whatever rate
  // and channels the track's header claims.
  constexpr uint32_t kMostPieceBytes = uint32_t{1} << 20;
  const uint32_t frameBytes = std::max<uint32_t>(OutputPcmShape().frameBytes, 1);
  const int64_t most = kMostPieceBytes / frameBytes;
  return std::clamp<int64_t>(sampleRate_, 1, std::max<int64_t>(most, 1));
}

AudioPath::Chunk AudioPath::SilenceChunk(int64_t samples) {
  const uint32_t bytes = SilenceBytes(samples);
  if (bytes == 0) return {S_OK, nullptr};
  const PcmShape shape = OutputPcmShape();
  const std::vector<uint8_t> f = PcmFormat(shape.channels, sampleRate_, shape.bits);
  uint8_t* p = nullptr;
  ComPtr<host::AudioSample> out = NewPcmBuffer(f, bytes, &p);
  if (!out) return {errors_.ReportError(kErrorMemory), nullptr};
  std::memset(p, 0, bytes);
  return {S_OK, out, static_cast<uint32_t>(f.size())};
}

AudioPath::TrimResult AudioPath::TrimToTrack(Chunk& chunk) {
  uint8_t* q = nullptr;
  int32_t length = 0;
  int32_t allocated = 0;
  chunk.sample->GetPointer(&q);
  chunk.sample->GetLength(&length);
  chunk.sample->GetSize(&allocated);
  // Never past what the chunk holds.
  length = std::min(length, allocated);
  if (q == nullptr || length < static_cast<int32_t>(chunk.record) || chunk.record < kWaveRecordBytes) {
    return TrimResult::Keep;
  }
  container::ByteReader r(q, static_cast<size_t>(length));
  const uint32_t frameBytes = static_cast<uint32_t>(r.Le16(2)) * (r.Le16(14) / 8u);
  if (frameBytes == 0) return TrimResult::Keep;
  int64_t frames = (length - static_cast<int32_t>(chunk.record)) / frameBytes;
  // Samples before the track's first one (its beginning is cut) go.
  if (decodedSample_ < 0) {
    const int64_t cut = std::min(-decodedSample_, frames);
    decodedSample_ += cut;
    frames -= cut;
    uint8_t* data = q + chunk.record;
    std::memmove(data, data + cut * frameBytes, static_cast<size_t>(frames * frameBytes));
    chunk.sample->SetLength(static_cast<int32_t>(chunk.record + frames * frameBytes));
    if (frames == 0) return TrimResult::Skip;
  }
  if (endSample_ >= 0 && decodedSample_ + frames > endSample_) {
    const int64_t keep = endSample_ > decodedSample_ ? endSample_ - decodedSample_ : 0;
    chunk.sample->SetLength(static_cast<int32_t>(chunk.record + keep * frameBytes));
    decodedSample_ += keep;
    return keep > 0 ? TrimResult::Keep : TrimResult::End;
  }
  decodedSample_ += frames;
  return TrimResult::Keep;
}

uint32_t AudioPath::HeldBytesForThisMode() {
  if (pcmLength_ == 0) return 0;
  const bool compressed = compressed_ != platform::VARIANT_FALSE;
  if (heldCompressed_ == compressed) return pcmLength_;
  // Decoded samples (a late track's lead silence, the rest of a chunk cut
  // before CompressedAudio went on) are no part of the compressed stream.
  if (compressed) pcmLength_ = 0;
  return 0;
}

HRESULT AudioPath::Read(int32_t samples, IUnknown** audio) {
  if (!active_) return S_OK;
  if (!decoder_) return errors_.ReportError(kErrorControlNotInstalled);
  if (samples < 0) return errors_.ReportError(kErrorInvalidArgument);
  if (audio == nullptr) return platform::E_POINTER;
  if (reader_ == nullptr) return S_OK;
  Settle();
  return samples == 0 ? ReadPiece(audio) : ReadCount(samples, audio);
}

AudioPath::PcmShape AudioPath::OutputPcmShape() const {
  // The decoder always gives 16-bit samples. A track whose header claims
  // fewer than 8 bits (ogmmerge writes 2 for AC-3) would give no whole
  // bytes per sample frame, so it is read as the 16 bits that come out.
  PcmShape shape;
  shape.channels = channels_ == 0 ? uint16_t{2} : channels_;
  shape.bits = bitsPerSample_ < 8 ? uint16_t{16} : bitsPerSample_;
  shape.frameBytes = static_cast<uint32_t>(shape.channels) * (shape.bits / 8u);
  return shape;
}

HRESULT AudioPath::ReadPiece(IUnknown** audio) {
  // What a read by count held over (a seek ends with one) comes first, so
  // that nothing is lost between the two kinds of read.
  ComPtr<host::AudioSample> piece;
  uint32_t record = 0;
  HRESULT hr = S_OK;
  if (HeldBytesForThisMode() > 0) {
    hr = HandOutHeld(&piece, &record);
  } else {
    Chunk c = ReadChunk();
    if (c.decodeFailed) return errors_.ReportError(kErrorMemory);
    piece = c.sample;
    record = c.record;
    hr = c.hr;
  }
  if (!piece) return hr;
  TimePiece(piece.Get(), record);
  *audio = static_cast<IUnknown*>(piece.Detach());
  return hr;
}

void AudioPath::TimePiece(host::AudioSample* piece, uint32_t record) {
  // Decoded audio is timed as a read by count is and moves the audio's
  // time on; compressed bytes carry no times of their own.
  if (compressed_ != platform::VARIANT_FALSE || sampleRate_ == 0) return;
  int32_t length = 0;
  piece->GetLength(&length);
  const uint32_t frameBytes = OutputPcmShape().frameBytes;
  const uint32_t bytes = static_cast<uint32_t>(length) > record ? static_cast<uint32_t>(length) - record : 0;
  const double dur = (bytes / frameBytes) * 1000.0 / sampleRate_;
  piece->SetStartTime(time_);
  piece->SetDuration(dur);
  time_ += dur;
}

HRESULT AudioPath::ReadCount(int32_t samples, IUnknown** audio) {
  const PcmShape shape = OutputPcmShape();
  const std::vector<uint8_t> f = PcmFormat(shape.channels, sampleRate_, shape.bits);
  const uint32_t h = static_cast<uint32_t>(f.size());
  const uint64_t want64 = static_cast<uint64_t>(samples) * shape.frameBytes;
  // A count whose buffer would not fit a sample's 32-bit size is refused.
  if (want64 + h > 0x7FFFFFFFu) return errors_.ReportError(kErrorInvalidArgument);
  const uint32_t want = static_cast<uint32_t>(want64);
  if (decodeFailed_ && HeldBytesForThisMode() == 0) return ReportDecodeFailure();

  uint8_t* p = nullptr;
  ComPtr<host::AudioSample> out;
  uint32_t remaining = 0;
  if (want <= kDirectReadBytes) {
    out = NewPcmBuffer(f, want, &p);
    if (!out) return errors_.ReportError(kErrorMemory);
    const uint32_t held = TakeHeld(p, want);
    remaining = held < want ? FillFromChunks(p + held, want - held, held == 0) : 0;
  } else {
    // A count beyond what the track may still hold is not allocated up
    // front: the audio is gathered as it comes, and the buffer handed out
    // is as large as what was found.
    std::vector<uint8_t> staged;
    remaining = want;
    while (remaining > 0) {
      const uint32_t piece = std::min(remaining, kDirectReadBytes);
      const size_t at = staged.size();
      staged.resize(at + piece);
      const uint32_t held = TakeHeld(staged.data() + at, piece);
      const uint32_t missing = held < piece ? FillFromChunks(staged.data() + at + held, piece - held, at == 0 && held == 0) : 0;
      staged.resize(at + piece - missing);
      remaining -= piece - missing;
      if (missing > 0) break;
    }
    out = NewPcmBuffer(f, static_cast<uint32_t>(staged.size()), &p);
    if (!out) return errors_.ReportError(kErrorMemory);
    if (!staged.empty()) std::memcpy(p, staged.data(), staged.size());
  }

  const uint32_t delivered = static_cast<uint32_t>(samples) - remaining / shape.frameBytes;
  // A rate of 0 cannot time the samples: nothing is handed out.
  const double dur = sampleRate_ == 0 ? 0.0 : delivered * 1000.0 / sampleRate_;
  out->SetStartTime(time_);
  out->SetDuration(dur);
  time_ += dur;
  // Decoded audio comes in whole sample frames; compressed bytes end where
  // the track's bytes end, which need not be on a frame.
  const uint64_t frames = static_cast<uint64_t>(delivered) * shape.frameBytes;
  const uint64_t filled = compressed_ ? static_cast<uint64_t>(want - remaining) : frames;
  out->SetLength(static_cast<int32_t>(filled + h));
  if (dur == 0.0) return decodeFailed_ ? ReportDecodeFailure() : S_OK;
  *audio = static_cast<IUnknown*>(out.Detach());
  return S_OK;
}

HRESULT AudioPath::ReportDecodeFailure() {
  decodeFailed_ = false;
  // The decoder's own reason is the error information; the result is the
  // component's for a failed decode.
  platform::SetErrorInfo(0, decodeFailure_.Get());
  decodeFailure_.Reset();
  return NORV_E_MEMORY;
}

uint32_t AudioPath::TakeHeld(uint8_t* to, uint32_t want) {
  // With CompressedAudio on, the compressed bytes are cut and held over as
  // if they were PCM.
  const uint32_t held = HeldBytesForThisMode();
  if (want <= held) {
    std::memcpy(to, pcmBuffer_.data(), want);
    pcmLength_ -= want;
    std::memmove(pcmBuffer_.data(), pcmBuffer_.data() + want, pcmLength_);
    return want;
  }
  // Bytes held for the other mode stay: compressed ones still go to the
  // decoder once CompressedAudio is off.
  if (held > 0) {
    std::memcpy(to, pcmBuffer_.data(), held);
    pcmLength_ = 0;
  }
  return held;
}

uint32_t AudioPath::FillFromChunks(uint8_t* p, uint32_t remaining, bool nothingYet) {
  // Chunks with no audio after their record carry nothing, but the track
  // goes on behind them: a read that has nothing yet reads on to the end of
  // the track, and only one that holds audio already is handed out after
  // 250 of them in a row.
  int empty = 0;
  while (remaining > 0 && (empty < 250 || nothingYet)) {
    Chunk c = ReadChunk();
    if (c.decodeFailed) {
      // The decoder cannot decode the track: the read hands out what it
      // holds, and the failure, with the decoder's reason, is the result
      // of the read that finds nothing more.
      decodeFailure_.Reset();
      platform::GetErrorInfo(0, decodeFailure_.Put());
      platform::SetErrorInfo(0, decodeFailure_.Get());
      decodeFailed_ = true;
      break;
    }
    if (platform::FAILED(c.hr) || !c.sample) break;
    ComPtr<host::AudioSample> d = c.sample;
    c.sample.Reset();
    uint8_t* q = nullptr;
    int32_t length = 0;
    d->GetPointer(&q);
    d->GetLength(&length);
    int32_t allocated = 0;
    d->GetSize(&allocated);
    // Never read past what the chunk holds.
    length = std::min(length, allocated);
    // The audio starts after the chunk's own record: the decoder's, or the
    // track's in front of compressed bytes.
    uint32_t len = 0;
    if (q != nullptr && length > 0 && static_cast<uint32_t>(length) > c.record) {
      q += c.record;
      len = static_cast<uint32_t>(length) - c.record;
    }
    if (len >= remaining) {
      std::memcpy(p, q, remaining);
      if (len > remaining) HoldOver(q + remaining, len - remaining);
      return 0;
    }
    if (len > 0) {
      std::memcpy(p, q, len);
      p += len;
      remaining -= len;
      nothingYet = false;
      empty = 0;
    } else {
      ++empty;
    }
  }
  return remaining;
}

void AudioPath::HoldOver(const uint8_t* rest, uint32_t bytes) {
  // The block is made before the count says it holds anything, so that
  // running out of memory leaves nothing claimed.
  if (pcmBuffer_.empty() || pcmCapacity_ < bytes) {
    pcmLength_ = 0;
    pcmBuffer_.assign(bytes + 4096, 0);
    pcmCapacity_ = bytes + 4096;
  }
  std::memcpy(pcmBuffer_.data(), rest, bytes);
  pcmLength_ = bytes;
  heldCompressed_ = compressed_ != platform::VARIANT_FALSE;
}

HRESULT AudioPath::HandOutHeld(ComPtr<host::AudioSample>* audio, uint32_t* recordBytes) {
  const PcmShape shape = OutputPcmShape();
  // Held compressed bytes go out as a piece of the track does, behind the
  // track's own record; decoded ones behind the PCM record.
  const std::vector<uint8_t> record = heldCompressed_ ? TrackRecord(reader_->AudioFormatBlock())
                                                     : PcmFormat(shape.channels, sampleRate_, shape.bits);
  uint8_t* p = nullptr;
  ComPtr<host::AudioSample> out = NewPcmBuffer(record, pcmLength_, &p);
  if (!out) return errors_.ReportError(kErrorMemory);
  std::memcpy(p, pcmBuffer_.data(), pcmLength_);
  pcmLength_ = 0;
  *recordBytes = static_cast<uint32_t>(record.size());
  *audio = std::move(out);
  return S_OK;
}

uint32_t AudioPath::SilenceBytes(int64_t n) const {
  // One piece of silence (SilencePieceSamples): it fits 32 bits.
  if (n <= 0 || n > SilencePieceSamples()) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(n) * OutputPcmShape().frameBytes);
}

void AudioPath::HoldSilence(int64_t n) { silenceOwed_ = n > 0 ? n : 0; }

void AudioPath::DropSamples(int64_t n) {
  // In pieces of at most ten seconds and a mebibyte, so a long drop never
  // needs one buffer for all of it, whatever rate the track's header claims.
  constexpr int64_t kMostPieceBytes = int64_t{16} << 20;
  const int64_t frameBytes = std::max<int64_t>(OutputPcmShape().frameBytes, 1);
  const int64_t piece = std::clamp<int64_t>(static_cast<int64_t>(sampleRate_) * 10, 1,
                                            std::max<int64_t>(kMostPieceBytes / frameBytes, 1));
  for (int64_t left = n; left > 0;) {
    // Silence owed before the audio decoded next is dropped by its count:
    // none of it is made, however long a late track's lead is.
    const int64_t owed = SkipOwedSilence(left);
    if (owed > 0) {
      left -= owed;
      continue;
    }
    const int32_t count = static_cast<int32_t>(std::min(left, piece));
    ComPtr<IUnknown> dropped;
    // Each piece is read as a read of the host's own would be: the error
    // information cleared first, a failure of its own reported. Its result
    // is not needed: a read that fails hands out no buffer, and no buffer
    // ends the drop (the track ended or the decoder gave up), the samples
    // dropped so far staying dropped.
    platform::SetErrorInfo(0, nullptr);
    GuardMemory(errors_, [&] { return Read(count, dropped.Put()); });
    if (!dropped) break;
    left -= count;
  }
}

int64_t AudioPath::SkipOwedSilence(int64_t most) {
  // Only where a read would hand out this silence next: nothing held over
  // comes before it, the track is decoded, and no start trim is pending.
  if (silenceOwed_ <= 0 || compressed_ != platform::VARIANT_FALSE || sampleRate_ == 0 ||
      HeldBytesForThisMode() > 0 || decodeFailed_ || decodedSample_ < 0) {
    return 0;
  }
  int64_t n = std::min(most, silenceOwed_);
  // Not past the track's end: the read there ends the track as it does.
  if (endSample_ >= 0) n = std::min(n, std::max<int64_t>(endSample_ - decodedSample_, 0));
  if (n <= 0) return 0;
  silenceOwed_ -= n;
  decodedSample_ += n;
  time_ += static_cast<double>(n) * 1000.0 / sampleRate_;
  return n;
}

int32_t AudioPath::SamplesIn(double duration) const {
  const double n = sampleRate_ * duration / 1000.0 + 1e-10;
  if (!(n >= 1.0)) return 0;
  // A duration longer than one buffer can hold asks for as much as one
  // can: the rest of a track shorter than that.
  const PcmShape shape = OutputPcmShape();
  const uint32_t header = static_cast<uint32_t>(PcmFormat(shape.channels, sampleRate_, shape.bits).size());
  const double most = static_cast<double>((0x7FFFFFFFu - header) / shape.frameBytes);
  return n >= most ? static_cast<int32_t>(most) : static_cast<int32_t>(n);
}

void AudioPath::Skip(double amount) {
  const double total = sampleRate_ * amount / 1000.0 + 1e-10;
  if (!(total >= 1.0)) return;
  DropSamples(total >= 9.0e18 ? INT64_MAX : static_cast<int64_t>(total));
}

}  // namespace component
