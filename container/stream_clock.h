// The clock of one video or audio stream: which frame or sample each page
// of the stream starts with.
//
// Frames and samples are counted packet by packet, so a stream's times run
// on however its packets are spread over pages, and a restart of the
// granule positions (a chained or joined file) simply continues the count.
// The granule positions tell where the stream starts (a capture cut out of
// a longer stream starts late) and, for OGM audio whose packets carry no
// sample count of their own, how many samples one packet holds. Where pages
// were lost (a damaged file), the first page after the gap is believed: the
// count moves on to its granule position, so that what follows the damage
// keeps its own time.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "container/audio_frames.h"
#include "container/native_audio.h"
#include "container/time_math.h"
#include "container/vorbis_blocks.h"

namespace container {

enum class ClockKind : uint8_t {
  OgmVideo,     // one frame a packet; the granule is the last frame's number
  TheoraVideo,  // the same, with the granule split in a keyframe and a delta
  OgmAudio,     // the granule is the first sample of the page's last packet
  OgmPcm,       // as OgmAudio, the samples counted from the payload bytes
  Vorbis,       // the granule is the sample after the page's last packet
  Native,       // Opus, FLAC, Speex: as Vorbis, each packet saying its samples,
                // the first ones trimmed where the stream says so
};

class StreamClock {
 public:
  // rate: frames or samples per second.
  StreamClock(ClockKind kind, double rate);
  ~StreamClock();
  StreamClock(const StreamClock&) = delete;
  StreamClock& operator=(const StreamClock&) = delete;

  ClockKind Kind() const { return kind; }
  double Rate() const { return rate; }
  void SetTheoraGranules(int32_t shift, bool countsFromOne);
  void SetPcmBlockAlign(uint32_t bytes) { pcmBlockAlign = bytes; }
  // An OGM audio stream's format tag: MPEG audio is counted by its frame
  // headers.
  void SetAudioFormat(uint32_t formatTag);
  // For OGM PCM: the bytes a reading started at page entry e passes over
  // before its first whole sample frame (the end of a frame begun on the
  // page before, where packets are not whole frames).
  int64_t PcmLeadBytes(size_t e) const;
  // A Vorbis stream's header packets, for the block size of each packet.
  void AddVorbisHeader(const ogg_packet& packet);
  // An Opus, FLAC or Speex stream's identification header.
  void SetNativeHeader(const NativeAudioHeader& header) { native = header; }
  const NativeAudioHeader& Native() const { return native; }
  // Whether a packet of a stream of this kind holds frames or samples: not
  // one of its codec's header packets. An empty packet is a data packet (a
  // dropped frame).
  bool IsDataPacket(const ogg_packet& packet) const;

  // Called for every page that completes a packet (one page entry each),
  // then for each packet the page completes. A header packet (data false)
  // holds no frame or sample. pageNumber is the page's sequence number.
  void BeginPage(int64_t granule, int64_t pageNumber = -1);
  // The stream layer found pages missing before the packets that follow.
  void NoteGap() { gapPending = true; }
  // Whether the page entry whose page has this granule position starts
  // later than the packets before it reach (pages lost before it): its
  // entry and the units it skips.
  bool JumpAt(int64_t granule, size_t* entry, int64_t* units) const;
  void AddPacket(const ogg_packet& packet, bool data);

  // After the scan: works out the stream's start and its pages' units.
  void Finish();
  bool StartKnown() const { return startKnown; }
  // The stream's first frame or sample on the granule scale, in seconds.
  double StartSeconds() const;
  // Puts the stream on the file's time line, whose zero is at fileStart
  // seconds of the granule scale (the earliest start of all streams); a
  // stream that starts before it starts at zero.
  void Place(double fileStart);

  // A chained file's next link of the track: its pages follow in the
  // track's page entries from firstEntry on, and its clock is its own (its
  // granule positions start again, its trims are its own). Pages and
  // packets added after this go to the new link's clock.
  StreamClock* AddLink(size_t firstEntry);
  // Links of the track (1 where it is not chained); link 0 is this clock.
  size_t LinkCount() const { return 1 + links.size(); }
  const StreamClock& Link(size_t i) const { return i == 0 || i > links.size() ? *this : *links[i - 1].clock; }
  StreamClock* MutableLink(size_t i) { return i == 0 || i > links.size() ? this : links[i - 1].clock.get(); }
  // The track's first page entry of link i.
  size_t LinkFirstEntry(size_t i) const { return i == 0 || i > links.size() ? 0 : links[i - 1].firstEntry; }
  // The link whose pages hold page entry e.
  size_t LinkOfEntry(size_t e) const;
  // The link pages and packets are added to.
  StreamClock* LastLink() { return links.empty() ? this : links.back().clock.get(); }
  // After Place: moves the stream on by units (a later link starts where
  // the link before it ends).
  void Shift(int64_t units) { offset = AddSaturating(offset, units); }

