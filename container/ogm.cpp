#include "container/ogm.h"

#include <cerrno>
#include <cstring>

#include "container/stream_reader.h"
#include "platform/crt_io.h"

namespace container {

COgm::COgm(MediaCatalogue* owner) : CFormat(owner) {}

COgm::~COgm() { ReleaseAll(); }

void COgm::ReleaseAll() {
  probeState.reset();
  videoStream.reset();
  for (auto& s : audioStreams) s.reset();
  for (auto& s : textStreams) s.reset();
  audioStreams.clear();
  audioSerials.clear();
  textStreams.clear();
  textSerials.clear();
  readers.clear();
  for (auto& h : theoraHeaders) std::vector<uint8_t>().swap(h);
  std::vector<std::array<std::vector<uint8_t>, 3>>().swap(theoraLinkHeaders);
  std::vector<uint8_t>().swap(audioFormatBlock);
  packetIndex.clear();
  pageIndex.clear();
}

bool COgm::Open(const platform::WCHAR* path) {
  static const platform::WCHAR kMode[] = u"rb";
  openError = 0;
  errno = 0;
  file = crt::_wfopen(path, kMode);
  if (file == nullptr) {
    openError = errno;
    return false;
  }
  unsigned char magic[4] = {0, 0, 0, 0};
  errno = 0;
  size_t got = std::fread(magic, 1, sizeof magic, file);
  // A read the system failed is told apart from bytes that are no Ogg.
  if (got < sizeof magic && std::ferror(file) != 0) openError = errno != 0 ? errno : EIO;
  if (got == 0 || std::memcmp(magic, "OggS", 4) != 0 || crt::_fseeki64(file, 0, SEEK_SET) != 0) {
    Close();
    return false;
  }
  filePosition = 0;
  return true;
}

int32_t COgm::AudioSerial(uint32_t index) const {
  return index < audioSerials.size() ? audioSerials[index] : -1;
}

int32_t COgm::TextSerial(uint32_t index) const {
  return index < textSerials.size() ? textSerials[index] : -1;
}

// Counts capacity, not size, so reserved but unused entries are included; the maps' own nodes are
// not.
uint64_t COgm::IndexBytes() const {
  uint64_t bytes = 0;
  for (const auto& [serial, v] : packetIndex) bytes += v.capacity() * sizeof(PacketEntry);
  for (const auto& [serial, v] : pageIndex) bytes += v.capacity() * sizeof(PageEntry);
  return bytes;
}

uint64_t COgm::IndexedPackets() const {
  uint64_t n = 0;
  for (const auto& [serial, v] : packetIndex) n += v.size();
  return n;
}

}  // namespace container
