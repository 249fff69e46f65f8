// The base of the engines that take a re-packaged Ogg stream of one codec
// (Opus, FLAC, Speex): pages are synchronised, a beginning-of-stream page
// starts the stream afresh, and the packets each page completes are handed
// over together with the page's granule position.
#pragma once

#include <ogg/ogg.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostmedia/audio/audio_engines.h"
#include "hostmedia/audio/ogg_states.h"

namespace hostmedia::audio {

class OggPacketEngine : public Engine {
 public:
  OggPacketEngine();
  ~OggPacketEngine() override;
  OggPacketEngine(const OggPacketEngine&) = delete;
  OggPacketEngine& operator=(const OggPacketEngine&) = delete;

  void Feed(const uint8_t* bytes, size_t n, PcmSink& sink) final;
  const std::string& Failure() const final { return failure_; }

 protected:
  // The stream's headers cannot set a decoder up: why.
  void Fail(const std::string& why) { failure_ = why; }
  void ClearFailure() { failure_.clear(); }
  // A stream starts (again) with its headers: everything of the one before
  // is forgotten.
  virtual void Restart() = 0;
  // The packets one page completes, valid for the call; granule is the
  // page's granule position (-1: none), last whether it ends the stream.
  virtual void OnPackets(const std::vector<ogg_packet>& packets, int64_t granule, bool last,
                         PcmSink& sink) = 0;

 private:
  void OnPage(ogg_page* page, PcmSink& sink);

  OggSync sync_;
  std::unique_ptr<OggStream> stream_;
  std::vector<ogg_packet> packets_;
  std::string failure_;
};

// What of a stream's decoded audio its granule positions keep, as the
// codecs' own decoders keep it (the Vorbis I specification's rule, which
// Opus's shares): a first audio page whose granule position is below the
// samples decoded through it cuts the difference from the stream's start,
// and the last page's granule position cuts what its packets decode past
// it. (A stream whose only audio page is its last is cut at its end.) Each
// link of a chained stream is cut by its own granule positions.
class GranuleTrim {
 public:
  struct Part {
    int first;
    int count;
  };
  // A stream starts (again).
  void Restart() { *this = GranuleTrim(); }
  // Before the audio packets of a page are decoded: what they decode to,
  // the page's granule position and whether it ends the stream.
  void BeginPage(int64_t samples, int64_t granule, bool last);
  // Of a block of samples just decoded, the part that is kept.
  Part Cut(int samples);

 private:
  bool positioned_ = false;
  int64_t position_ = 0;
  int64_t skip_ = 0;
  int64_t allow_ = -1;
};

// Hands samples [first, first + count) of a decoded block to sink.
bool PushPart(PcmSink& sink, const uint8_t* const* planes, int first, int count, AVSampleFormat format,
              const AVChannelLayout& layout, int sampleRate);

// Decoders with a first audio page whose granule position is below the
// samples its packets hold drop the difference from its start, as the
// codecs' reference decoders do.
int64_t FirstPageTrim(int64_t pageSamples, int64_t granule);

// The engines of the three codecs; null when the libraries cannot be set up.
std::unique_ptr<Engine> CreateOpusEngine();
std::unique_ptr<Engine> CreateFlacEngine();
std::unique_ptr<Engine> CreateSpeexEngine();

}  // namespace hostmedia::audio
