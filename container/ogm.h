// The Ogg container reader: scans an Ogg/OGM file once, recognises its
// streams, times and indexes their pages and fills the media catalogue.
#pragma once

#include <ogg/ogg.h>

#include <array>
#include <map>
#include <cstdint>
#include <memory>
#include <vector>

#include "container/comment_headers.h"
#include "container/format.h"
#include "container/index.h"
#include "container/native_audio.h"
#include "container/ogg_state.h"
#include "container/skipped_streams.h"
#include "container/stream_clock.h"

namespace container {

class CStreamReader;

// Size of one block read from the file.
inline constexpr int kReadBlock = 32768;
// The most bytes one Ogg page takes: its header with 255 lacing values and
// 255 segments of 255 bytes.
inline constexpr int64_t kLargestPageBytes = 27 + 255 + 255 * 255;
// A stretch of the file this long that holds no page (holes of a sparse
// file not counted) ends the scan: what lies beyond is taken to be no part
// of the file. No damage a real file shows comes near it.
inline constexpr int64_t kLongestStretchWithoutPage = int64_t{64} << 20;

class COgm : public CFormat {
 public:
  explicit COgm(MediaCatalogue* owner);
  ~COgm() override;

  bool Open(const platform::WCHAR* path) override;
  ScanOutcome Scan(ProgressSink* sink) override;
  // After an Open that failed: the errno of the system's failure to open or
  // read the file (as crt::_wfopen gives it), or 0 where the file opened
  // and its bytes are no Ogg.
  int OpenError() const { return openError; }

  // Inspection of what the scan built.
  int32_t VideoSerial() const { return videoSerial; }
  bool VideoIsTheora() const { return videoIsTheora; }
  int32_t GranuleShift() const { return granuleShift; }
  int64_t FrameDuration() const { return frameDuration; }
  // Where the file's time line starts, in milliseconds of the text
  // granule scale (the earliest start of all its streams).
  int64_t FileStartMs() const { return fileStartMs; }
  // The clock of a video or audio stream, or none.
  const StreamClock* ClockOf(int32_t serial) const;
  int64_t TextZeroMark() const { return textZeroMark; }
  int64_t TextTimeOffset() const { return textTimeOffset; }
  const PacketIndex& Packets() const { return packetIndex; }
  const PageIndex& Pages() const { return pageIndex; }
  // The serial number of an audio or text track; -1 for an index out of range.
  int32_t AudioSerial(uint32_t index) const;
  int32_t TextSerial(uint32_t index) const;
  // A stored Theora header (0 identification, 1 comment, 2 setup).
  const std::vector<uint8_t>& TheoraHeader(int slot) const { return theoraHeaders.at(slot); }
  // The same of one link of the video track (its place in
  // LinksOf(VideoSerial())): link 0's are TheoraHeader's; empty where the
  // link has none.
  const std::vector<uint8_t>& TheoraLinkHeader(size_t link, int slot) const;
  // The links of a chained file: the byte position each starts at (one
  // entry, 0, for a file that is not chained).
  const std::vector<int64_t>& LinkOffsets() const { return linkOffsets; }
  // The links of a track (by its key, the serial of its first stream).
  const std::vector<TrackLink>* LinksOf(int32_t key) const;
  // The streams the scan found and does not use, in the order of their
  // first pages.
  const std::vector<SkippedStream>& SkippedStreams() const { return skippedStreams; }
  // The comment fields of each stream whose second packet is a comment
  // header (the others are left out), read from the file in one pass from
  // the first stream's first page to the pages that complete the second
  // packets; false when the file could not be read.
  bool ReadCommentHeaders(std::map<int32_t, CommentFields>* comments) const;
  // Lists the video stream among them, in the place of its first page, when
  // it is left unread after the scan (its decoder cannot be set up): what it
  // carries and why. A second call changes nothing.
  void SkipVideo(const std::string& what, const std::string& why);
  // Bytes held by both indexes.
  uint64_t IndexBytes() const;
  uint64_t IndexedPackets() const;

