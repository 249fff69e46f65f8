// The readers built at the end of the scan and the per-track operations on
// the video, the selected audio track and the selected text track.
#include <algorithm>
#include <climits>
#include <new>

#include "container/ogm.h"
#include "container/stream_reader.h"

namespace container {

void COgm::BuildReaders() {
  readers.clear();
  readers.reserve(packetIndex.size());
  auto page = pageIndex.begin();
  for (auto packets = packetIndex.begin(); packets != packetIndex.end(); ++packets, ++page) {
    auto reader = std::make_unique<CStreamReader>();
    // A track of a chained file reads each link's pages by that link's
    // serial number, within the bytes of its link.
    if (auto links = trackLinks.find(packets->first); links != trackLinks.end()) {
      for (TrackLink& l : links->second) {
        const auto next = std::upper_bound(linkOffsets.begin(), linkOffsets.end(), l.fileStart);
        l.fileEnd = next == linkOffsets.end() ? INT64_MAX : *next;
      }
      reader->SetLinks(links->second);
    }
    // A reader that cannot be opened stays in the array and reads nothing.
    reader->OpenStream(file, packets->first, packets->second, page->second, TakeStreamState(packets->first));
    if (packets->first == videoSerial) reader->SetClock(ClockOf(videoSerial));
    if (reader->IsVorbis()) reader->SetVorbisClock(ClockOf(packets->first));
    if (packets->first != videoSerial) reader->SetGapClock(ClockOf(packets->first));
    if (auto leads = textLeads.find(packets->first); leads != textLeads.end()) reader->SetTextLeads(&leads->second);
    readers.push_back(std::move(reader));
  }
  // The scan's states of streams without a reader are done with too.
  videoStream.reset();
  for (auto& s : audioStreams) s.reset();
  for (auto& s : textStreams) s.reset();
}

// Hands over ownership of the scan's state for a serial. The slot it came from is left empty, so
// the same state is not given out twice; nullptr means that none is left.
StreamState COgm::TakeStreamState(int32_t serial) {
  if (serial == videoSerial && videoStream) return std::move(videoStream);
  for (size_t i = 0; i < audioSerials.size() && i < audioStreams.size(); ++i) {
    if (audioSerials[i] == serial && audioStreams[i]) return std::move(audioStreams[i]);
  }
  for (size_t i = 0; i < textSerials.size() && i < textStreams.size(); ++i) {
    if (textSerials[i] == serial && textStreams[i]) return std::move(textStreams[i]);
  }
  return nullptr;
}

// The result is owned by readers and is no longer valid once BuildReaders clears that array.
CStreamReader* COgm::FindReader(int32_t serial) const {
  for (const auto& r : readers) {
    if (r->Serial() == serial) return r.get();
  }
  return nullptr;
}

CStreamReader* COgm::ReaderAt(size_t i) const { return i < readers.size() ? readers[i].get() : nullptr; }

bool COgm::HasAudio() const { return catalogue->AudioCount() > 0; }

bool COgm::HasText() const { return catalogue->TextCount() > 0; }

int32_t COgm::AudioTrackCount() const { return static_cast<int32_t>(catalogue->AudioCount()); }

int32_t COgm::TextTrackCount() const { return static_cast<int32_t>(catalogue->TextCount()); }

CStreamReader* COgm::VideoReader() const {
  return videoSerial == -1 ? nullptr : FindReader(videoSerial);
}

// The selection is an index into audioSerials, and the serial found there leads to the reader. A
// negative or too large index means that no track is selected and gives nullptr, which the callers
// below turn into a neutral result.
CStreamReader* COgm::AudioReader() const {
  if (selectedAudio < 0 || static_cast<size_t>(selectedAudio) >= audioSerials.size()) return nullptr;
  return FindReader(audioSerials[static_cast<size_t>(selectedAudio)]);
}

CStreamReader* COgm::TextReader() const {
  if (selectedText < 0 || static_cast<size_t>(selectedText) >= textSerials.size()) return nullptr;
  const int32_t serial = textSerials[static_cast<size_t>(selectedText)];
  // A serial of -1 is treated as no stream, as in VideoReader.
  if (serial == -1) return nullptr;
  return FindReader(serial);
}

// 0 is returned both for a time of zero and when there is no video reader, so a caller that must
// tell them apart has to check VideoReader.
int64_t COgm::GetVideoPreviousTime() const {
  const CStreamReader* r = VideoReader();
  return r ? r->PreviousTime() : 0;
}

int64_t COgm::GetVideoTime() const {
  const CStreamReader* r = VideoReader();
  return r ? r->Time() : 0;
}

int64_t COgm::GetAudioTime() const {
  const CStreamReader* r = AudioReader();
  return r ? r->Time() : 0;
}

int64_t COgm::GetTextPreviousTime() const {
  const CStreamReader* r = TextReader();
  return r ? r->PreviousTime() : 0;
}

int64_t COgm::GetTextPacketDuration() const {
  const CStreamReader* r = TextReader();
  return r ? r->LengthField() : 0;
}

// The answer comes from the kind of clock the scan gave the stream, not from the format tag in the
// catalogue.
bool COgm::AudioIsPcm() const {
  const CStreamReader* r = AudioReader();
  const StreamClock* c = r ? ClockOf(r->Serial()) : nullptr;
  return c != nullptr && c->Kind() == ClockKind::OgmPcm;
}

bool COgm::AudioIsVorbis() const {
  const CStreamReader* r = AudioReader();
  const StreamClock* c = r ? ClockOf(r->Serial()) : nullptr;
  return c != nullptr && c->Kind() == ClockKind::Vorbis;
}

// Applies to each kind of audio clock, unlike AudioEndSample; without a reader or clock the lead
// is 0.
int64_t COgm::AudioLeadSamples() const {
  const CStreamReader* r = AudioReader();
  const StreamClock* c = r ? ClockOf(r->Serial()) : nullptr;
  return c != nullptr ? c->Offset() : 0;
}

int64_t COgm::AudioFirstSample() const {
  const CStreamReader* r = AudioReader();
  const StreamClock* c = r ? ClockOf(r->Serial()) : nullptr;
  return c != nullptr ? c->PageUnit(0) : 0;
}

bool COgm::AudioStartsWithHeaders() const {
  const CStreamReader* r = AudioReader();
  const StreamClock* c = r ? ClockOf(r->Serial()) : nullptr;
  return c != nullptr && (c->Kind() == ClockKind::Vorbis || c->Kind() == ClockKind::Native);
}

int64_t COgm::AudioEndSample() const {
  const CStreamReader* r = AudioReader();
  const StreamClock* c = r ? ClockOf(r->Serial()) : nullptr;
  return c != nullptr && (c->Kind() == ClockKind::Vorbis || c->Kind() == ClockKind::Native) ? c->EndUnit() : -1;
}

// Video is positioned on a keyframe, since decoding cannot start at a frame that depends on
// earlier ones. Audio and text below are positioned by page.
bool COgm::SeekVideoTo(int64_t t) {
  CStreamReader* r = VideoReader();
  return r != nullptr && r->SeekToKeyframe(t);
}

bool COgm::FindVideoKeyframe(int64_t t, int64_t* keyPacket) const {
  const CStreamReader* r = VideoReader();
  return r != nullptr && r->FindKeyframe(t, keyPacket, nullptr);
}

int64_t COgm::LongestVideoKeyframeRun() const {
  const CStreamReader* r = VideoReader();
  return r != nullptr ? r->LongestKeyframeRun() : 0;
}

bool COgm::SeekAudioTo(int64_t t) {
  CStreamReader* r = AudioReader();
  return r != nullptr && r->SeekToPage(t);
}

// Text page times are in milliseconds, so the target must be too.
bool COgm::SeekTextTo(int64_t timeMs) {
  CStreamReader* r = TextReader();
  return r != nullptr && r->SeekToPage(timeMs);
}

int32_t COgm::ReadVideoPacket(const uint8_t** data, bool* keyframe, bool* got) {
  *got = false;
  // got is cleared first, so a file without video reports 0 bytes and no packet instead of leaving
  // the caller's flag unset.
  CStreamReader* r = VideoReader();
  if (r == nullptr) return 0;
  return r->ReadPacket(data, keyframe, got);
}

int32_t COgm::ReadTextPacket(const uint8_t** data, bool* keyframe, bool* got) {
  *got = false;
  CStreamReader* r = TextReader();
  if (r == nullptr) return 0;
  return r->ReadPacket(data, keyframe, got);
}

// An index out of range leaves the current selection as it is. A valid one only changes which
// reader TextReader finds and does not move that reader.
bool COgm::SelectTextTrack(int32_t index) {
  if (index < 0 || index >= TextTrackCount()) return false;
  selectedText = index;
  return true;
}

// gap is optional. It is cleared before the early returns, so a caller never sees an old gap when
// there is no audio to read.
uint32_t COgm::ReadAudioBytes(uint8_t* destination, uint32_t n, int64_t* gap) {
  if (gap != nullptr) *gap = 0;
  if (!HasAudio()) return 0;
  CStreamReader* r = AudioReader();
  if (r == nullptr) return 0;
  return r->ReadBytes(destination, n, gap);
}

}  // namespace container
