// Opus, FLAC and Speex streams: what the catalogue learns of them from their
// identification header, and their clock.
#include "container/ogm.h"
#include "norvogmfile3/media_records.h"

namespace container {

namespace {

uint32_t FormatTagOf(NativeCodec codec) {
  switch (codec) {
    case NativeCodec::Opus: return platform::WAVE_FORMAT_OGG_OPUS;
    case NativeCodec::Flac: return platform::WAVE_FORMAT_OGG_FLAC;
    case NativeCodec::Speex: return platform::WAVE_FORMAT_OGG_SPEEX;
    case NativeCodec::None: break;
  }
  return 0;
}

}  // namespace

void COgm::AddNativeAudio(ogg_page* page, StreamState state, const ogg_packet& packet,
                          const NativeAudioHeader& header) {
  const uint32_t i = AddAudioStream();
  const int32_t serial = NewTrackKey(page);
  audioStreams[i] = std::move(state);
  audioSerials[i] = serial;

  AudioTrackInfo info;
  info.formatTag = FormatTagOf(header.codec);
  info.channels = static_cast<int16_t>(header.channels);
  info.sampleRate = header.sampleRate;
  // Decoded to 16-bit samples, whatever the source's sample size.
  info.bitsPerSample = 16;
  info.bitRate = static_cast<int32_t>((static_cast<int64_t>(header.nominalBitRate) + 500) / 1000);
  info.isVorbis = false;
  catalogue->SetAudioTrack(i, info);

  catalogue->AddAudioBytes(static_cast<uint32_t>(packet.bytes), i);
  AddClock(serial, ClockKind::Native, static_cast<double>(header.sampleRate))->SetNativeHeader(header);
  RecordFirstPage(serial, packet, false);
}

}  // namespace container
