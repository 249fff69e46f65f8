// Reads one stream of an Ogg file back from its indexes: packets with times
// and keyframe marks, repositioned on a page or on the keyframe before a
// time, and (for audio) as a byte stream.
#pragma once

#include <ogg/ogg.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "container/index.h"
#include "container/native_audio.h"
#include "container/ogg_state.h"
#include "container/ogm_packet.h"
#include "container/ogm.h"
#include "container/stream_clock.h"
#include "container/vorbis_blocks.h"

namespace container {

class CStreamReader {
 public:
  CStreamReader();
  ~CStreamReader();
  CStreamReader(const CStreamReader&) = delete;
  CStreamReader& operator=(const CStreamReader&) = delete;

  // state, when given, is a stream state to read the stream's pages into
  // (the scan's, done with): made anew otherwise.
  bool OpenStream(FILE* file, int32_t serialNumber, const std::vector<PacketEntry>& packets,
                  const std::vector<PageEntry>& pages, StreamState state = nullptr);
  // A track of a chained file: its links, before OpenStream. Without
  // them the stream is one link of serialNumber over the whole file.
  void SetLinks(const std::vector<TrackLink>& l) { links = l; }
  int NextPage();
  bool NextPacket();
  // The next packet's payload (after the OGM first byte and length bytes;
  // the whole packet for Theora). data and keyframe are only written when
  // the payload is not empty.
  int32_t ReadPacket(const uint8_t** data, bool* keyframe, bool* got);
  bool FindPage(int64_t time, int64_t* position) const;
  bool SeekToPage(int64_t time);
  bool SeekToKeyframe(int64_t time);
  // Where SeekToKeyframe(time) would start, without moving: the keyframe's
  // packet entry and the page entry it is completed on.
  bool FindKeyframe(int64_t time, int64_t* keyPacket, int64_t* keyPage) const;
  // The most packets from a keyframe to the next (or to the end): the
  // longest group of pictures a seek decodes.
  int64_t LongestKeyframeRun() const;
  void ResetSync();

  // Audio byte stream. With gap, the bytes handed out stop where pages
  // were lost from the stream: a call there hands out nothing and sets
  // *gap to the samples the lost pages held (0 elsewhere), and the next
  // call goes on after them. Without it the bytes run on over the gap.
  uint32_t ReadBytes(uint8_t* destination, uint32_t n, int64_t* gap = nullptr);
  bool ReadChunk(std::vector<uint8_t>& chunk);

  int32_t Serial() const { return serial; }
  int64_t Time() const { return time; }
  int64_t PreviousTime() const { return previousTime; }
  // The clock of a video stream: each data packet is then stamped with its
  // own frame's start (PreviousTime) and end (Time).
  void SetClock(const StreamClock* c);
  // The length field of the packet last read (an OGM text packet's
  // duration in milliseconds); 0 when the packet has none.
  int64_t LengthField() const { return lengthField; }
  // For a text stream: per packet entry, the milliseconds its start lies
  // before its page's time (the cues after it on the page).
  void SetTextLeads(const std::vector<int64_t>* leads) { textLeads = leads; }
  // The clock of a Vorbis stream, for the granule positions of the stream
  // it is re-packaged as (its frames' times stay the pages').
  void SetVorbisClock(const StreamClock* c);
  // The clock of an audio stream, for the gaps pages lost from it leave
  // in its byte stream.
  void SetGapClock(const StreamClock* c) { gapClock = c; }
  bool IsVorbis() const { return isVorbis; }
  // An Opus, FLAC or Speex stream, re-packaged like Vorbis.
  bool IsNative() const { return isNative; }
  const NativeAudioHeader& Native() const { return native; }
  bool IsTheora() const { return isTheora; }
  bool IsText() const { return isText; }
  bool Keyframe() const { return keyframe; }
  // The packet last taken (valid until the next read on this reader).
  const ogg_packet& Packet() const { return packet; }
  // Positions, for inspection: entries relative to the first.
  int64_t PacketCursor() const { return packetCursor; }
  // A track of a chained file: the link (its place among SetLinks's) of
  // the packet taken last; 0 without links.
  size_t PacketLink() const;
  int64_t PageCursor() const { return pageCursor; }
  const std::vector<uint8_t>& VorbisHeaders() const { return vorbisHeaders; }

