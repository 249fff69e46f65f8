#include "container/media_catalogue.h"

#include <cstdlib>
#include <new>

#include "container/time_math.h"

namespace container {

namespace {

template <typename T>
uint32_t Append(std::vector<T>& tracks, uint32_t& count) {
  // Running out of memory here ends the scan (std::bad_alloc).
  tracks.emplace_back();
  // Updated after the growth succeeded, so a throw leaves the count matching the list.
  count = static_cast<uint32_t>(tracks.size());
  return count - 1;
}

}  // namespace

MediaCatalogue::MediaCatalogue() { Reset(); }

MediaCatalogue::~MediaCatalogue() { FreeTracks(); }

void MediaCatalogue::Reset() {
  timeUnit = kUnitsPerMs;
  videoBytes = 0;
  duration = 0;
  videoBitCount = 0;
  width = 0;
  height = 0;
  aspectX = 0;
  aspectY = 0;
  frameRate = 0.0f;
  bitRate = 0;
  fourCC = 0;
  bufferSize = 0;
  audioCount = 0;
  textCount = 0;
  // Arrays left behind by a caller that did not free them are not kept.
  audioTracks.clear();
  textTracks.clear();
}

// Swapping with an empty vector gives the memory back; clear(), as in Reset, would keep the
// capacity.
void MediaCatalogue::FreeTracks() {
  std::vector<AudioTrackInfo>().swap(audioTracks);
  std::vector<TextTrackInfo>().swap(textTracks);
  audioCount = 0;
  textCount = 0;
}

uint32_t MediaCatalogue::AddAudioTrack() { return Append(audioTracks, audioCount); }

uint32_t MediaCatalogue::AddTextTrack() { return Append(textTracks, textCount); }

// Replaces the whole entry, byte count and duration state included, so it belongs before the
// track's first bytes and times.
void MediaCatalogue::SetAudioTrack(uint32_t index, const AudioTrackInfo& entry) {
  if (index < audioCount) audioTracks[index] = entry;
}

void MediaCatalogue::SetTextTrack(uint32_t index, const TextTrackInfo& entry) {
  if (index < textCount) textTracks[index] = entry;
}

void MediaCatalogue::AddVideoBytes(uint32_t n) { videoBytes += n; }

void MediaCatalogue::AddAudioBytes(uint32_t n, uint32_t index) {
  if (index < audioCount) audioTracks[index].bytes += n;
}

// Sets just the result. The gap values stay, so a later AdvanceAudioDuration would work the
// duration out from them again.
void MediaCatalogue::SetAudioDuration(uint32_t index, int64_t time) {
  if (index < audioCount) audioTracks[index].duration = time;
}

void MediaCatalogue::SetTextDuration(uint32_t index, int64_t timeMs) {
  if (index < textCount) textTracks[index].duration = timeMs;
}

void MediaCatalogue::SetAudioBitRate(uint32_t index, int32_t v) {
  if (index < audioCount) audioTracks[index].bitRate = v;
}

// The pointer leads into the vector: adding or freeing tracks can make it invalid.
const AudioTrackInfo* MediaCatalogue::AudioTrack(uint32_t index) const {
  return index < audioCount ? &audioTracks[index] : nullptr;
}

uint64_t MediaCatalogue::AudioBytes(uint32_t index) const {
  return index < audioCount ? audioTracks[index].bytes : 0;
}

int16_t MediaCatalogue::AudioChannels(uint32_t index) const {
  return index < audioCount ? audioTracks[index].channels : int16_t{0};
}

int32_t MediaCatalogue::AudioBitRate(uint32_t index) const {
  return index < audioCount ? audioTracks[index].bitRate : 0;
}

uint32_t MediaCatalogue::AudioSampleRate(uint32_t index) const {
  return index < audioCount ? audioTracks[index].sampleRate : 0;
}

int64_t MediaCatalogue::AudioDuration(uint32_t index) const {
  return index < audioCount ? audioTracks[index].duration : 0;
}

uint32_t MediaCatalogue::AudioFormatTag(uint32_t index) const {
  return index < audioCount ? audioTracks[index].formatTag : 0;
}

int32_t MediaCatalogue::AudioBitsPerSample(uint32_t index) const {
  return index < audioCount ? audioTracks[index].bitsPerSample : 0;
}

bool MediaCatalogue::AudioIsVorbis(uint32_t index) const {
  return index < audioCount && audioTracks[index].isVorbis;
}

int64_t MediaCatalogue::TextDuration(uint32_t index) const {
  return index < textCount ? textTracks[index].duration : 0;
}

}  // namespace container
