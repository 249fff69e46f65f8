// What the host media module (NorvHostMedia.so, the part of our host media
// library that links FFmpeg, FreeType and fontconfig) serves through its
// DllGetClassObject: the host's per-call objects (CLSID_VideoFrame,
// CLSID_VideoSample, CLSID_AudioSample), the engines behind the light
// controls RegisterHostMedia registers, the installed decompressor and the
// picture converter (picture_converter.h).
#pragma once

#include <cstdint>

#include "norvogmfile3/guid.h"
#include "norvogmfile3/unknown.h"
#include "platform/video_compression.h"

namespace hostmedia {

inline constexpr char kModuleFileName[] = "NorvHostMedia.so";

// The libavcodec video decoder (host::VideoDecoder, VideoDecoderObject).
inline constexpr platform::GUID CLSID_LavcVideoDecoder = {
    0xB90E445F, 0xA141, 0x4EDE, {0xAD, 0x7E, 0x6C, 0x7F, 0x78, 0x1B, 0x19, 0x93}};
// The audio decoder on libavcodec and libvorbis (host::AudioDecoder).
inline constexpr platform::GUID CLSID_LavcAudioDecoder = {
    0x6AB400CA, 0x931D, 0x461C, {0xB2, 0x55, 0x37, 0x5F, 0xD8, 0xCE, 0x11, 0x5B}};
// The text overlay drawing with FreeType (host::TextOverlay).
inline constexpr platform::GUID CLSID_FreeTypeTextOverlay = {
    0x13FDF162, 0xF524, 0x4BDC, {0xA2, 0xF0, 0xA8, 0xEB, 0xCD, 0x37, 0x57, 0xF8}};
// The libavcodec decompressor, as a DecompressorSource.
inline constexpr platform::GUID CLSID_LavcDecompressor = {
    0x5F86B469, 0xE344, 0x45F5, {0xB6, 0xDF, 0x20, 0x41, 0x2E, 0x6A, 0xDE, 0x96}};

inline constexpr platform::GUID IID_DecompressorSource = {
    0x8243BC0B, 0x2211, 0x4AA2, {0x80, 0x35, 0x3D, 0xB4, 0xB1, 0x10, 0x06, 0x76}};

// Opens instances of the installed decompressor (lavc_decompressor.h).
struct DecompressorSource : platform::IUnknown {
  // An instance for a mode (only ICMODE_DECOMPRESS gives one), owned by the
  // caller; null otherwise.
  virtual platform::InstalledCodec* Open(uint32_t mode) = 0;
};

}  // namespace hostmedia
