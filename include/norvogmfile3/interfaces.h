// The host's plug-in interface, the component's own dual interface and its
// outgoing event interface, with their identifiers. docs/host-guide.md
// tells what every member does: its units, what it gives before a file is
// open and at the end of a stream, who owns what it returns, its errors.
// Times are double milliseconds.
#pragma once

#include <cstdint>

#include "bstr.h"
#include "dispatch.h"
#include "guid.h"
#include "types.h"
#include "unknown.h"
#include "variant.h"

namespace component {

using platform::HRESULT;
using platform::IUnknown;
using platform::VARIANT_BOOL;

// Declares the binary contract between a host and the component: the identifiers a host asks for,
// the dispatch numbers for late-bound calls, and the abstract interface for direct calls. A member
// can be reached through its virtual table slot or through IDispatch::Invoke with its number from
// dispid. Both routes report failure by HRESULT, and results come back through pointers, with
// media and format objects passed as plain IUnknown. Slot order, signatures and numbers must stay
// as they are, since separately built hosts depend on them.
inline constexpr platform::GUID CLSID_OGMFile3 = {0x7B661329, 0x99A0, 0x4819, {0xB5, 0x4D, 0x68, 0x77, 0xB2, 0x37, 0xCB, 0x57}};
// Distinct from IID_INorvVideoFileTemplate although IOGMFile3 adds no slots, so a host may ask for
// either name and call the same table layout. Error information names this one as its source
// interface.
inline constexpr platform::GUID IID_IOGMFile3 = {0x4A55A194, 0x4166, 0x4885, {0xA3, 0x5C, 0xC2, 0xB7, 0xD1, 0xE5, 0x69, 0xDB}};
inline constexpr platform::GUID IID_INorvVideoFileTemplate = {0xD5AE417B, 0xD3ED, 0x4178, {0xA6, 0x76, 0x64, 0x4F, 0xA9, 0xCA, 0x8C, 0xAE}};
// Names the outgoing interface, which the host implements and the component calls. A host passes
// it to FindConnectionPoint and then Advises its sink. No C++ struct is declared for it here,
// because a dispatch-only interface is called through IDispatch::Invoke.
inline constexpr platform::GUID DIID__IOGMFile3Events = {0xCE3165A7, 0x4639, 0x4FCB, {0x85, 0x1B, 0x54, 0x2A, 0x1A, 0x80, 0x69, 0x59}};
inline constexpr platform::GUID LIBID_NorvOGMFile3 = {0x0F4A1693, 0x36CC, 0x4947, {0x8A, 0x34, 0x3E, 0x55, 0x96, 0x74, 0xBE, 0x60}};

// Dispatch identifiers of the members, and of the event.
namespace dispid {
// A property has one number for reading and writing; the flags given to Invoke tell the two apart.
// The 46 numbers from here to kExtraDataEnabled therefore cover 61 virtual members, 15 of them
// being the put_ halves of properties.
inline constexpr platform::DISPID kStatus = 300001;
inline constexpr platform::DISPID kOpenFile = 300002;
inline constexpr platform::DISPID kCreateVideoFile = 300003;
inline constexpr platform::DISPID kCloseFile = 300004;
inline constexpr platform::DISPID kSetAddParam = 300005;
inline constexpr platform::DISPID kGetAddParam = 300006;
inline constexpr platform::DISPID kReadVideo = 300007;
inline constexpr platform::DISPID kReadAudio = 300008;
inline constexpr platform::DISPID kReadAudioSamples = 300009;
inline constexpr platform::DISPID kReadData = 300010;
inline constexpr platform::DISPID kWriteVideo = 300011;
inline constexpr platform::DISPID kWriteAudio = 300012;
inline constexpr platform::DISPID kWriteData = 300013;
inline constexpr platform::DISPID kSeekEnabled = 300014;
inline constexpr platform::DISPID kSeekMode = 300015;
inline constexpr platform::DISPID kSeek = 300016;
inline constexpr platform::DISPID kSkipVideo = 300017;
inline constexpr platform::DISPID kSkipAudio = 300018;
inline constexpr platform::DISPID kSkipData = 300019;
inline constexpr platform::DISPID kCompressedVideo = 300020;
inline constexpr platform::DISPID kCompressedAudio = 300021;
inline constexpr platform::DISPID kCompressedData = 300022;
inline constexpr platform::DISPID kVideoFormat = 300023;
inline constexpr platform::DISPID kAudioFormat = 300024;
inline constexpr platform::DISPID kDataFormat = 300025;
inline constexpr platform::DISPID kVideoCurrentTime = 300026;
inline constexpr platform::DISPID kAudioCurrentTime = 300027;
inline constexpr platform::DISPID kDataCurrentTime = 300028;
inline constexpr platform::DISPID kVideoDuration = 300029;
inline constexpr platform::DISPID kAudioDuration = 300030;
inline constexpr platform::DISPID kDataDuration = 300031;
inline constexpr platform::DISPID kVideoTracksCount = 300032;
inline constexpr platform::DISPID kAudioTracksCount = 300033;
inline constexpr platform::DISPID kDataTracksCount = 300034;
inline constexpr platform::DISPID kVideoTrackNumber = 300035;
inline constexpr platform::DISPID kAudioTrackNumber = 300036;
inline constexpr platform::DISPID kDataTrackNumber = 300037;
// These numbers alternate count and item for each medium: 300038 and 300039 for video, 300040 and
// 300041 for audio, 300042 and 300043 for data. The virtual table instead lists the three counts
// first and then the three items, so a number cannot be worked out from a slot position.
inline constexpr platform::DISPID kAvailableVideoFormatsCount = 300038;
inline constexpr platform::DISPID kAvailableAudioFormatsCount = 300040;
inline constexpr platform::DISPID kAvailableDataFormatsCount = 300042;
inline constexpr platform::DISPID kAvailableVideoFormat = 300039;
inline constexpr platform::DISPID kAvailableAudioFormat = 300041;
inline constexpr platform::DISPID kAvailableDataFormat = 300043;
inline constexpr platform::DISPID kVideoFrameTrasformFilter = 300044;
// The numbering jumps from 300044 to 300050 here, another reason to use the constants rather than
// count members.
inline constexpr platform::DISPID kExtraData = 300050;
inline constexpr platform::DISPID kExtraDataEnabled = 300051;
// Belongs to the event interface, not to the members above. Dispatch numbers are scoped to their
// interface, so this small value need not fit the 3000xx range.
inline constexpr platform::DISPID kProcessVideoFile = 1;
}  // namespace dispid

// 61 members, in virtual table order after IUnknown and IDispatch.
struct INorvVideoFileTemplate : platform::IDispatch {
  // First slot after those of IDispatch. As in the rest of the table, the return value carries
  // only success or failure, and the answer is written through the pointer.
  virtual HRESULT get_Status(int32_t* value) = 0;
  virtual HRESULT OpenFile(platform::BSTR fileName) = 0;
  virtual HRESULT CreateVideoFile(platform::BSTR fileName) = 0;
  virtual HRESULT CloseFile() = 0;
  // The value arrives as a whole VARIANT by value, while GetAddParam fills one that the caller
  // supplies, so both can carry different types under a name.
  virtual HRESULT SetAddParam(platform::BSTR paramName, platform::VARIANT paramValue) = 0;
  virtual HRESULT GetAddParam(platform::BSTR paramName, platform::VARIANT* paramValue) = 0;
  // The object comes back as bare IUnknown. The host must call QueryInterface for the frame
  // interface it wants and release the reference when done.
  virtual HRESULT ReadVideo(IUnknown** video) = 0;
  // The amount is a time in milliseconds here but a number of samples in ReadAudioSamples: at
  // 48000 samples per second, 20.0 ms corresponds to 960 samples.
  virtual HRESULT ReadAudio(double duration, IUnknown** audio) = 0;
  virtual HRESULT ReadAudioSamples(int32_t samples, IUnknown** audio) = 0;
  virtual HRESULT ReadData(IUnknown** data) = 0;
  virtual HRESULT WriteVideo(IUnknown* video) = 0;
  virtual HRESULT WriteAudio(IUnknown* audio) = 0;
  virtual HRESULT WriteData(IUnknown* data) = 0;
  // VARIANT_BOOL is a 16-bit type whose true value is -1, not 1, so callers should compare it with
  // zero.
  virtual HRESULT get_SeekEnabled(VARIANT_BOOL* value) = 0;
  virtual HRESULT get_SeekMode(int32_t* value) = 0;
  virtual HRESULT put_SeekMode(int32_t value) = 0;
  // One position serves the whole file, whereas the Skip members that follow each take an amount
  // for a single medium.
  virtual HRESULT Seek(double position) = 0;
  virtual HRESULT SkipVideo(double amount) = 0;
  virtual HRESULT SkipAudio(double amount) = 0;
  virtual HRESULT SkipData(double amount) = 0;
  virtual HRESULT get_CompressedVideo(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_CompressedVideo(VARIANT_BOOL value) = 0;
  virtual HRESULT get_CompressedAudio(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_CompressedAudio(VARIANT_BOOL value) = 0;
  virtual HRESULT get_CompressedData(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_CompressedData(VARIANT_BOOL value) = 0;
  virtual HRESULT get_videoFormat(IUnknown** value) = 0;
  virtual HRESULT put_videoFormat(IUnknown* value) = 0;
  virtual HRESULT get_audioFormat(IUnknown** value) = 0;
  virtual HRESULT put_audioFormat(IUnknown* value) = 0;
  virtual HRESULT get_dataFormat(IUnknown** value) = 0;
  virtual HRESULT put_dataFormat(IUnknown* value) = 0;
  virtual HRESULT get_videoCurrentTime(double* value) = 0;
  virtual HRESULT get_audioCurrentTime(double* value) = 0;
  virtual HRESULT get_dataCurrentTime(double* value) = 0;
  virtual HRESULT get_videoDuration(double* value) = 0;
  virtual HRESULT get_audioDuration(double* value) = 0;
  virtual HRESULT get_dataDuration(double* value) = 0;
  virtual HRESULT get_videoTracksCount(int32_t* value) = 0;
  virtual HRESULT put_videoTracksCount(int32_t value) = 0;
  virtual HRESULT get_audioTracksCount(int32_t* value) = 0;
  virtual HRESULT put_audioTracksCount(int32_t value) = 0;
  virtual HRESULT get_dataTracksCount(int32_t* value) = 0;
  virtual HRESULT put_dataTracksCount(int32_t value) = 0;
  virtual HRESULT get_videoTrackNumber(int32_t* value) = 0;
  virtual HRESULT put_videoTrackNumber(int32_t value) = 0;
  virtual HRESULT get_audioTrackNumber(int32_t* value) = 0;
  virtual HRESULT put_audioTrackNumber(int32_t value) = 0;
  virtual HRESULT get_dataTrackNumber(int32_t* value) = 0;
  virtual HRESULT put_dataTrackNumber(int32_t value) = 0;
  virtual HRESULT get_availableVideoFormatsCount(int32_t* value) = 0;
  virtual HRESULT get_availableAudioFormatsCount(int32_t* value) = 0;
  virtual HRESULT get_availableDataFormatsCount(int32_t* value) = 0;
  // A property with an argument: a late-bound caller passes index in DISPPARAMS, and a direct
  // caller passes it ahead of the out pointer.
  virtual HRESULT get_availableVideoFormat(int32_t index, IUnknown** value) = 0;
  virtual HRESULT get_availableAudioFormat(int32_t index, IUnknown** value) = 0;
  virtual HRESULT get_availableDataFormat(int32_t index, IUnknown** value) = 0;
  virtual HRESULT get_VideoFrameTrasformFilter(IUnknown** value) = 0;
  virtual HRESULT get_ExtraData(IUnknown** value) = 0;
  virtual HRESULT put_ExtraData(IUnknown* value) = 0;
  virtual HRESULT get_ExtraDataEnabled(VARIANT_BOOL* value) = 0;
  // Last slot of the table. Inserting or reordering members above it would make already built
  // hosts call the wrong function.
  virtual HRESULT put_ExtraDataEnabled(VARIANT_BOOL value) = 0;
};

// The component's dual interface; it adds nothing.
struct IOGMFile3 : INorvVideoFileTemplate {};

}  // namespace component
