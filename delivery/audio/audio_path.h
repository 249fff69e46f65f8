// The audio path: the selected audio track, the host's audio decoder and
// format controls, PCM cut to exactly the samples asked for with the rest
// held over, the silence owed before a track that starts late, seeks
// settled when the audio is next used, and compressed reads.
#pragma once

#include <cstdint>
#include <vector>

#include "container/media_catalogue.h"
#include "container/ogm.h"
#include "delivery/deferred_seeks.h"
#include "delivery/error_reporter.h"
#include "norvogmfile3/error_info.h"
#include "norvogmfile3/media_controls.h"
#include "norvogmfile3/media_samples.h"
#include "norvogmfile3/unknown.h"

namespace component {

// The PCM format record that heads every buffer handed out by a count:
// 18 bytes for up to two channels, 40 (extensible) for more.
std::vector<uint8_t> PcmFormat(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample);
uint32_t DefaultChannelMask(uint32_t channels);

class AudioPath {
 public:
  AudioPath(ErrorReporter& errors, const container::MediaCatalogue& catalogue)
      : errors_(errors), catalogue_(catalogue) {}
  AudioPath(const AudioPath&) = delete;
  AudioPath& operator=(const AudioPath&) = delete;

  // The host's decoder and format controls, made with the component; false
  // when the host has either not.
  bool CreateControls();
  void ReleaseControls();
  host::AudioDecoder* Decoder() const { return decoder_.Get(); }
  host::AudioFormat* Format() const { return format_.Get(); }

  // The open file's reader; null when none is open.
  void SetReader(container::COgm* reader) { reader_ = reader; }

  // A file opened: its audio tracks, the first one selected.
  void Open();
  // No file's tracks are described (the format control is told so by
  // ForgetFormat).
  void ForgetTracks();
  void ForgetFormat();
  // The file closed: nothing held, no seek waiting, the time at 0.
  void Close();
  // The held-over audio and the decoder's state go.
  void FreeBuffers();

  bool Active() const { return active_; }
  int32_t TrackCount() const { return trackCount_; }
  int32_t Track() const { return track_; }
  double Duration() const { return duration_; }
  // The audio's time; a seek not settled yet is not in it.
  double Time() const { return time_; }
  // The host's choice of track: taken when below the count, then selected
  // and the audio moved to `at` ms.
  void SelectTrack(int32_t track, double at);

  bool Compressed() const { return compressed_ != platform::VARIANT_FALSE; }
  platform::VARIANT_BOOL CompressedSetting() const { return compressed_; }
  // CompressedAudio set (a seek not settled yet was asked for in the mode
  // it was made in: settle it first).
  void SetCompressed(platform::VARIANT_BOOL value);

  // A seek to x ms, settled when the audio is next used.
  void Seek(double x);
  // The move a seek left, made now.
  void Settle();

  // ReadAudioSamples: samples frames of PCM (or compressed bytes), or for
  // 0 the next piece as it is decoded.
  platform::HRESULT Read(int32_t samples, platform::IUnknown** audio);
  // The sample frames of duration ms that one buffer can hold; 0 for less
  // than one.
  int32_t SamplesIn(double duration) const;
  // Drops amount ms of audio.
  void Skip(double amount);

  // What tests look at.
  uint32_t HeldBytes() const { return pcmLength_; }
  uint32_t HeldCapacity() const { return pcmCapacity_; }
  int64_t OwedSilence() const { return silenceOwed_; }
  uint32_t SampleRate() const { return sampleRate_; }
  uint16_t Channels() const { return channels_; }
  uint16_t BitsPerSample() const { return bitsPerSample_; }

 private:
  struct Chunk {
    platform::HRESULT hr;
    platform::ComPtr<host::AudioSample> sample;
    // Bytes of format record in front of the chunk's audio: the decoder's
    // PCM record, or the track's own record in front of compressed bytes.
    uint32_t record = 0;
    // The decoder failed on the piece (it cannot decode the track; the
    // thread's error information holds its reason).
    bool decodeFailed = false;
  };
  // The PCM a read by count hands out: the decoder's 16 bits where the
  // track claims fewer than 8, two channels where it claims none.
  struct PcmShape {
    uint16_t channels = 2;
    uint16_t bits = 16;
    uint32_t frameBytes = 4;
  };
  // Cuts from a decoded chunk the samples before the track's first one (a
  // start trim) and after its last (the padding of a Vorbis stream's last
  // block), and moves decodedSample on: Keep what is left, Skip a chunk
  // wholly before the start (the next is read), End past the end.
  enum class TrimResult { Keep, Skip, End };

