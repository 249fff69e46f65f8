// The record of everything one scan learns about a file: the video format,
// the audio and text tracks, their durations, byte counts and bit rates.
#pragma once

#include <cstdint>
#include <vector>

namespace container {

struct AudioTrackInfo {
  int16_t channels = 0;
  int32_t bitRate = 0;
  uint32_t sampleRate = 0;
  int64_t duration = 0;
  uint64_t bytes = 0;
  uint32_t formatTag = 0;
  int32_t bitsPerSample = 0;
  bool isVorbis = false;
};

struct TextTrackInfo {
  int64_t duration = 0;  // milliseconds
};

class MediaCatalogue {
 public:
  MediaCatalogue();
  ~MediaCatalogue();
  MediaCatalogue(const MediaCatalogue&) = delete;
  MediaCatalogue& operator=(const MediaCatalogue&) = delete;

  // Every member back to its initial value; the arrays must have been freed.
  void Reset();
  void FreeTracks();
  uint32_t AddAudioTrack();
  uint32_t AddTextTrack();
  void SetAudioTrack(uint32_t index, const AudioTrackInfo& entry);
  void SetTextTrack(uint32_t index, const TextTrackInfo& entry);

  void AddVideoBytes(uint32_t n);
  void AddAudioBytes(uint32_t n, uint32_t index);

  // Durations worked out once the whole file has been seen.
  void SetVideoDuration(int64_t time) { duration = time; }
  void SetAudioDuration(uint32_t index, int64_t time);
  void SetTextDuration(uint32_t index, int64_t timeMs);

  // Video setters.
  void SetFrameRate(float v) { frameRate = v; }
  void SetWidth(int32_t v) { width = v; }
  void SetHeight(int32_t v) { height = v; }
  void SetAspectX(int32_t v) { aspectX = v; }
  void SetAspectY(int32_t v) { aspectY = v; }
  void SetBitRate(int32_t v) { bitRate = v; }
  void SetVideoBitCount(int32_t v) { videoBitCount = v; }
  void SetFourCC(uint32_t v) { fourCC = v; }
  void SetBufferSize(int64_t v) { bufferSize = v; }
  void SetAudioBitRate(uint32_t index, int32_t v);

  // Video getters.
  int64_t TimeUnit() const { return timeUnit; }
  float FrameRate() const { return frameRate; }
  int32_t Width() const { return width; }
  int32_t Height() const { return height; }
  int32_t AspectX() const { return aspectX; }
  int32_t AspectY() const { return aspectY; }
  int64_t Duration() const { return duration; }
  uint64_t VideoBytes() const { return videoBytes; }
  int32_t BitRate() const { return bitRate; }
  int32_t VideoBitCount() const { return videoBitCount; }
  uint32_t FourCC() const { return fourCC; }
  int64_t BufferSize() const { return bufferSize; }
  uint32_t AudioCount() const { return audioCount; }
  uint32_t TextCount() const { return textCount; }

  // Audio getters by index; 0, false or none for an index out of range.
  const AudioTrackInfo* AudioTrack(uint32_t index) const;
  uint64_t AudioBytes(uint32_t index) const;
  int16_t AudioChannels(uint32_t index) const;
  int32_t AudioBitRate(uint32_t index) const;
  uint32_t AudioSampleRate(uint32_t index) const;
  int64_t AudioDuration(uint32_t index) const;
  uint32_t AudioFormatTag(uint32_t index) const;
  int32_t AudioBitsPerSample(uint32_t index) const;
  bool AudioIsVorbis(uint32_t index) const;

  // Text getters by index.
  int64_t TextDuration(uint32_t index) const;

 private:
  int64_t timeUnit;
  uint64_t videoBytes;
  int64_t duration;
  int32_t videoBitCount;
  int32_t width;
  int32_t height;
  int32_t aspectX;
  int32_t aspectY;
  float frameRate;
  int32_t bitRate;
  uint32_t fourCC;
  int64_t bufferSize;
  uint32_t audioCount;
  std::vector<AudioTrackInfo> audioTracks;
  std::vector<TextTrackInfo> textTracks;
  uint32_t textCount;
};

}  // namespace container
