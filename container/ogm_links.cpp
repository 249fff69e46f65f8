// Chained files: links one after another, each starting with the first
// pages of its streams once every stream of the link before has ended (as
// `cat` of two Ogg files or a recorded stream makes them). Links play in
// sequence: a later link's stream continues the track of an earlier one
// where it carries the same kind of media in the same format, and starts a
// track of its own otherwise. Each link keeps its own clock (its granule
// positions start again, its trims are its own); the file's time line puts
// each link where the one before it ends.
#include <climits>
#include <cstring>

#include "container/byte_io.h"
#include "container/ogm.h"
#include "container/stream_reader.h"

namespace container {

void COgm::FollowLinks(ogg_page* page) {
  const int32_t serial = ogg_page_serialno(page);
  if (ogg_page_bos(page) != 0) {
    // First pages after pages of the link's streams start a new link (the
    // framing puts every first page of a link before its other pages) once
    // the link's streams have ended, or when one of them starts again (its
    // serial number cannot start twice within one link). Writers leave an
    // end-of-stream mark out (GStreamer's oggmux on Theora): one stream of
    // the link ended is enough. A stream started late without any ended (a
    // file the framing does not allow) stays a track beside the others.
    bool anyEnded = false;
    for (const auto& [s, ended] : linkStreams) anyEnded = anyEnded || ended;
    if (linkHasData && (anyEnded || linkStreams.count(serial) != 0)) {
      linkOffsets.push_back(pageOffset);
      linkStreams.clear();
      linkTracks.clear();
      linkHasData = false;
    }
    linkStreams[serial] = ogg_page_eos(page) != 0;
    return;
  }
  linkHasData = true;
  if (ogg_page_eos(page) == 0) return;
  auto it = linkStreams.find(serial);
  if (it != linkStreams.end()) it->second = true;
}

int32_t COgm::NewTrackKey(ogg_page* page) {
  const int32_t serial = ogg_page_serialno(page);
  int32_t key = serial;
  // A serial number an earlier link's track keeps (the same file twice)
  // gives the new track a key of its own, below every serial in use.
  if (trackLinks.count(key) != 0 || key == -1) {
    while (trackLinks.count(nextOwnKey) != 0 && nextOwnKey > INT32_MIN) --nextOwnKey;
    key = nextOwnKey;
  }
  linkTracks[serial] = key;
  trackLinks[key].push_back(TrackLink{serial, linkOffsets.back(), INT64_MAX, 0, 0});
  trackLinkNumbers[key].push_back(CurrentLink());
  return key;
}

bool COgm::LinkFree(int32_t key) const {
  auto it = trackLinkNumbers.find(key);
  return it != trackLinkNumbers.end() && !it->second.empty() && it->second.back() < CurrentLink();
}

StreamClock* COgm::JoinTrack(ogg_page* page, StreamState& state, int32_t key, StreamState& trackState) {
  const int32_t serial = ogg_page_serialno(page);
  // The earlier link's stream has ended: its state takes this one's.
  trackState = std::move(state);
  linkTracks[serial] = key;
  const size_t firstPage = PagesOf(key).size();
  const size_t firstPacket = PacketsOf(key).size();
  trackLinks[key].push_back(TrackLink{serial, linkOffsets.back(), INT64_MAX, static_cast<int64_t>(firstPage),
                                      static_cast<int64_t>(firstPacket)});
  trackLinkNumbers[key].push_back(CurrentLink());
  // Text streams have no clock: their times are their granule positions.
  auto clock = clocks.find(key);
  return clock == clocks.end() ? nullptr : clock->second->AddLink(firstPage);
}

bool COgm::ContinueVorbis(ogg_page* page, StreamState& state, const ogg_packet& packet) {
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_info_init(&vi);
  vorbis_comment_init(&vc);
  ogg_packet copy = packet;
  const bool ok = vorbis_synthesis_headerin(&vi, &vc, &copy) == 0;
  const long rate = vi.rate;
  const int channels = vi.channels;
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  if (!ok) return false;
  for (uint32_t i = 0; i < audioSerials.size(); ++i) {
    const int32_t key = audioSerials[i];
    const AudioTrackInfo* t = catalogue->AudioTrack(i);
    const StreamClock* c = ClockOf(key);
    if (t == nullptr || c == nullptr || c->Kind() != ClockKind::Vorbis || !LinkFree(key)) continue;
    if (static_cast<long>(t->sampleRate) != rate || t->channels != channels) continue;
    JoinTrack(page, state, key, audioStreams[i])->AddVorbisHeader(packet);
    catalogue->AddAudioBytes(static_cast<uint32_t>(packet.bytes), i);
    RecordFirstPage(key, packet, false);
    return true;
  }
  return false;
}

bool COgm::ContinueNative(ogg_page* page, StreamState& state, const ogg_packet& packet,
                          const NativeAudioHeader& header) {
  for (uint32_t i = 0; i < audioSerials.size(); ++i) {
    const int32_t key = audioSerials[i];
    const StreamClock* c = ClockOf(key);
    if (c == nullptr || c->Kind() != ClockKind::Native || !LinkFree(key)) continue;
    const NativeAudioHeader& h = c->Native();
    if (h.codec != header.codec || h.sampleRate != header.sampleRate || h.channels != header.channels) continue;
    JoinTrack(page, state, key, audioStreams[i])->SetNativeHeader(header);
    catalogue->AddAudioBytes(static_cast<uint32_t>(packet.bytes), i);
    RecordFirstPage(key, packet, false);
    return true;
  }
  return false;
}

bool COgm::ContinueOgm(ogg_page* page, StreamState& state, const ogg_packet& packet) {
  // An OGM stream header: its type (bytes 1-8), subtype (9-12) and the
  // fields up to the buffer size (13-36: size, time unit, samples per
  // unit, default length) and after it (41-56: bits per sample and the
  // video's size or the audio's channels and byte rate) say its format.
  const uint8_t* p = packet.packet;
  const auto sameFormat = [&](const std::vector<uint8_t>& first) {
    if (first.size() < 57 || packet.bytes < 57) return false;
    return std::memcmp(first.data() + 1, p + 1, 36) == 0 && std::memcmp(first.data() + 41, p + 41, 12) == 0;
  };
  if (std::memcmp(p + 1, "video", 5) == 0) {
    if (videoSerial == -1 || !LinkFree(videoSerial) || !sameFormat(ogmVideoHeader)) return false;
    StreamClock* c = JoinTrack(page, state, videoSerial, videoStream);
    catalogue->AddVideoBytes(static_cast<uint32_t>(packet.bytes));
    RecordFirstPage(videoSerial, packet, false);
    std::vector<PacketEntry>& packets = PacketsOf(videoSerial);
    ogg_packet more;
    while (ogg_stream_packetout(videoStream.get(), &more) == 1) {
      const uint8_t first = more.bytes > 0 ? more.packet[0] : 0;
      const bool data = IsOgmData(first);
      packets.push_back(PacketEntry{more.packetno, static_cast<int32_t>(more.bytes), static_cast<uint8_t>(first & 7),
                                    data && (first & 8) != 0});
      if (c != nullptr) c->AddPacket(more, data);
      catalogue->AddVideoBytes(static_cast<uint32_t>(more.bytes));
    }
    return true;
  }
  if (std::memcmp(p + 1, "audio", 5) == 0) {
    for (uint32_t i = 0; i < audioSerials.size(); ++i) {
      const int32_t key = audioSerials[i];
      auto h = ogmAudioHeaders.find(key);
      if (h == ogmAudioHeaders.end() || !LinkFree(key) || !sameFormat(h->second)) continue;
      JoinTrack(page, state, key, audioStreams[i]);
      catalogue->AddAudioBytes(static_cast<uint32_t>(packet.bytes), i);
      RecordFirstPage(key, packet, false);
      return true;
    }
    return false;
  }
  if (std::memcmp(p + 1, "text", 4) == 0) {
    // Text goes on in the text track of its place; its times follow the
    // text timing's restart of the granule positions.
    for (uint32_t i = 0; i < textSerials.size(); ++i) {
      const int32_t key = textSerials[i];
      if (!LinkFree(key)) continue;
      JoinTrack(page, state, key, textStreams[i]);
      OnTextPage(i, page);
      // Where the link's cues were put while the scan could not yet know
      // where the link starts: moved there once it does.
      textLinkOffsets[key].push_back(i < textTracks.size() ? textTracks[i].offset : 0);
      RecordFirstPage(key, packet, false);
      return true;
    }
  }
  return false;
}

bool COgm::ContinueTheora(ogg_page* page, StreamState& state, const ogg_packet& packet) {
  // The identification header's version, frame and picture sizes, picture
  // offset, frame rate and aspect (bytes 7-35), and its pixel format, must
  // be the first link's: the pictures go on in one track of one size and
  // rate. The key frame shift is the link's own clock's; its quality,
  // colour space and its comment and setup headers are its own (another
  // encoder's quantisation and Huffman tables), with which the decoder is
  // set up again where the reading crosses into the link.
  const std::vector<uint8_t>& first = theoraHeaders[0];
  if (!videoIsTheora || videoSerial == -1 || !LinkFree(videoSerial) || first.size() < 42 || packet.bytes < 42) {
    return false;
  }
  if (std::memcmp(first.data() + 7, packet.packet + 7, 29) != 0) return false;
  ByteReader now(packet.packet, static_cast<size_t>(packet.bytes));
  ByteReader was(first.data(), first.size());
  if (((now.Be16(40) >> 3) & 3) != ((was.Be16(40) >> 3) & 3)) return false;
  StreamClock* c = JoinTrack(page, state, videoSerial, videoStream);
  if (c != nullptr) c->SetTheoraGranules((now.Be16(40) >> 5) & 31, now.Be24(7) >= 0x030201);
  StoreTheoraLinkHeader(0, packet);
  catalogue->AddVideoBytes(static_cast<uint32_t>(packet.bytes));
  RecordFirstPage(videoSerial, packet, false);
  return true;
}

void COgm::StoreTheoraLinkHeader(int slot, const ogg_packet& packet) {
  auto links = trackLinks.find(videoSerial);
  if (links == trackLinks.end() || links->second.size() <= 1 || slot < 0 || slot > 2 || packet.bytes <= 0) return;
  // One entry a later link; a link's header taken again replaces the one
  // before, as in the first link.
  theoraLinkHeaders.resize(links->second.size() - 1);
  theoraLinkHeaders.back()[static_cast<size_t>(slot)].assign(packet.packet, packet.packet + packet.bytes);
}

size_t COgm::VideoPacketLink() const {
  const CStreamReader* r = VideoReader();
  return r != nullptr ? r->PacketLink() : 0;
}

const std::vector<TrackLink>* COgm::LinksOf(int32_t key) const {
  auto it = trackLinks.find(key);
  return it == trackLinks.end() ? nullptr : &it->second;
}

}  // namespace container
