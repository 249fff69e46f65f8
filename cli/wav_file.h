// WAV files as ogmread writes them: the format record that opens every
// PCM buffer the component hands out, and a writer that patches the RIFF
// and data sizes in when the file is finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "container/byte_io.h"
#include "norvogmfile3/media_records.h"

namespace cli {

inline constexpr uint16_t kFormatPcm = 1;
inline constexpr uint16_t kFormatExtensible = 0xFFFE;
// The fixed part of a WAVEFORMATEX record.
inline constexpr size_t kWaveRecordBytes = sizeof(platform::WAVEFORMATEX);

// The format record that opens every PCM buffer of ReadAudioSamples: a
// WAVEFORMATEX, with the 22 bytes of WAVE_FORMAT_EXTENSIBLE behind it for
// more than two channels.
struct PcmFormat {
  std::vector<uint8_t> record;  // as the component wrote it, 18 or 40 bytes
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t blockAlign = 0;
  uint16_t bits = 0;

  // Reads the record at the start of a buffer of `length` bytes; false
  // when it is not a PCM format record.
  bool Parse(const uint8_t* p, size_t length) {
    container::ByteReader r(p, length);
    if (!r.Holds(0, kWaveRecordBytes)) return false;
    const uint16_t tag = r.Le16(0);
    const uint16_t extra = r.Le16(16);
    if ((tag == kFormatPcm && extra != 0) || (tag == kFormatExtensible && extra != 22) ||
        (tag != kFormatPcm && tag != kFormatExtensible) || !r.Holds(0, kWaveRecordBytes + extra)) {
      return false;
    }
    record.assign(p, p + kWaveRecordBytes + extra);
    channels = r.Le16(2);
    rate = r.Le32(4);
    blockAlign = r.Le16(12);
    bits = r.Le16(14);
    return channels > 0 && rate > 0 && blockAlign > 0;
  }

  // The record of PCM of these channels, rate and bits (16 as the
  // component's decoder puts out), without a channel mask.
  void Make(uint16_t ch, uint32_t samplesPerSecond, uint16_t bitsPerSample = 16) {
    const bool extensible = ch > 2;
    channels = ch;
    rate = samplesPerSecond;
    bits = bitsPerSample;
    blockAlign = static_cast<uint16_t>(ch * ((bitsPerSample + 7) / 8));
    record.clear();
    container::ByteWriter w(record);
    w.Le16(extensible ? kFormatExtensible : kFormatPcm);
    w.Le16(ch);
    w.Le32(rate);
    w.Le32(rate * blockAlign);
    w.Le16(blockAlign);
    w.Le16(bits);
    w.Le16(extensible ? 22 : 0);
    if (extensible) {
      static const uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
      w.Le16(bits);
      w.Le32(0);
      w.Bytes(kPcmSubFormat, sizeof kPcmSubFormat);
    }
  }
};

struct WavFileCloser {
  void operator()(FILE* f) const {
    if (f != nullptr && f != stdout) std::fclose(f);
  }
};

// A WAV file written as the PCM comes; the RIFF and data sizes are patched
// in when it is finished, on every way out. On standard output the sizes
// stay at 0xFFFFFFFF, as for a stream of unknown length.
class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter() { Finish(); }

  bool Open(const std::string& path) {
    path_ = path;
    if (path == "-") {
      file_.reset(stdout);
      seekable_ = false;
    } else {
      file_.reset(std::fopen(path.c_str(), "wb"));
    }
    return file_ != nullptr;
  }

  bool Begin(const PcmFormat& format) {
    // A plain PCM fmt chunk is the 16-byte PCMWAVEFORMAT; the extensible
    // one keeps its cbSize and 22 bytes.
    const std::vector<uint8_t> fmt(format.record.begin(),
                                   format.record.begin() + (container::ByteReader(format.record.data(), format.record.size()).Le16(0) == kFormatPcm ? 16 : 40));
    std::vector<uint8_t> h;
    const uint32_t unknown = 0xFFFFFFFF;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    container::ByteWriter(h).Le32(seekable_ ? 0 : unknown);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    container::ByteWriter(h).Le32(static_cast<uint32_t>(fmt.size()));
    h.insert(h.end(), fmt.begin(), fmt.end());
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    dataSizeOffset_ = static_cast<long>(h.size());
    container::ByteWriter(h).Le32(seekable_ ? 0 : unknown);
    headerBytes_ = h.size();
    return Write(h.data(), h.size());
  }

  bool Append(const uint8_t* data, size_t n) {
    if (data_ + n > 0xFFFFFFF0u) return false;  // beyond what a WAV file can say
    data_ += n;
    return Write(data, n);
  }

  // Closes and removes the file: nothing of it is to be kept.
  void Discard() {
    if (!file_) return;
    const bool named = path_ != "-";
    file_.reset();
    if (named) std::remove(path_.c_str());
    ok_ = false;
  }

  // Patches the sizes and closes; true when every byte reached the file.
  bool Finish() {
    if (!file_) return ok_;
    if (seekable_ && headerBytes_ > 0) {
      uint8_t pad = 0;
      if (data_ % 2 == 1) ok_ = ok_ && std::fwrite(&pad, 1, 1, file_.get()) == 1;
      std::vector<uint8_t> riff;
      container::ByteWriter(riff).Le32(static_cast<uint32_t>(headerBytes_ - 8 + data_ + data_ % 2));
      std::vector<uint8_t> size;
      container::ByteWriter(size).Le32(static_cast<uint32_t>(data_));
      ok_ = ok_ && std::fseek(file_.get(), 4, SEEK_SET) == 0 && std::fwrite(riff.data(), 1, 4, file_.get()) == 4 &&
            std::fseek(file_.get(), dataSizeOffset_, SEEK_SET) == 0 &&
            std::fwrite(size.data(), 1, 4, file_.get()) == 4;
    }
    FILE* f = file_.release();
    ok_ = (f == stdout ? std::fflush(f) == 0 : std::fclose(f) == 0) && ok_;
    return ok_;
  }

 private:
  bool Write(const void* p, size_t n) {
    ok_ = ok_ && (n == 0 || std::fwrite(p, 1, n, file_.get()) == n);
    return ok_;
  }

  std::unique_ptr<FILE, WavFileCloser> file_;
  std::string path_;
  bool seekable_ = true;
  bool ok_ = true;
  size_t headerBytes_ = 0;
  long dataSizeOffset_ = 0;
  uint64_t data_ = 0;
};

}  // namespace cli
