#include "container/stream_clock.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "container/codec_id.h"
#include "container/index.h"
#include "container/ogm_packet.h"
#include "container/time_math.h"

namespace container {

namespace {

// The most of a Vorbis stream's last block that can be padding: two of the
// longest blocks.
constexpr int64_t kMostVorbisPadding = 2 * 8192;

}  // namespace

StreamClock::StreamClock(ClockKind k, double r) : kind(k), rate(r) {
  if (kind == ClockKind::Vorbis) vorbis = std::make_unique<VorbisBlocks>();
  pages.reserve(kFirstEntries);
}

StreamClock::~StreamClock() = default;

void StreamClock::SetTheoraGranules(int32_t shift, bool countsFromOne) {
  granuleShift = shift;
  theoraCountsFromOne = countsFromOne;
}

void StreamClock::AddVorbisHeader(const ogg_packet& packet) {
  if (vorbis) vorbis->AddHeader(packet);
}

void StreamClock::BeginPage(int64_t granule, int64_t pageNumber) {
  pages.push_back(Page{granule, pageNumber, gapPending, 0, 0, 0, 0, 0, 0, 0, false});
  gapPending = false;
}

bool StreamClock::JumpAt(int64_t granule, size_t* entry, int64_t* units) const {
  for (const Jump& j : jumps) {
    if (j.granule != granule) continue;
    *entry = j.entry;
    *units = j.units;
    return true;
  }
  for (const LinkClock& l : links) {
    if (l.clock->JumpAt(granule, entry, units)) {
      *entry += l.firstEntry;
      return true;
    }
  }
  return false;
}

StreamClock* StreamClock::AddLink(size_t firstEntry) {
  auto next = std::make_unique<StreamClock>(kind, rate);
  next->granuleShift = granuleShift;
  next->theoraCountsFromOne = theoraCountsFromOne;
  next->pcmBlockAlign = pcmBlockAlign;
  if (mpeg) next->mpeg = std::make_unique<MpegFrameCounter>();
  links.push_back(LinkClock{firstEntry, std::move(next)});
  return links.back().clock.get();
}

int64_t StreamClock::PcmLeadBytes(size_t e) const {
  const size_t i = LinkOfEntry(e);
  if (i > 0) return links[i - 1].clock->PcmLeadBytes(e - links[i - 1].firstEntry);
  return e < pcmLead.size() ? pcmLead[e] : 0;
}

size_t StreamClock::LinkOfEntry(size_t e) const {
  const auto after = std::upper_bound(links.begin(), links.end(), e,
                                      [](size_t a, const LinkClock& l) { return a < l.firstEntry; });
  return static_cast<size_t>(after - links.begin());
}

void StreamClock::SetAudioFormat(uint32_t formatTag) {
  constexpr uint32_t kMpegLayer3 = 0x55;
  constexpr uint32_t kMpegLayers12 = 0x50;
  if (formatTag == kMpegLayer3 || formatTag == kMpegLayers12) mpeg = std::make_unique<MpegFrameCounter>();
}

int64_t StreamClock::PacketUnits(const ogg_packet& packet) {
  switch (kind) {
    case ClockKind::OgmVideo:
      return OgmVideoFrames(packet);
    case ClockKind::TheoraVideo:
      return 1;
    case ClockKind::OgmPcm: {
      if (pcmBlockAlign == 0) return 0;
      const int64_t payload = OgmPayloadBytes(packet);
      return payload > 0 ? payload / pcmBlockAlign : 0;
    }
    case ClockKind::Vorbis: {
      return vorbis ? vorbis->Samples(packet) : 0;
    }
    case ClockKind::Native: {
      const int64_t n = NativePacketSamples(native, packet);
      return n > 0 ? n : 0;
    }
    case ClockKind::OgmAudio: {
      // MPEG audio frames say what they hold (ogmmerge's length field says
      // 1152 for the 576 samples of an MPEG-2 layer III frame); other
      // codecs' packets hold what their length field says, as ogmmerge
      // writes it. Without either, the granule positions tell (Finish).
      if (packet.bytes <= 0 || packet.packet == nullptr) return 0;
      const int64_t lengthBytes = OgmLengthBytes(packet.packet[0]);
      if (mpeg && packet.bytes > 1 + lengthBytes) {
        const int64_t n = mpeg->Count(packet.packet + 1 + lengthBytes, static_cast<size_t>(packet.bytes - 1 - lengthBytes));
        if (n >= 0) return n;
      }
      const int64_t field = OgmLengthField(packet);
      return lengthBytes > 0 && packet.bytes > lengthBytes && field > 0 ? field : -1;
    }
  }
  return 0;
}

void StreamClock::AddPacket(const ogg_packet& packet, bool data) {
  if (!data || pages.empty()) return;
  // An OGM audio packet with no payload (ogmsplit ends a part with one)
  // holds no samples, whatever the packets around it hold.
  if (kind == ClockKind::OgmAudio && OgmPayloadBytes(packet) <= 0) return;
  Page& p = pages.back();
  const int64_t units = PacketUnits(packet);
  if (kind == ClockKind::OgmPcm) {
    const int64_t payload = OgmPayloadBytes(packet);
    if (payload > 0) p.payloadBytes = AddSaturating(p.payloadBytes, payload);
  }
  if (kind == ClockKind::OgmAudio) {
    p.lastField = OgmLengthField(packet);
    p.fields = AddSaturating(p.fields, p.lastField);
  }
  p.endsStream = packet.e_o_s != 0;
  if (p.dataPackets == 0) p.firstUnits = units;
  p.lastUnits = units;
  ++p.dataPackets;
  if (units < 0 || p.units < 0) {
    p.units = -1;
  } else {
    p.units = AddSaturating(p.units, units);
  }
}

int64_t StreamClock::LastUnitFromGranule(int64_t g) const {
  if (kind != ClockKind::TheoraVideo) return g;
  const GranuleSplit split = SplitGranule(g, granuleShift);
  return split.frame - (theoraCountsFromOne ? 1 : 0);
}

void StreamClock::EstimateUnitsPerPacket() {
  // Consecutive granule positions give the samples of the packets between
  // them; every packet of a frame-based codec holds as many.
  std::map<int64_t, int> votes;
  int64_t lastGranule = -1;
  int64_t packetsSince = 0;
  for (const Page& p : pages) {
    packetsSince += p.dataPackets;
    if (p.granule < 0 || p.dataPackets == 0) continue;
    if (lastGranule >= 0 && packetsSince > 0) {
      const int64_t step = p.granule - lastGranule;
      if (step > 0 && step % packetsSince == 0) ++votes[step / packetsSince];
    }
    lastGranule = p.granule;
    packetsSince = 0;
  }
  unitsPerPacket = 0;
  int best = 0;
  for (const auto& [units, count] : votes) {
    if (count > best) {
      best = count;
      unitsPerPacket = units;
    }
  }
  if (unitsPerPacket > 0) return;
  // One page only: its last packet starts where the others end.
  for (const Page& p : pages) {
    if (p.granule > 0 && p.dataPackets > 1) {
      unitsPerPacket = p.granule / (p.dataPackets - 1);
      return;
    }
  }
}

int64_t StreamClock::ThroughFromGranule(const Page& p) const {
  if (!startKnown || p.granule < 0 || p.dataPackets == 0) return -1;
  const int64_t last = LastUnitFromGranule(p.granule);
  switch (kind) {
    case ClockKind::OgmVideo:
    case ClockKind::TheoraVideo:
      return SubSaturating(AddSaturating(last, 1), startUnit);
    case ClockKind::OgmAudio:
    case ClockKind::OgmPcm:
      return SubSaturating(AddSaturating(last, p.lastUnits), startUnit);
    case ClockKind::Vorbis:
    case ClockKind::Native:
      return SubSaturating(p.granule, startUnit);
  }
  return -1;
}

int64_t StreamClock::OgmAudioStart(const Page& p, int64_t last, int64_t through) const {
  // An OGM audio granule position counts what the length fields of the
  // packets before say (the first unit of the page's last packet). Where
  // the frames themselves say otherwise (ogmmerge counts 1152 for each
  // MPEG frame, 576-sample frames of MPEG-2 layer III too), the start the
  // granule position gives is in the fields' units: it is turned into
  // samples at the rate the frames hold samples for what the fields say.
  if (mpeg && fieldsThrough > 0 && p.lastField > 0 && through > 0 && fieldsThrough != through) {
    const int64_t startInFields = SubSaturating(AddSaturating(last, p.lastField), fieldsThrough);
    return TruncateToInt64(static_cast<double>(startInFields) * static_cast<double>(through) /
                           static_cast<double>(fieldsThrough));
  }
  return SubSaturating(AddSaturating(last, p.lastUnits), through);
}

bool StreamClock::NextGranuleReaches(size_t e, int64_t through) const {
  for (size_t n = e + 1; n < pages.size(); ++n) {
    const int64_t next = ThroughFromGranule(pages[n]);
    if (next < 0) continue;
    return next >= AddSaturating(through, pages[n].units);
  }
  // The stream's last page has none after it to say so.
  return false;
}

int64_t StreamClock::LostBefore(size_t e) const {
  if (e == 0) return 0;
  const int64_t before = pages[e - 1].pageNumber;
  const int64_t now = pages[e].pageNumber;
  // Pages numbered backwards start a stream again: nothing was lost.
  if (before < 0 || now <= before + 1) return 0;
  return now - before - 1;
}

int64_t StreamClock::MostUnitsPerPage() const {
  // A page has at most 255 lacing values, so it ends at most 255 packets
  // and holds at most 255 x 255 bytes.
  constexpr int64_t kMostPacketsPerPage = 255;
  constexpr int64_t kMostBodyBytes = 255 * 255;
  switch (kind) {
    case ClockKind::Vorbis:
      // A Vorbis packet completes at most half a long block.
      return vorbisLongBlock > 0 ? kMostPacketsPerPage * (vorbisLongBlock / 2) : -1;
    case ClockKind::OgmPcm:
      return pcmBlockAlign > 0 ? kMostBodyBytes / pcmBlockAlign : -1;
    default:
      // A video packet may last any number of frames (an OGM length field,
      // a Theora stream of variable frame rate), and a compressed OGM audio
      // packet hold any number of samples.
      return -1;
  }
}

int StreamClock::ConfirmedByNext(size_t e, int64_t through) const {
  int64_t reached = through;
  for (size_t f = e + 1; f < pages.size(); ++f) {
    const Page& p = pages[f];
    if (p.afterGap || p.units < 0) return -1;
    reached = AddSaturating(reached, p.units);
    const int64_t measured = ThroughFromGranule(p);
    if (measured < 0) continue;
    // A Theora stream may hold a picture there (frame numbers left out):
    // not falling behind is enough.
    if (kind == ClockKind::TheoraVideo) return measured >= reached ? 1 : 0;
    return measured == reached ? 1 : 0;
  }
  return -1;
}

bool StreamClock::BelieveGap(size_t e, int64_t gap, int64_t through, int64_t largestPacket) const {
  const int64_t lost = LostBefore(e);
  if (gap <= 0 || lost <= 0) return false;
  // Never more than the lost pages could hold as the codec packs them.
  const int64_t perPage = MostUnitsPerPage();
  if (perPage >= 0 && gap > MulSaturating(lost, perPage)) return false;
  // The granule position after the gap is believed when the next page's
  // says the same: a damaged field is not repeated on the pages after it.
  const int confirmed = ConfirmedByNext(e, through);
  if (confirmed == 1) return true;
  if (confirmed == 0) return false;
  // Nothing after it to say so (the gap's page is the stream's last, or
  // another gap follows). A codec's own bound is enough; where the codec
  // sets none, the lost pages are taken to have held no more than full
  // pages of the stream's longest packet. A stream whose lost pages held
  // longer packets than any it kept (a hold of many frames) defeats this:
  // its gap is then not made, and what follows keeps the count.
  if (perPage >= 0) return true;
  constexpr int64_t kMostPacketsPerPage = 255;
  return gap <= MulSaturating(lost, MulSaturating(std::max<int64_t>(largestPacket, 1), kMostPacketsPerPage));
}

void StreamClock::FieldRatio::Add(const Page& p) {
  if (p.dataPackets == 0) return;
  if (p.units <= 0 || p.fields <= 0) {
    fixed = false;
    return;
  }
  if (fields == 0) {
    const int64_t g = std::gcd(p.units, p.fields);
    units = p.units / g;
    fields = p.fields / g;
    return;
  }
  // units / fields == p.units / p.fields, without overflow: the reduced
  // ratio divides the page's evenly.
  if (p.fields % fields != 0 || p.units % units != 0 || p.fields / fields != p.units / units) fixed = false;
}

int64_t StreamClock::FieldRatio::UnitsOf(int64_t f) const {
  if (!Fixed() || f <= 0 || f % fields != 0) return 0;
  return MulSaturating(f / fields, units);
}

int StreamClock::FieldsConfirmedByNext(size_t e, int64_t wantedFields, int64_t startFields) const {
  int64_t reached = wantedFields;
  for (size_t f = e + 1; f < pages.size(); ++f) {
    const Page& p = pages[f];
    if (p.afterGap) return -1;
    reached = AddSaturating(reached, p.fields);
    if (p.granule < 0 || p.dataPackets == 0 || p.lastField <= 0) continue;
    return SubSaturating(AddSaturating(p.granule, p.lastField), startFields) == reached ? 1 : 0;
  }
  return -1;
}

bool StreamClock::BelieveFieldGap(size_t e, int64_t gap, int64_t wantedFields, int64_t startFields,
                                  int64_t largestPacket) const {
  // As BelieveGap, in field units: the next page's granule position bears
  // the gap out; with none after it, the lost pages held no more than full
  // pages of the stream's longest packet.
  const int64_t lost = LostBefore(e);
  if (gap <= 0 || lost <= 0) return false;
  const int confirmed = FieldsConfirmedByNext(e, wantedFields, startFields);
  if (confirmed >= 0) return confirmed == 1;
  constexpr int64_t kMostPacketsPerPage = 255;
  return gap <= MulSaturating(lost, MulSaturating(std::max<int64_t>(largestPacket, 1), kMostPacketsPerPage));
}

void StreamClock::FinishFromGranules() {
  // Packets of unknown length: the pages keep the times their granule
  // positions give, each page the time reached before it.
  pageUnits.assign(pages.size(), 0);
  int64_t reached = 0;
  for (size_t e = 0; e < pages.size(); ++e) {
    pageUnits[e] = reached;
    if (pages[e].granule > reached) reached = pages[e].granule;
  }
  totalUnits = reached;
  startKnown = false;
  startUnit = 0;
  Release();
}

void StreamClock::CountPcmFromBytes() {
  // A packet need not hold whole sample frames (ogmmerge cuts PCM every
  // 11025 bytes): the samples through a page are the whole frames in the
  // bytes through it, and a reading started on a page starts at the first
  // frame that begins on it.
  pcmLead.assign(pages.size(), 0);
  if (pcmBlockAlign == 0) return;
  const int64_t align = pcmBlockAlign;
  int64_t bytes = 0;
  for (size_t e = 0; e < pages.size(); ++e) {
    Page& p = pages[e];
    const int64_t before = bytes / align;
    const int64_t into = bytes % align;
    pcmLead[e] = static_cast<uint32_t>(into == 0 || p.dataPackets == 0 ? 0 : align - into);
    bytes = AddSaturating(bytes, p.payloadBytes);
    const int64_t through = bytes / align;
    p.units = through - before;
  }
}

void StreamClock::Finish() {
  for (LinkClock& l : links) l.clock->Finish();
  if (kind == ClockKind::OgmPcm) CountPcmFromBytes();
  if (kind == ClockKind::OgmAudio && !CountOgmAudioFromGranules()) {
    FinishFromGranules();
    return;
  }
  const bool startConfirmed = CountPages();
  if (kind == ClockKind::Native) FinishNative();
  if (kind == ClockKind::Vorbis && startKnown) FinishVorbis(startConfirmed);
  Release();
}

bool StreamClock::CountOgmAudioFromGranules() {
  bool allKnown = true;
  for (const Page& p : pages) allKnown = allKnown && p.units >= 0;
  if (allKnown) return true;
  EstimateUnitsPerPacket();
  if (unitsPerPacket <= 0) return false;
  for (Page& p : pages) {
    p.units = MulSaturating(p.dataPackets, unitsPerPacket);
    p.firstUnits = p.lastUnits = unitsPerPacket;
  }
  return true;
}

int64_t StreamClock::LargestPacketUnits() const {
  int64_t largest = 0;
  for (const Page& p : pages) {
    largest = std::max({largest, p.firstUnits, p.lastUnits, p.dataPackets > 0 ? CeilDiv(p.units, p.dataPackets) : 0});
  }
  return largest;
}

bool StreamClock::CountPages() {
  pageUnits.assign(pages.size(), 0);
  jumps.clear();
  startTrim = 0;
  Count c;
  c.largestPacket = LargestPacketUnits();
  c.fieldScale = kind == ClockKind::OgmAudio && mpeg != nullptr;
  if (vorbis) vorbisLongBlock = vorbis->LongBlock();
  fieldsThrough = 0;
  startKnown = false;
  // Whether the second data page with a granule position bears out the
  // start the first one gives.
  int granulePages = 0;
  bool startConfirmed = false;
  for (size_t e = 0; e < pages.size(); ++e) {
    const Page& p = pages[e];
    if (c.fieldScale) c.ratio.Add(p);
    c.before = AddSaturating(c.before, SkippedBefore(e, c));
    pageUnits[e] = AddSaturating(c.before, FirstUnitOnPage(e));
    const int64_t through = AddSaturating(c.before, p.units);
    fieldsThrough = AddSaturating(fieldsThrough, p.fields);
    if (!startKnown && p.granule >= 0 && p.dataPackets > 0) StartFrom(p, through, &c);
    const int64_t measured = ThroughFromGranule(p);
    if (measured >= 0) {
      c.granulesAgree = measured == through;
      if (++granulePages == 2) startConfirmed = c.granulesAgree;
    }
    if (c.fieldScale && measured >= 0 && p.lastField > 0) {
      c.fieldsAgree = SubSaturating(AddSaturating(p.granule, p.lastField), c.startFields) == fieldsThrough;
    }
    c.before = through;
  }
  totalUnits = c.before;
  return startConfirmed;
}

int64_t StreamClock::SkippedBefore(size_t e, const Count& c) {
  const Page& p = pages[e];
  // After lost pages, the first page with a granule position says how far
  // the stream has come: the lost frames or samples are a gap in its time
  // line, not a shift of all that follows. That is believed only of a
  // stream whose granule positions measured its count up to the gap, and
  // only as far as BelieveGap allows. A granule position behind the count,
  // or one the pages after it do not bear out, is a stream started again
  // or a damaged field: the count goes on.
  if (p.afterGap && c.granulesAgree) {
    const int64_t wanted = ThroughFromGranule(p);
    const int64_t counted = AddSaturating(c.before, p.units);
    const int64_t gap = SubSaturating(wanted, counted);
    if (wanted <= counted || !BelieveGap(e, gap, wanted, c.largestPacket)) return 0;
    jumps.push_back(Jump{e, gap, p.granule});
    return gap;
  }
  // The same in field units, where the granule positions measure those.
  if (p.afterGap && c.fieldsAgree && c.ratio.Fixed()) {
    const int64_t wantedFields = SubSaturating(AddSaturating(p.granule, p.lastField), c.startFields);
    const int64_t gapFields = SubSaturating(wantedFields, AddSaturating(fieldsThrough, p.fields));
    const int64_t gap = c.ratio.UnitsOf(gapFields);
    if (gap <= 0 || !BelieveFieldGap(e, gap, wantedFields, c.startFields, c.largestPacket)) return 0;
    fieldsThrough = AddSaturating(fieldsThrough, gapFields);
    jumps.push_back(Jump{e, gap, p.granule});
    return gap;
  }
  // A Theora stream of variable frame rate holds a picture by leaving frame
  // numbers out: a page whose granule position puts its frames later than
  // the count, with no page lost, starts that much later (the picture
  // before lasts until it). It is believed where the granules measured the
  // count up to here and the next page's granule position does not fall
  // back behind it: a single damaged granule position far ahead is
  // followed by one that does, and moves nothing. (A hold on the stream's
  // last page, with no page after it, is not seen.)
  if (kind == ClockKind::TheoraVideo && c.granulesAgree) {
    const int64_t wanted = ThroughFromGranule(p);
    const int64_t counted = AddSaturating(c.before, p.units);
    if (wanted > counted && NextGranuleReaches(e, wanted)) return SubSaturating(wanted, counted);
  }
  return 0;
}

int64_t StreamClock::FirstUnitOnPage(size_t e) const {
  const Page& p = pages[e];
  // A restarted Vorbis decoder hands out nothing for its first packet.
  if (kind == ClockKind::Vorbis) return p.dataPackets > 0 ? p.firstUnits : 0;
  // PCM read from a page whose first bytes end a frame begun before it
  // starts with the next frame.
  if (kind == ClockKind::OgmPcm) return PcmLeadBytes(e) > 0 ? 1 : 0;
  return 0;
}

void StreamClock::StartFrom(const Page& p, int64_t through, Count* c) {
  const int64_t last = LastUnitFromGranule(p.granule);
  switch (kind) {
    case ClockKind::OgmVideo:
    case ClockKind::TheoraVideo:
      startUnit = SubSaturating(AddSaturating(last, 1), through);
      break;
    case ClockKind::OgmAudio:
      startUnit = OgmAudioStart(p, last, through);
      c->startFields = SubSaturating(AddSaturating(last, p.lastField), fieldsThrough);
      break;
    case ClockKind::OgmPcm:
      startUnit = SubSaturating(AddSaturating(last, p.lastUnits), through);
      break;
    case ClockKind::Vorbis:
    case ClockKind::Native:
      startUnit = SubSaturating(last, through);
      break;
  }
  startKnown = true;
}

int64_t StreamClock::LastRisingGranule() const {
  int64_t last = -1;
  for (const Page& p : pages) {
    if (p.dataPackets == 0 || p.granule < 0) continue;
    if (p.granule < last) return -1;
    last = p.granule;
  }
  return last;
}

void StreamClock::FinishVorbis(bool startConfirmed) {
  // (A stream whose granule positions start again part way keeps its
  // count: its last one no longer measures from the start.)
  const int64_t last = LastRisingGranule();
  if (!startConfirmed) PlaceVorbisStartFromEnd(last);
  TrimVorbisEnd(last, startConfirmed);
  // A start before 0 is the samples cut from the beginning: the file's
  // time line starts with the first sample kept.
  if (startUnit < 0) {
    startTrim = std::min(startUnit == INT64_MIN ? INT64_MAX : -startUnit, totalUnits);
    for (int64_t& u : pageUnits) u = SubSaturating(u, startTrim);
    totalUnits -= startTrim;
  }
}

void StreamClock::PlaceVorbisStartFromEnd(int64_t last) {
  // The first data page's granule position says where the stream starts
  // (the Vorbis I specification): below the samples decoded through it,
  // the difference is cut from the stream's beginning; above, the stream
  // starts that much late. That is believed where the next data page's
  // granule position bears it out, whatever the granule positions do later
  // (an edited file's forward jump keeps the audio before it in place).
  //
  // Where it does not, the first page's granule position is no measure
  // (ogmmerge writes Vorbis pages in OGM with granule positions of its own
  // before the last; a stream whose only data page ends it shows its end's
  // padding there): the last granule position, less the padding of at most
  // a block or two, says where it starts, and a start within the padding
  // of 0 is 0.
  if (last >= 0) {
    const int64_t fromEnd = SubSaturating(last, totalUnits);
    if (startUnit < fromEnd || startUnit > AddSaturating(fromEnd, kMostVorbisPadding)) {
      startUnit = fromEnd <= 0 && fromEnd > -kMostVorbisPadding ? 0 : fromEnd;
    }
  }
  if (startUnit < 0 && startUnit > -kMostVorbisPadding) startUnit = 0;
}

void StreamClock::TrimVorbisEnd(int64_t last, bool startConfirmed) {
  // A Vorbis stream ends where its last granule position says: the end of
  // its last block past that is padding, which decoders cut off. The end
  // is cut only where the stream's last packet is marked as its end (the
  // Vorbis I specification: the final page's granule position ends the
  // stream inside the final packet's block). A stream whose end-of-stream
  // page completes no packet, or that has none (a capture cut off), plays
  // its last packet whole, as libvorbis decodes it.
  if (!EndTrimmed()) return;
  if (startConfirmed) {
    // The last page's granule position, against the one before it and the
    // samples of the packets between, says how much of its last block is
    // padding (as a decoder that follows the granule positions counts it,
    // whatever they did before).
    const int64_t extra = EndPadding();
    if (extra > 0 && extra <= kMostVorbisPadding && extra < totalUnits) totalUnits -= extra;
  } else {
    const int64_t end = SubSaturating(last, startUnit);
    if (last >= 0 && end >= 0 && end < totalUnits && totalUnits - end <= kMostVorbisPadding) totalUnits = end;
  }
}

bool StreamClock::EndTrimmed() const {
  for (size_t e = pages.size(); e-- > 0;) {
    if (pages[e].dataPackets == 0) continue;
    return pages[e].endsStream && pages[e].granule >= 0;
  }
  return false;
}

int64_t StreamClock::EndPadding() const {
  size_t last = pages.size();
  size_t before = pages.size();
  for (size_t e = 0; e < pages.size(); ++e) {
    if (pages[e].dataPackets == 0 || pages[e].granule < 0) continue;
    before = last;
    last = e;
  }
  if (last == pages.size() || before == pages.size()) return 0;
  int64_t reached = pages[before].granule;
  for (size_t e = before + 1; e <= last; ++e) {
    if (pages[e].afterGap) return 0;
    reached = AddSaturating(reached, pages[e].units);
  }
  return SubSaturating(reached, pages[last].granule);
}

bool StreamClock::IsDataPacket(const ogg_packet& packet) const {
  if (packet.bytes <= 0 || packet.packet == nullptr) return true;
  switch (kind) {
    case ClockKind::Native:
      return !IsNativeHeaderPacket(native, packet);
    case ClockKind::TheoraVideo:
      return !IsTheoraHeaderPacket(packet);
    case ClockKind::Vorbis:
      return !IsVorbisHeaderPacket(packet);
    case ClockKind::OgmVideo:
    case ClockKind::OgmAudio:
    case ClockKind::OgmPcm:
      break;
  }
  return IsOgmDataPacket(packet);
}

int64_t VideoPacketFrames(ClockKind kind, const ogg_packet& packet) {
  return kind == ClockKind::OgmVideo ? OgmVideoFrames(packet) : 1;
}

void StreamClock::FinishNative() {
  decodedUnits = pageUnits;
  decodedTotal = totalUnits;
  const int64_t last = LastRisingGranule();
  int dataPages = 0;
  for (const Page& p : pages) dataPages += p.dataPackets > 0 ? 1 : 0;
  // On the granule scale, startUnit is where the first decoded sample
  // lies. Opus plays its granule positions less the pre-skip. A first page
  // whose granule position is below its samples has its first samples cut
  // (for Opus the pre-skip is cut besides), unless it is the only page:
  // then its last samples are the ones cut.
  const int64_t pre = native.codec == NativeCodec::Opus ? native.preSkip : 0;
  int64_t early = 0;
  int64_t start = 0;
  if (startKnown) {
    const bool endsOnFirst = dataPages == 1;
    // FLAC decoders play every frame.
    if (startUnit < 0 && !endsOnFirst && native.codec != NativeCodec::Flac) early = startUnit == INT64_MIN ? INT64_MAX : -startUnit;
    start = startUnit > 0 ? startUnit : 0;
  }
  trimUnits = AddSaturating(pre, early);
  // A decoder's own delay (Speex's) is dropped with the samples the first
  // granule position cuts; where it cuts none, the delay stays at the
  // start and the end moves on by as much.
  const int64_t delay = early > 0 ? native.decoderDelay : 0;
  const int64_t dropped = AddSaturating(trimUnits, delay);
  for (int64_t& u : pageUnits) u = std::max<int64_t>(0, SubSaturating(u, dropped));
  totalUnits = std::max<int64_t>(0, SubSaturating(totalUnits, dropped));
  if (startKnown && last >= 0) {
    // The end trim: the stream ends where its last granule position says.
    const int64_t end = AddSaturating(SubSaturating(SubSaturating(last, pre), start), native.decoderDelay - delay);
    if (end >= 0 && end < totalUnits) totalUnits = end;
  }
  startUnit = start;
}

int64_t StreamClock::DecodedBefore(size_t e) const {
  return e < decodedUnits.size() ? decodedUnits[e] : decodedTotal;
}

void StreamClock::Release() {
  // Once the pages' units are known, what they were worked out from goes.
  std::vector<Page>().swap(pages);
  vorbis.reset();
}

double StreamClock::StartSeconds() const {
  if (!(rate > 0.0) || !std::isfinite(rate)) return 0.0;
  return static_cast<double>(startUnit) / rate;
}

void StreamClock::Place(double fileStart) {
  offset = 0;
  if (!startKnown || !(rate > 0.0) || !std::isfinite(rate)) return;
  offset = TruncateToInt64(std::floor((StartSeconds() - fileStart) * rate + 0.5));
  // A stream that would start before the file starts is not moved earlier,
  // and one said to start ages after the others is not believed.
  constexpr int64_t kLatestStart = int64_t{1} << 40;
  if (offset < 0 || offset > kLatestStart) offset = 0;
}

int64_t StreamClock::PageUnit(size_t e) const {
  if (!links.empty() && e >= links.front().firstEntry) {
    const size_t i = LinkOfEntry(e);
    return links[i - 1].clock->PageUnit(e - links[i - 1].firstEntry);
  }
  // A page whose first samples are cut (a Vorbis start trim) hands out
  // the stream's first kept sample first.
  return e < pageUnits.size() ? AddSaturating(offset, std::max<int64_t>(0, pageUnits[e])) : OwnEnd();
}

int64_t StreamClock::LinkSample(size_t e) const { return e < pageUnits.size() ? pageUnits[e] : totalUnits; }

int64_t StreamClock::UnitTime(int64_t unit) const {
  // Truncated, but not below a whole value that rounding in the division
  // put a hair under (1 / (10^7 / 333666) frames is 333666 units, not
  // 333665.9999).
  if (!(rate > 0.0) || !std::isfinite(rate)) return 0;
  return TruncateToInt64(std::floor(static_cast<double>(unit) / rate * static_cast<double>(kUnitsPerSecond) + 1e-6));
}

}  // namespace container