  // The frame or sample, counted from the file's start, that a reading
  // started at page entry e hands out first (of whichever link holds it).
  int64_t PageUnit(size_t e) const;
  // Of this link: the frame or sample, counted from its first kept one,
  // that a decoder started at its page entry e hands out first (below 0
  // where the link's beginning is cut).
  int64_t LinkSample(size_t e) const;
  // The frame or sample just after the track's last one (for Vorbis, as
  // its last granule position says), over all its links.
  int64_t EndUnit() const { return links.empty() ? OwnEnd() : links.back().clock->OwnEnd(); }
  // The same, of this link alone.
  int64_t OwnEnd() const { return AddSaturating(offset, totalUnits); }
  // A frame or sample count as 100-ns units.
  int64_t UnitTime(int64_t unit) const;
  int64_t Offset() const { return offset; }
  // The samples decoded from the stream's start that are cut off before
  // its first one on the time line (a Vorbis stream whose first granule
  // position is below the samples decoded through its page).
  int64_t StartTrim() const { return startTrim; }
  // Native audio: the samples a decoder started at the stream's first
  // packet hands out before the stream's first sample as the granule
  // positions say (Opus's pre-skip, a first granule position below the
  // samples of its page; a decoder's own delay comes on top), and the
  // samples decoded from the stream's start before page entry e's packets.
  int64_t TrimUnits() const { return trimUnits; }
  int64_t DecodedBefore(size_t e) const;

 private:
  struct Page {
    int64_t granule;      // -1: no packet ends on the page
    int64_t pageNumber;   // its sequence number; -1 where not known
    bool afterGap;        // pages were lost before its packets
    int32_t dataPackets;  // data packets the page completes
    int64_t units;        // their frames or samples; -1 where only the granules tell
    int64_t firstUnits;   // the count of the page's first data packet
    int64_t lastUnits;    // the count of its last one
    int64_t payloadBytes;  // OGM PCM: the bytes of its data packets
    int64_t fields;        // OGM audio: what its packets' length fields say
    int64_t lastField;     // and its last packet's
    bool endsStream = false;  // its last packet is the stream's last (end of stream)
  };

