// audio without --compressed: the PCM the component decodes, through
// ReadAudioSamples, as a WAV file.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/wav_file.h"
#include "norvogmfile3/media_samples.h"
#include "norvogmfile3/host_ids.h"

namespace cli {

namespace {

// Moves the selected audio track to `ms`: with video through Seek, which
// places every track; an audio-only file by reading and dropping audio,
// a few seconds per call.
int SeekAudio(ComponentSession& session, const std::string& file, double ms) {
  auto* component = session.File();
  if (session.VideoTracks() > 0) {
    const platform::HRESULT hr = component->Seek(ms);
    return platform::FAILED(hr) ? Fail(file, LastErrorMessage(hr)) : kExitOk;
  }
  for (;;) {
    if (interrupted.load()) return Interrupted(file);
    double now = 0.0;
    component->get_audioCurrentTime(&now);
    if (now >= ms) return kExitOk;
    const double step = std::min(ms - now, 5000.0);
    component->SkipAudio(step);
    double after = 0.0;
    component->get_audioCurrentTime(&after);
    if (after <= now) return kExitOk;  // the audio ended, or less than a sample was asked for
  }
}

}  // namespace

int RunDecodedAudio(const std::string& file, const AudioOptions& options, const CommonOptions& common) {
  if (options.out != "-" && options.out.empty()) return Fail(file, "no output file");
  ComponentSession session;
  if (const int rc = OpenForCommand(session, file, common, Decodes::kYes); rc != kExitOk) return rc;
  std::string message;
  if (!session.SelectAudioTrack(options.track, &message)) return Fail(file, message);
  AudioFormatValues format;
  if (!session.AudioFormat(&format) || format.sampleRate == 0 || format.channels <= 0 ||
      format.channels > 0xFFFF) {
    return Fail(file, "the audio track has no sample rate or channels");
  }
  if (options.start > 0.0) {
    if (const int rc = SeekAudio(session, file, options.start); rc != kExitOk) return rc;
  }

  // Tracks whose header gives fewer than 8 bits per sample (ogmmerge
  // writes 2 for AC3) have no whole bytes per sample frame, and the
  // component hands out nothing for a count of them. For those the decoded
  // chunks are taken one by one (a count of 0), and --start and --duration
  // are cut here from the samples they hold.
  const bool byChunk = format.bitsPerSample < 8;
  double now = 0.0;
  session.File()->get_audioCurrentTime(&now);
  const double rate = static_cast<double>(format.sampleRate);
  int64_t drop = byChunk && options.start > now ? std::llround((options.start - now) * rate / 1000.0) : 0;

  WavWriter wav;
  if (!wav.Open(options.out)) return Fail(file, "cannot write " + options.out);
  // About a tenth of a second per call.
  const int64_t chunk = std::max<int64_t>(1, format.sampleRate / 10);
  int64_t remaining =
      options.duration < 0.0 ? -1 : static_cast<int64_t>(std::llround(options.duration * rate / 1000.0));
  PcmFormat pcm;
  bool begun = false;
  bool stopped = false;
  auto* component = session.File();
  // Error information left from earlier calls is no reason of this track's.
  DropErrorInfo();
  while (remaining != 0) {
    if (interrupted.load()) {
      stopped = true;
      break;
    }
    const int64_t ask = byChunk ? 0 : remaining < 0 ? chunk : std::min(chunk, remaining);
    platform::ComPtr<platform::IUnknown> buffer;
    const platform::HRESULT hr = component->ReadAudioSamples(static_cast<int32_t>(ask), buffer.Put());
    if (platform::FAILED(hr)) {
      wav.Discard();
      return Fail(file, "audio track " + std::to_string(options.track) + " cannot be decoded: " + LastErrorMessage(hr));
    }
    if (!buffer) break;  // the end of the track
    platform::ComPtr<host::AudioSample> sample;
    uint8_t* p = nullptr;
    int32_t length = 0;
    int32_t allocated = 0;
    if (platform::FAILED(buffer.As(host::IID_AudioSample, &sample)) || platform::FAILED(sample->GetPointer(&p)) ||
        platform::FAILED(sample->GetLength(&length)) || platform::FAILED(sample->GetSize(&allocated)) ||
        p == nullptr || length < 0 || length > allocated) {
      return Fail(file, "the component handed out an audio buffer that cannot be read");
    }
    PcmFormat seen;
    if (!seen.Parse(p, static_cast<size_t>(length))) return Fail(file, "an audio buffer has no PCM format record");
    if (!begun) {
      pcm = seen;
      if (!wav.Begin(pcm)) return Fail(file, "cannot write " + options.out);
      begun = true;
    } else if (seen.record != pcm.record) {
      return Fail(file, "the audio format changed within the track");
    }
    const uint8_t* data = p + pcm.record.size();
    int64_t frames = static_cast<int64_t>((static_cast<size_t>(length) - pcm.record.size()) / pcm.blockAlign);
    if (frames == 0 && !byChunk) break;
    const int64_t skipped = std::min(drop, frames);
    drop -= skipped;
    data += skipped * pcm.blockAlign;
    frames -= skipped;
    if (remaining >= 0) frames = std::min(frames, remaining);
    if (!wav.Append(data, static_cast<size_t>(frames) * pcm.blockAlign)) {
      return Fail(file, "cannot write " + options.out);
    }
    if (remaining > 0) remaining -= frames;
  }
  if (!stopped) {
    // The decoder refused the stream, or the track has time left and gave
    // no audio at all: a failure with the decoder's reason, not a WAV file
    // of what came before (time-line silence, an earlier link).
    double duration = 0.0;
    component->get_audioDuration(&duration);
    const std::string reason = ErrorInfoText();
    if (!reason.empty() || (!begun && remaining != 0 && duration > now)) {
      wav.Discard();
      return Fail(file, "audio track " + std::to_string(options.track) + " cannot be decoded: " +
                            (reason.empty() ? std::string("the decoder gave no audio") : reason));
    }
  }
  if (!begun) {
    pcm.Make(static_cast<uint16_t>(format.channels), format.sampleRate);
    if (!wav.Begin(pcm)) return Fail(file, "cannot write " + options.out);
  }
  if (!wav.Finish()) return Fail(file, "cannot write " + options.out);
  return stopped ? Interrupted(file) : kExitOk;
}

}  // namespace cli