 private:
  void CollectVorbisHeaders();
  // Puts the headers of a link into the re-packaged stream (a stream of
  // its own, a link of the re-packaged chain), onto `to` or the pending
  // bytes.
  void FeedVorbisHeaders(size_t link, std::vector<uint8_t>* to = nullptr);
  // Chained files. The link of the file a page at this byte position
  // belongs to, when it is one of the track's and carries its serial
  // number there; the stream state then follows that serial number.
  bool AcceptPage(int64_t at);
  size_t LinkOfEntry(int64_t e) const;
  // The clock of one link of the track.
  const StreamClock* LinkClock(const StreamClock* c, size_t link) const;
  // The header packets of a link (laced as vorbisHeaders, or one vector
  // each for Opus, FLAC, Speex), read from the file where not yet read.
  bool LoadLinkHeaders(size_t link);
  // The reading crossed into the next link of the track at a header
  // packet just taken: the link before ends (its end trimmed), the
  // silence between the two is marked, and the re-packaged stream starts
  // again with the new link's headers, all onto `out`.
  void StartVorbisLink(size_t link, std::vector<uint8_t>& out);
  void StartNativeLink(size_t link, std::vector<uint8_t>& out);
  // The samples between the end of one link of the track and the start of
  // the next it has.
  int64_t LinkGap(size_t from, size_t to) const;
  void DrainPages(std::vector<uint8_t>& chunk);
  // Puts the Vorbis packet held back into the re-packaged stream, with its
  // granule position; the last one ends the stream.
  void SubmitHeldVorbis(bool last);
  // The first sample a decoder restarted at page entry e hands out, counted
  // from the stream's start; 0 without a clock.
  int64_t VorbisStreamSample(int64_t e) const;
  void FlushPages();
  // Opus, FLAC, Speex: the header packets kept at the open, and the
  // re-packaged stream started at page entry e: its headers (Opus's
  // pre-skip what a decoder started there must drop), then its packets
  // with granule positions counted from there.
  void CollectNativeHeaders();
  // The header packets of a link whose first one was just taken.
  void ReadNativeHeaders(size_t link);
  void StartNativeStream(int64_t e, std::vector<uint8_t>* to = nullptr);
  bool ReadNativeChunk(std::vector<uint8_t>& chunk);
  void SubmitHeldNative(bool last);
  void PositionAt(int64_t pageEntry);
  bool ReadFromEntry(int64_t pageEntry);
  bool PassPacket();
  bool TakePacket();
  int64_t PageOfPacket(int64_t packetEntry);
  // The jump clock c makes at the page the reading found past lost pages,
  // once, for the first data packet taken from it; false elsewhere.
  bool TakeJump(const StreamClock* c, size_t* entry, int64_t* units);
  // Moves the frame count on to the clock's at the first data packet
  // after lost pages.
  void FollowClock();
  // Moves the frame count on to where the clock puts the page of packet
  // entry k, at the page's first data packet.
  void FollowPage(int64_t k);
  // Stamps the data packet just taken with its frames' times.
  void StampFrame(int64_t frames = 1);
  // Puts out what the re-packaged Vorbis stream holds, as whole pages.
  void FlushPagesTo(std::vector<uint8_t>& chunk);
  void AppendPending(const uint8_t* bytes, size_t n);
  uint32_t TakePending(uint8_t* destination, uint32_t n);
  size_t PendingSize() const { return pending.size() - pendingStart; }