  // Per-track operations on the readers built at the end of the scan.
  CStreamReader* FindReader(int32_t serial) const;
  size_t ReaderCount() const { return readers.size(); }
  CStreamReader* ReaderAt(size_t i) const;
  bool HasVideo() const { return videoSerial != -1; }
  bool HasAudio() const;
  bool HasText() const;
  int32_t AudioTrackCount() const;
  int32_t TextTrackCount() const;
  int64_t GetVideoPreviousTime() const;
  int64_t GetVideoTime() const;
  int64_t GetAudioTime() const;
  int64_t GetTextPreviousTime() const;
  // The duration (ms) the text packet read last gives in its length field.
  int64_t GetTextPacketDuration() const;
  // The selected audio track is uncompressed PCM.
  bool AudioIsPcm() const;
  // Whether the selected track is Vorbis, whose decoder starts only after
  // the three headers.
  bool AudioIsVorbis() const;
  // Whether the selected track's byte stream is re-packaged with its
  // header packets in front (Vorbis, Opus, FLAC, Speex): a decoder starts
  // only on them.
  bool AudioStartsWithHeaders() const;
  // The samples of the file's time line before the selected audio track's
  // first one (a track that starts after the file does).
  int64_t AudioLeadSamples() const;
  // The sample on the file's time line that the selected audio track's
  // decoder hands out first when read from its start: the lead, or minus
  // the samples cut from its beginning (a Vorbis start trim).
  int64_t AudioFirstSample() const;
  // The sample, on the file's time line, after the selected audio track's
  // last one where the stream says where it ends (Vorbis, Opus, FLAC,
  // Speex); -1 otherwise.
  int64_t AudioEndSample() const;
  bool SeekVideoTo(int64_t time);
  // The video keyframe SeekVideoTo(time) would start from (its packet
  // entry), without moving the reader; false where it could not seek.
  bool FindVideoKeyframe(int64_t time, int64_t* keyPacket) const;
  // The most video packets from one keyframe to the next; 0 without video.
  int64_t LongestVideoKeyframeRun() const;
  bool SeekAudioTo(int64_t time);
  bool SeekTextTo(int64_t timeMs);
  int32_t ReadVideoPacket(const uint8_t** data, bool* keyframe, bool* got);
  int32_t ReadTextPacket(const uint8_t** data, bool* keyframe, bool* got);
  bool SelectTextTrack(int32_t index);
  int32_t SelectedAudio() const { return selectedAudio; }
  int32_t SelectedText() const { return selectedText; }

  // Codec descriptors.
  bool SelectAudioTrack(int32_t index);
  bool BuildAudioFormat();
  const std::vector<uint8_t>& AudioFormatBlock() const { return audioFormatBlock; }
  // The three Theora headers as one block, each behind its size in two
  // bytes, high byte first (the low 16 bits of a larger size): six zero
  // bytes without Theora. TheoraHeaderBytes: the headers' own bytes. Of
  // the video track's first link, or of the link given: each link of a
  // chained file has headers of its own, which a decoder set up for another
  // link's (other quantisation or Huffman tables) does not decode.
  std::vector<uint8_t> TheoraHeaderBlock(size_t link = 0) const;
  uint64_t TheoraHeaderBytes(size_t link = 0) const;
  // The link of the video track (its place in LinksOf(VideoSerial())) the
  // video packet read last is in; 0 before any and without links.
  size_t VideoPacketLink() const;

  // Audio byte stream of the selected track. With gap, it stops where
  // pages were lost from the track (CStreamReader::ReadBytes).
  uint32_t ReadAudioBytes(uint8_t* destination, uint32_t n, int64_t* gap = nullptr);

 protected:
  int32_t ReadPage(ogg_sync_state* sync, ogg_page* page);
  // In a stretch without pages: passes over a hole of a sparse file at the
  // read position. -1: the rest of the file is a hole; 1: a hole was
  // passed; 0: none.
  int PassHole(ogg_sync_state* sync);
  bool ProcessFirstPage(ogg_page* page);
  // After ProcessFirstPage: a stream it left unused is listed.
  void NoteSkipped(ogg_page* page);
  bool ProcessPage(ogg_page* page);
  void BeginProgress(ProgressSink* sink);
  bool TickProgress(ProgressSink* sink);

 private:
  // Header recognition, one function a kind.
  // AddVorbisAudio takes the state only when the header is Vorbis's.
  bool AddVorbisAudio(ogg_page* page, StreamState& state, const ogg_packet& packet);
  void AddOgmAudio(ogg_page* page, StreamState state, const ogg_packet& packet);
  void AddNativeAudio(ogg_page* page, StreamState state, const ogg_packet& packet,
                      const NativeAudioHeader& header);
  void AddOgmVideo(ogg_page* page, StreamState state, const ogg_packet& packet);
  void AddOgmText(ogg_page* page, StreamState state, const ogg_packet& packet);
  void AddTheoraVideo(ogg_page* page, StreamState state, const ogg_packet& packet);
  void StoreTheoraHeader(int slot, const ogg_packet& packet);

  // Page timing.
  // The time (ms) the text page carries: its last cue's start.
  int64_t OnTextPage(uint32_t index, ogg_page* page);
  // After a text page's cues are taken: the track lasts to the end of its
  // last cue (its start, the page's time, and what its length field says).
  void EndTextAtLastCue(uint32_t index, int64_t pageTime, const std::vector<int64_t>& lengths);

  // Chained files. Before each page: notes where a link starts (first pages
  // after every stream of the link before has ended).
  void FollowLinks(ogg_page* page);
  size_t CurrentLink() const { return linkOffsets.size() - 1; }
  // The key a newly recognised stream's track is kept under: its serial
  // number, or one of its own where an earlier link's track has it.
  int32_t NewTrackKey(ogg_page* page);
  // Whether the track may take a stream of the current link: a track
  // continues once a link, and only from an earlier one.
  bool LinkFree(int32_t key) const;
  // Maps the stream to the track's next link: the stream state, the clock
  // of the link (returned) and the link's first entries.
  StreamClock* JoinTrack(ogg_page* page, StreamState& state, int32_t key, StreamState& trackState);
  bool ContinueVorbis(ogg_page* page, StreamState& state, const ogg_packet& packet);
  bool ContinueNative(ogg_page* page, StreamState& state, const ogg_packet& packet,
                      const NativeAudioHeader& header);
  bool ContinueOgm(ogg_page* page, StreamState& state, const ogg_packet& packet);
  bool ContinueTheora(ogg_page* page, StreamState& state, const ogg_packet& packet);
  // Keeps a Theora header of the video track's current link.
  void StoreTheoraLinkHeader(int slot, const ogg_packet& packet);