  int64_t PacketUnits(const ogg_packet& packet);
  int64_t LastUnitFromGranule(int64_t granule) const;
  void EstimateUnitsPerPacket();
  // OGM PCM: each page's samples from the bytes of all packets up to it.
  void CountPcmFromBytes();
  void FinishFromGranules();
  // Native audio, after the count: the trim at the start, the stream's
  // start and its end as its granule positions say.
  void FinishNative();
  // The units through page p as its granule position says; -1 where it
  // cannot say (no start known yet, or no granule position).
  int64_t ThroughFromGranule(const Page& p) const;
  // Whether the first page after page e with a granule position puts its
  // frames at or past `through` (the frames through page e).
  bool NextGranuleReaches(size_t e, int64_t through) const;
  // Where an OGM audio stream starts, from its first page with a granule
  // position (last: that position; through: the samples through the page).
  int64_t OgmAudioStart(const Page& p, int64_t last, int64_t through) const;
  // The pages lost before page e, by the pages' sequence numbers.
  int64_t LostBefore(size_t e) const;
  // The most frames or samples one page can hold, as the codec defines its
  // packets: -1 where it sets no bound.
  int64_t MostUnitsPerPage() const;
  // Whether the next page with a granule position after page e (and no
  // gap before it) is where the count from e's granule position puts it:
  // 1 it is, 0 it is not, -1 there is no such page.
  int ConfirmedByNext(size_t e, int64_t through) const;
  // Whether the units the pages lost before page e held, as its granule
  // position says, are believed.
  bool BelieveGap(size_t e, int64_t gap, int64_t through, int64_t largestPacket) const;
  // OGM MPEG audio whose granule positions count its length fields: the
  // one ratio of samples to fields all its pages keep, if they keep one.
  struct FieldRatio {
    int64_t units = 0;
    int64_t fields = 0;
    bool fixed = true;
    void Add(const Page& p);
    bool Fixed() const { return fixed && fields > 0; }
    // The samples that many fields' worth holds; 0 where it is no whole
    // number of them.
    int64_t UnitsOf(int64_t f) const;
  };
  // What CountPages keeps from page to page.
  struct Count {
    int64_t before = 0;  // the units before the page
    int64_t largestPacket = 0;
    // Whether the last page with a granule position was where the count
    // put it (the first one is, as it sets the start).
    bool granulesAgree = false;
    // OGM MPEG audio: granule positions count what the length fields say,
    // which is not always the samples (ogmmerge writes 1152 for the 576
    // samples of an MPEG-2 layer III frame). Where every page's samples
    // stand to its fields in one ratio, the frame headers' samples to the
    // fields, the granule positions measure the stream in field units: a
    // gap is measured there and turned into samples by that ratio.
    bool fieldScale = false;
    FieldRatio ratio;
    int64_t startFields = 0;
    bool fieldsAgree = false;
  };
  // The steps of Finish.
  // OGM audio whose packets do not all say their samples: each packet is
  // given the samples the granule positions give one; false where they
  // give none (the pages are then timed by their granule positions alone).
  bool CountOgmAudioFromGranules();
  // The most frames or samples a packet holds, by the pages' counts.
  int64_t LargestPacketUnits() const;
  // Each page's first unit, the gaps and holds the granule positions show,
  // the stream's start and its total; whether the second page with a
  // granule position bore out the start the first one gave.
  bool CountPages();
  // The units page e starts later than the count of the packets before it
  // (c.before) puts it: a believed gap after lost pages (kept as a jump)
  // or a held Theora picture; 0 elsewhere.
  int64_t SkippedBefore(size_t e, const Count& c);
  // What a reading started at page e hands out first, past the page's
  // start (a restarted Vorbis decoder's first packet, a PCM frame begun on
  // the page before).
  int64_t FirstUnitOnPage(size_t e) const;
  // The stream's start, from its first data page with a granule position
  // (through: the units counted through that page).
  void StartFrom(const Page& p, int64_t through, Count* c);
  // The last granule position of a data page, where they never go down;
  // -1 otherwise.
  int64_t LastRisingGranule() const;
  // Vorbis, after the count: the start where the first granule position
  // was not borne out, the padding cut from the end, the samples cut from
  // the start.
  void FinishVorbis(bool startConfirmed);
  void PlaceVorbisStartFromEnd(int64_t last);
  void TrimVorbisEnd(int64_t last, bool startConfirmed);
  // As ConfirmedByNext, in field units: whether the next page with a
  // granule position after page e is where page e's (wantedFields through
  // it) and the fields between put it.
  int FieldsConfirmedByNext(size_t e, int64_t wantedFields, int64_t startFields) const;
  // As BelieveGap, for a gap measured in field units.
  bool BelieveFieldGap(size_t e, int64_t gap, int64_t wantedFields, int64_t startFields, int64_t largestPacket) const;
  // Whether the stream's last data packet ends it (its page is the last,
  // marked end of stream) on a page with a granule position: only there
  // does the granule position cut the end of the last block.
  bool EndTrimmed() const;
  // Of a Vorbis stream: the samples of its last page beyond its granule
  // position, counted from the page with a granule position before it; 0
  // where there is none.
  int64_t EndPadding() const;
  void Release();

  struct LinkClock {
    size_t firstEntry;
    std::unique_ptr<StreamClock> clock;
  };
  std::vector<LinkClock> links;

  ClockKind kind;
  double rate;
  int32_t granuleShift = 0;
  bool theoraCountsFromOne = true;
  uint32_t pcmBlockAlign = 0;
  std::unique_ptr<MpegFrameCounter> mpeg;
  std::vector<uint32_t> pcmLead;
  std::unique_ptr<VorbisBlocks> vorbis;
  NativeAudioHeader native;
  int64_t trimUnits = 0;
  // Native audio: each page's samples decoded before it, untrimmed.
  std::vector<int64_t> decodedUnits;
  int64_t decodedTotal = 0;
  // A Vorbis stream's long block, kept from its headers.
  int64_t vorbisLongBlock = 0;
  std::vector<Page> pages;
  // The unit of each page (from the stream's first data packet), once
  // finished.
  std::vector<int64_t> pageUnits;
  // The entries that start past the count of the packets before them, with
  // the units they skip.
  struct Jump {
    size_t entry;
    int64_t units;
    int64_t granule;  // its page's
  };
  std::vector<Jump> jumps;
  bool gapPending = false;
  int64_t totalUnits = 0;
  // While finishing: what the length fields through the page say.
  int64_t fieldsThrough = 0;
  int64_t unitsPerPacket = 0;
  bool startKnown = false;
  int64_t startUnit = 0;
  // The samples cut from the stream's beginning (a Vorbis start trim).
  int64_t startTrim = 0;
  int64_t offset = 0;
};

// The frames a video data packet of a stream of this kind lasts.
int64_t VideoPacketFrames(ClockKind kind, const ogg_packet& packet);

}  // namespace container