  void ApplyTrack();
  // Forgets what is held over and what the decoder met.
  void ForgetHeld();
  Chunk ReadChunk();
  // Reads and drops exactly n sample frames of decoded audio.
  void DropSamples(int64_t n);
  // Drops up to most samples of the silence owed before the next decoded
  // audio by count alone; returns how many (0 where a read must do it).
  int64_t SkipOwedSilence(int64_t most);
  // The held-over bytes a read in the current mode hands out first; held
  // decoded audio is dropped when compressed bytes are asked for, and held
  // compressed bytes wait for the decoder when PCM is.
  uint32_t HeldBytesForThisMode();
  PcmShape OutputPcmShape() const;
  // A read of 0: what was held over, else the next decoded chunk.
  platform::HRESULT ReadPiece(platform::IUnknown** audio);
  // A read of n: n sample frames from what was held over and the chunks
  // after it.
  platform::HRESULT ReadCount(int32_t samples, platform::IUnknown** audio);
  // Copies up to want held bytes to `to`; returns how many.
  uint32_t TakeHeld(uint8_t* to, uint32_t want);
  // Fills `remaining` bytes from the chunks that follow and holds over what
  // the last one has beyond them; returns the bytes still missing at the
  // end of the track.
  uint32_t FillFromChunks(uint8_t* p, uint32_t remaining, bool nothingYet);
  void HoldOver(const uint8_t* rest, uint32_t bytes);
  platform::HRESULT HandOutHeld(platform::ComPtr<host::AudioSample>* audio, uint32_t* recordBytes);
  // The failure a read by count met in the decoder, as the result of the
  // read that then finds nothing more.
  platform::HRESULT ReportDecodeFailure();
  // Gives a piece handed out by a read of 0 its start and duration, and
  // moves the audio's time on by it.
  void TimePiece(host::AudioSample* piece, uint32_t record);
  TrimResult TrimToTrack(Chunk& chunk);
  // A decoded chunk of silence of at most SilencePieceSamples() frames.
  Chunk SilenceChunk(int64_t samples);
  int64_t SilencePieceSamples() const;
  // The bytes of n sample frames of silence; 0 for none or for more than a
  // piece.
  uint32_t SilenceBytes(int64_t n) const;
  // Owes n sample frames of silence, handed out a piece at a time before
  // the audio decoded next: the time before a track that starts late.
  void HoldSilence(int64_t n);

  ErrorReporter& errors_;
  const container::MediaCatalogue& catalogue_;
  container::COgm* reader_ = nullptr;
  platform::ComPtr<host::AudioDecoder> decoder_;
  platform::ComPtr<host::AudioFormat> format_;

  bool active_ = false;
  int32_t track_ = 0;
  int32_t trackCount_ = 0;
  uint16_t channels_ = 0;
  uint32_t sampleRate_ = 0;
  uint16_t bitsPerSample_ = 0;
  double duration_ = 0.0;
  double time_ = 0.0;
  platform::VARIANT_BOOL compressed_ = platform::VARIANT_FALSE;
  DeferredSeek seek_;

  std::vector<uint8_t> pcmBuffer_;  // capacity is pcmCapacity_
  uint32_t pcmCapacity_ = 0;
  uint32_t pcmLength_ = 0;
  // The held-over bytes are compressed bytes, cut by a read by count with
  // CompressedAudio on, rather than decoded PCM.
  bool heldCompressed_ = false;
  // The decoder gave what it held at the end of the track (reset when the
  // stream starts afresh).
  bool drained_ = false;
  // A read by count met a decoder that cannot decode the track, and the
  // decoder's reason (reset when the stream starts afresh).
  bool decodeFailed_ = false;
  platform::ComPtr<platform::IErrorInfo> decodeFailure_;
  // The sample on the file's time line the decoder hands out next, and the
  // one after the track's last (-1: the stream does not say).
  int64_t decodedSample_ = 0;
  int64_t endSample_ = -1;
  // Sample frames of silence still to come before the audio decoded next.
  int64_t silenceOwed_ = 0;
};

}  // namespace component
