// The Ogg container reader: scans an Ogg/OGM file once, recognises its
// streams, times and indexes their pages and fills the media catalogue.
#pragma once

#include <ogg/ogg.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "container/format.h"
#include "container/index.h"

namespace container {

struct StreamStateDeleter {
  void operator()(ogg_stream_state* state) const;
};
using StreamState = std::unique_ptr<ogg_stream_state, StreamStateDeleter>;

// Size of one block read from the file.
inline constexpr int kReadBlock = 32768;

class COgm : public CFormat {
 public:
  explicit COgm(MediaCatalogue* owner);
  ~COgm() override;

  bool Open(const platform::WCHAR* path) override;
  bool Scan(ProgressSink* sink) override;

  // Inspection of what the scan built.
  int32_t VideoSerial() const { return videoSerial; }
  bool VideoIsTheora() const { return videoIsTheora; }
  int32_t GranuleShift() const { return granuleShift; }
  int64_t FrameDuration() const { return frameDuration; }
  int64_t VideoStartOffset() const { return videoStartOffset; }
  int64_t TextZeroMark() const { return textZeroMark; }
  int64_t TextTimeOffset() const { return textTimeOffset; }
  const PacketIndex& Packets() const { return packetIndex; }
  const PageIndex& Pages() const { return pageIndex; }
  // The serial number of an audio or text track; -1 for an index out of range.
  int32_t AudioSerial(uint32_t index) const;
  int32_t TextSerial(uint32_t index) const;
  // A stored Theora header (0 identification, 1 comment, 2 setup).
  const std::vector<uint8_t>& TheoraHeader(int slot) const { return theoraHeaders.at(slot); }
  // Bytes held by both indexes.
  uint64_t IndexBytes() const;
  uint64_t IndexedPackets() const;

 protected:
  int32_t ReadPage(ogg_sync_state* sync, ogg_page* page);
  bool ProcessFirstPage(ogg_page* page);
  bool ProcessPage(ogg_page* page);
  StreamState NewStreamState(ogg_page* page);
  void BeginProgress(ProgressSink* sink);
  bool TickProgress(ProgressSink* sink);

 private:
  // Header recognition, one function a kind.
  bool AddVorbisAudio(ogg_page* page, StreamState state, const ogg_packet& packet);
  void AddOgmAudio(ogg_page* page, StreamState state, const ogg_packet& packet);
  void AddOgmVideo(ogg_page* page, StreamState state, const ogg_packet& packet);
  void AddOgmText(ogg_page* page, StreamState state, const ogg_packet& packet);
  void AddTheoraVideo(ogg_page* page, StreamState state, const ogg_packet& packet);
  void StoreTheoraHeader(int slot, const ogg_packet& packet);

  // Page timing.
  bool OnVideoPage(ogg_page* page);
  void OnAudioPage(uint32_t index, ogg_page* page);
  void OnTextPage(uint32_t index, ogg_page* page);

  // Registry growth.
  uint32_t AddAudioStream();
  uint32_t AddTextStream();

  // Index recording.
  void RecordFirstPage(int32_t serial, const ogg_packet& packet, bool keyframe);
  std::vector<PacketEntry>& PacketsOf(int32_t serial);
  std::vector<PageEntry>& PagesOf(int32_t serial);

  void ComputeBitRates();
  void ReleaseAll();

  double inverseFileSize = 0.0;
  int32_t lastPercent = -1;
  int64_t pageOffset = 0;
  int64_t scanPosition = 0;
  // Position of the buffered stream: the bytes read from it so far.
  int64_t filePosition = 0;

  int32_t videoSerial = -1;
  StreamState videoStream;
  std::vector<StreamState> audioStreams;
  std::vector<int32_t> audioSerials;
  std::vector<StreamState> textStreams;
  std::vector<int32_t> textSerials;

  int64_t frameDuration = 0;
  int64_t videoStartOffset = 0;
  int64_t textZeroMark = 0;
  int64_t textTimeOffset = 0;
  bool videoIsTheora = false;

  PacketIndex packetIndex;
  PageIndex pageIndex;

  int32_t selectedAudio = 0;
  int32_t selectedText = 0;

  std::array<std::vector<uint8_t>, 3> theoraHeaders;
};

}  // namespace container
