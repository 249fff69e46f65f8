// The samples a Vorbis decoder hands out for each packet, from the block
// sizes the stream's three headers give: none for the first audio packet
// after a start (it only primes the decoder), then for each packet a
// quarter of its block and of the block before it (their overlapping
// halves).
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstdint>

namespace container {

class VorbisBlocks {
 public:
  VorbisBlocks() {
    vorbis_info_init(&info_);
    vorbis_comment_init(&comment_);
  }
  ~VorbisBlocks() {
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
  }
  VorbisBlocks(const VorbisBlocks&) = delete;
  VorbisBlocks& operator=(const VorbisBlocks&) = delete;

  // Takes the next of the three headers; false when libvorbis refuses it
  // (the block sizes then stay unknown).
  bool AddHeader(const ogg_packet& packet) {
    if (headers_ < 0 || headers_ == 3) return headers_ == 3;
    ogg_packet copy = packet;
    if (vorbis_synthesis_headerin(&info_, &comment_, &copy) != 0) {
      headers_ = -1;
      return false;
    }
    ++headers_;
    return true;
  }
  bool Ready() const { return headers_ == 3; }

  // The stream starts again: its next audio packet only primes a decoder.
  void Restart() { lastBlock_ = -1; }

  // The block size of an audio packet; 0 before the headers are in and
  // for a packet that is not audio.
  long BlockOf(const ogg_packet& packet) {
    if (!Ready()) return 0;
    ogg_packet copy = packet;
    const long block = vorbis_packet_blocksize(&info_, &copy);
    return block > 0 ? block : 0;
  }

  // The samples the packet completes; a packet that is not audio
  // completes none and leaves the count as it was.
  int64_t Samples(const ogg_packet& packet) {
    const long block = BlockOf(packet);
    if (block == 0) return 0;
    const int64_t samples = lastBlock_ < 0 ? 0 : (lastBlock_ + block) / 4;
    lastBlock_ = block;
    return samples;
  }

  // The stream's long block size; 0 before the headers are in.
  long LongBlock() {
    if (!Ready()) return 0;
    const int block = vorbis_info_blocksize(&info_, 1);
    return block > 0 ? block : 0;
  }

  // The block of the last audio packet counted; -1 after a start.
  long LastBlock() const { return lastBlock_; }

 private:
  vorbis_info info_;
  vorbis_comment comment_;
  int headers_ = 0;  // taken so far; -1 once one was refused
  long lastBlock_ = -1;
};

}  // namespace container