  int fd = -1;
  std::vector<TrackLink> links;
  // The serial number the stream's pages carry in the link read, and that
  // link; the link of the re-packaged stream's packets.
  int32_t followSerial = -1;
  size_t pageLink = 0;
  size_t outputLink = 0;
  // Per link: its Vorbis headers (link 0's are vorbisHeaders) or its
  // native header packets; empty where not yet read.
  std::vector<std::vector<uint8_t>> linkVorbisHeaders;
  std::vector<std::vector<std::vector<uint8_t>>> linkNativeHeaders;
  // Where FlushPages puts the pages, when not the pending bytes.
  std::vector<uint8_t>* flushTarget = nullptr;
  // Positions are indexes into packets and pages; first is always 0.
  const PacketEntry* packets = nullptr;
  int64_t packetFirst = 0;
  int64_t packetEnd = 0;
  int64_t packetCursor = 0;
  const PageEntry* pages = nullptr;
  int64_t pageFirst = 0;
  int64_t pageEnd = 0;
  int64_t pageCursor = 0;
  OggSync sync;
  ogg_page page;
  ogg_packet packet;
  StreamState input;
  // The re-packaged stream (Vorbis, Opus, FLAC, Speex), made when the
  // stream is found to be one. libogg's stream calls do nothing on a null
  // state, so a state that could not be made puts out nothing.
  StreamState output;
  bool keyframe = false;
  bool isVorbis = false;
  bool isTheora = false;
  bool isText = false;
  bool isNative = false;
  NativeAudioHeader native;
  struct NativeStream {
    std::vector<std::vector<uint8_t>> headers;
    bool started = false;
    int64_t preSkip = 0;    // the re-packaged stream's
    int64_t granule = 0;    // through the last packet put in
    int64_t packetNo = 0;
    std::vector<uint8_t> held;
    bool haveHeld = false;
    bool first = true;  // as VorbisGranules::first
  };
  NativeStream nativeStream;
  int64_t time = 0;
  int64_t previousTime = 0;
  std::vector<uint8_t> pending;
  size_t pendingStart = 0;
  std::vector<uint8_t> chunk;
  std::vector<uint8_t> vorbisHeaders;
  // Granule positions of the re-packaged Vorbis stream: the block sizes
  // its headers give, the samples through the last packet put in, and the
  // packet held back until the next one shows whether it is the last.
  struct VorbisGranules {
    VorbisBlocks blocks;
    int64_t samples = 0;
    std::vector<uint8_t> held;
    int64_t heldPacketNo = 0;
    bool haveHeld = false;
    // A page has ended with a granule position above 0 since the stream
    // started.
    bool placed = false;
    size_t link = 0;  // the link whose headers gave the block sizes
  };
  std::unique_ptr<VorbisGranules> granules;
  const StreamClock* vorbisClock = nullptr;
  const StreamClock* gapClock = nullptr;
  const std::vector<int64_t>* textLeads = nullptr;
  // The gaps marked (at their place in the byte stream, with their
  // samples) and the bytes put in and taken out of the pending bytes since
  // the reading started.
  struct Gap {
    uint64_t at;
    int64_t units;
  };
  std::vector<Gap> gaps;
  uint64_t bytesQueued = 0;
  uint64_t bytesTaken = 0;
  // Reading found pages missing; the granule position of the first page
  // after them that completes a packet, until that packet is read (-1: none).
  bool holePending = false;
  int64_t holeGranule = -1;
  int32_t serial = -1;
  const StreamClock* clock = nullptr;
  // The frame the next video data packet holds, from the file's start.
  int64_t unit = 0;
  // The page entry of the packet last stamped (text).
  int64_t packetPage = 0;
  // The page entry whose start the frame count last followed.
  int64_t unitPage = 0;
  int64_t lengthField = 0;
  // OGM PCM bytes still to pass over before the first whole sample frame.
  int64_t pcmSkip = 0;
  int64_t readPosition = 0;
  // A read from readPosition found the end of the file.
  bool atEnd = false;
  bool resync = false;
};

}  // namespace container