  // Registry growth.
  uint32_t AddAudioStream();
  uint32_t AddTextStream();

  // Index recording.
  void RecordFirstPage(int32_t serial, const ogg_packet& packet, bool keyframe);
  void AddIndexes(int32_t serial);
  void RecordCueLeads(int32_t serial, size_t firstPacket, const std::vector<int64_t>& lengths);
  std::vector<PacketEntry>& PacketsOf(int32_t serial);
  std::vector<PageEntry>& PagesOf(int32_t serial);

  void BuildReaders();
  // The scan's stream state of a serial, handed to its reader.
  StreamState TakeStreamState(int32_t serial);
  StreamClock* AddClock(int32_t serial, ClockKind kind, double rate);
  StreamClock* MutableClockOf(int32_t serial);
  void FinishTimeline();
  void ComputeBitRates();
  CStreamReader* VideoReader() const;
  CStreamReader* AudioReader() const;
  CStreamReader* TextReader() const;
  void ReleaseAll();

  // The scan's sink, told of the bytes read in a stretch without pages as
  // well as of the pages found.
  ProgressSink* progressSink = nullptr;
  // Where the last page found ends, the holes of a sparse file passed
  // since it added; where to look for the next hole.
  int64_t lastPageEnd = 0;
  int64_t nextHoleCheck = 0;
  double inverseFileSize = 0.0;
  int32_t lastPercent = -1;
  int64_t pageOffset = 0;
  int64_t scanPosition = 0;
  // Position of the buffered stream: the bytes read from it so far.
  int64_t filePosition = 0;

  // The state each first page is tried in. A page that starts no stream
  // leaves it for the next one, so a file of many unknown or refused
  // streams does not make and free a state for each.
  StreamState probeState;

  int openError = 0;
  int32_t videoSerial = -1;
  StreamState videoStream;
  std::vector<StreamState> audioStreams;
  std::vector<int32_t> audioSerials;
  std::vector<StreamState> textStreams;
  std::vector<int32_t> textSerials;

  // Chained links: where each starts; of the current one, its streams
  // (serial: ended), whether a page that starts no stream has come, and
  // which track each of its serial numbers feeds.
  std::vector<int64_t> linkOffsets{0};
  std::map<int32_t, bool> linkStreams;
  bool linkHasData = false;
  std::map<int32_t, int32_t> linkTracks;
  // Per track key: its links, and the link each is in.
  std::map<int32_t, std::vector<TrackLink>> trackLinks;
  std::map<int32_t, std::vector<size_t>> trackLinkNumbers;
  // The next key a track whose serial is taken may get.
  int32_t nextOwnKey = -2;
  // Per text track key, for each later link: the offset the text timing
  // gave its granule positions.
  std::map<int32_t, std::vector<int64_t>> textLinkOffsets;
  // The first link's OGM stream headers, which a later link's must match.
  std::vector<uint8_t> ogmVideoHeader;
  std::map<int32_t, std::vector<uint8_t>> ogmAudioHeaders;

  int64_t frameDuration = 0;
  int64_t videoFramesSeen = 0;
  int64_t fileStartMs = 0;
  std::map<int32_t, std::unique_ptr<StreamClock>> clocks;
  int64_t textZeroMark = 0;
  int64_t textTimeOffset = 0;
  // Per text track: the last positive granule position, the offset its
  // granules are given since they last started again, and the time reached.
  struct TextTrackTiming {
    int64_t lastGranule = 0;
    int64_t offset = 0;
    int64_t reached = 0;
  };
  std::vector<TextTrackTiming> textTracks;
  // Per text stream: for each packet entry, the milliseconds its cue starts
  // before its page's time (0 for a page's last cue).
  std::map<int32_t, std::vector<int64_t>> textLeads;
  bool videoIsTheora = false;

  PacketIndex packetIndex;
  PageIndex pageIndex;

  int32_t selectedAudio = 0;
  int32_t selectedText = 0;

  std::vector<std::unique_ptr<CStreamReader>> readers;

  std::vector<SkippedStream> skippedStreams;
  // The skipped streams listed before the video stream's first page; -1
  // before that page.
  int64_t videoSkipPlace = -1;
  bool videoSkipped = false;
  std::array<std::vector<uint8_t>, 3> theoraHeaders;
  // The Theora headers of the video track's later links (link 1 first).
  std::vector<std::array<std::vector<uint8_t>, 3>> theoraLinkHeaders;
  std::vector<uint8_t> audioFormatBlock;
};

}  // namespace container
