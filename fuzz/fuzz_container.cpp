// A file made of the fuzzer's bytes, read by the container layer alone, with
// no decoder: the open and the scan, every stream's packets to their end
// (the video, each audio track's byte stream, Vorbis re-packaged, each text
// track), the codec descriptors, then seeks on every track and reads after
// them. Fast enough to try many file layouts. The file is held in memory
// (fuzz/memory_files.h): the container's opens, duplicates, seeks and reads
// of it do not go to the kernel.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "container/media_catalogue.h"
#include "container/ogm.h"
#include "fuzz/memory_files.h"

namespace {

// Reading loops stop here even when a stream never seems to end; an input
// of at most a few hundred kilobytes holds far fewer packets than this.
constexpr int kMaxReads = 20000;
// The audio path's piece size (16348, not 16384, as the component reads).
constexpr uint32_t kPiece = 16348;
constexpr int kReadsAfterSeek = 8;
constexpr size_t kSeekRounds = 4;

// What the audio byte stream is read into, made once.
std::vector<uint8_t> audioBuffer;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_container: %s\n", what);
    std::abort();
  }
}

// Reads every byte a packet claims, so that a length beyond the packet
// shows up under AddressSanitizer: a copy is checked over its whole range
// at once, where a loop would be checked (and traced) byte by byte.
std::vector<uint8_t> scratch;
void Touch(const uint8_t* data, int32_t n) {
  if (data == nullptr || n <= 0) return;
  if (scratch.size() < static_cast<size_t>(n)) scratch.resize(static_cast<size_t>(n));
  std::memcpy(scratch.data(), data, static_cast<size_t>(n));
}

void ReadVideo(container::COgm& ogm, int reads = kMaxReads) {
  for (int i = 0; i < reads; ++i) {
    const uint8_t* data = nullptr;
    bool keyframe = false;
    bool got = false;
    const int32_t n = ogm.ReadVideoPacket(&data, &keyframe, &got);
    if (!got) break;
    if (n > 0) Touch(data, n);
    (void)ogm.GetVideoPreviousTime();
    // The link the packet is in, and the headers its decoder is set up
    // with.
    const size_t link = ogm.VideoPacketLink();
    const size_t links =
        ogm.LinksOf(ogm.VideoSerial()) != nullptr ? ogm.LinksOf(ogm.VideoSerial())->size() : 1;
    Check(link < links, "VideoPacketLink names a link the video track does not have");
    (void)ogm.TheoraHeaderBlock(link);
  }
}

void ReadText(container::COgm& ogm, int reads = kMaxReads) {
  for (int i = 0; i < reads; ++i) {
    const uint8_t* data = nullptr;
    bool keyframe = false;
    bool got = false;
    const int32_t n = ogm.ReadTextPacket(&data, &keyframe, &got);
    if (!got) break;
    if (n > 0) Touch(data, n);
    (void)ogm.GetTextPacketDuration();
  }
}

// As the component reads a track: stopping at the gaps of lost pages.
void ReadAudio(container::COgm& ogm, int reads = kMaxReads) {
  for (int i = 0; i < reads; ++i) {
    int64_t gap = -1;
    const uint32_t n = ogm.ReadAudioBytes(audioBuffer.data(), kPiece, &gap);
    Check(n <= kPiece, "ReadAudioBytes gave more than asked for");
    Check(gap >= 0 && (gap == 0 || n == 0), "ReadAudioBytes handed out bytes and a gap at once");
    if (n == 0 && gap == 0) break;
  }
}

// A time from the input's own bytes, so that an input replays the same way.
int64_t TimeFrom(const uint8_t* data, size_t size, size_t at, int64_t span) {
  if (size == 0 || span <= 0) return 0;
  const uint64_t v = static_cast<uint64_t>(data[at % size]) << 8 | data[(at * 7 + 1) % size];
  return static_cast<int64_t>(v % static_cast<uint64_t>(span + 1)) - 1;
}

void ReadFile(const uint8_t* data, size_t size) {
  container::MediaCatalogue catalogue;
  container::COgm ogm(&catalogue);
  if (!ogm.Open(memory_files::kPath)) return;
  if (ogm.Scan(nullptr) != container::ScanOutcome::Finished) return;

  ReadVideo(ogm);
  ogm.TheoraHeaderBlock();
  // Selecting a track builds its format block; a track whose format has
  // no block is not read.
  std::vector<bool> selectable(static_cast<size_t>(ogm.AudioTrackCount()), false);
  for (int32_t t = 0; t < ogm.AudioTrackCount(); ++t) {
    if (!ogm.SelectAudioTrack(t)) continue;
    selectable[static_cast<size_t>(t)] = true;
    ReadAudio(ogm);
  }
  for (int32_t t = 0; t < ogm.TextTrackCount(); ++t) {
    if (ogm.SelectTextTrack(t)) ReadText(ogm);
  }

  // Seeks anywhere, before the start and past the end included, each
  // followed by a few reads (the whole streams were read above).
  // A duration can be saturated (a frame rate next to 0 gives the largest
  // time there is).
  constexpr int64_t kBeyond = 20000000;
  const int64_t videoSpan = std::min(catalogue.Duration(), INT64_MAX - kBeyond) + kBeyond;
  for (size_t k = 0; k < kSeekRounds; ++k) {
    if (ogm.SeekVideoTo(TimeFrom(data, size, 3 * k, videoSpan / 65536) * 65536)) ReadVideo(ogm, kReadsAfterSeek);
    // The rounds walk the tracks down from the one read last, which is
    // still selected, so that a track is selected again (its format block
    // built again the same way) only when the rounds move on to it.
    const int32_t count = ogm.AudioTrackCount();
    const int32_t track = count > 0 ? count - 1 - static_cast<int32_t>(k * static_cast<size_t>(count) / kSeekRounds) : -1;
    if (track >= 0 && selectable[static_cast<size_t>(track)] &&
        (ogm.SelectedAudio() == track || ogm.SelectAudioTrack(track)) &&
        ogm.SeekAudioTo(TimeFrom(data, size, 3 * k + 1, videoSpan / 65536) * 65536)) {
      ReadAudio(ogm, kReadsAfterSeek);
    }
    if (ogm.TextTrackCount() > 0 && ogm.SelectTextTrack(static_cast<int32_t>(k % ogm.TextTrackCount())) &&
        ogm.SeekTextTo(TimeFrom(data, size, 3 * k + 2, 65535))) {
      ReadText(ogm, kReadsAfterSeek);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  audioBuffer.resize(kPiece);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  memory_files::Hold(data, size);
  ReadFile(data, size);
  // Every stream and descriptor the container opened is closed with it.
  Check(memory_files::OpenDescriptors() == 0, "a descriptor was left open");
  return 0;
}
