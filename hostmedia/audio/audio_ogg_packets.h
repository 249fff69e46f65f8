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

  ogg_sync_state sync_;
  std::unique_ptr<ogg_stream_state> stream_;
  std::vector<ogg_packet> packets_;
  std::string failure_;
};

// Decoders with a first audio page whose granule position is below the
// samples its packets hold drop the difference from its start, as the
// codecs' reference decoders do.
int64_t FirstPageTrim(int64_t pageSamples, int64_t granule);

// The engines of the three codecs; null when the libraries cannot be set up.
std::unique_ptr<Engine> CreateOpusEngine();
std::unique_ptr<Engine> CreateFlacEngine();
std::unique_ptr<Engine> CreateSpeexEngine();

}  // namespace hostmedia::audio
