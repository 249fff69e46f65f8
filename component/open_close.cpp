// Opening and closing files.
#include "component/ogm_file3.h"
#include "container/codec_id.h"
#include "container/time_math.h"
#include "norvogmfile3/bstr.h"
#include "norvogmfile3/wide_string.h"
#include "norvogmfile3/colour_formats.h"
#include "platform/crt_io.h"

namespace component {

using platform::S_OK;

HRESULT COGMFile3::OpenFile(platform::BSTR fileName) {
  // The host's handlers may drop the last reference to the object while
  // the progress event runs: it lives on until the open has returned. (The
  // reference goes after the lock, in reverse order of declaration.)
  const ComPtr<IUnknown> keepAlive(outerUnknown);
  MemberCall call(*this);
  // An open from inside the progress event would replace the file being
  // scanned.
  if (InsideProgressEvent()) return ReportError(kErrorInvalidOperation);
  const HRESULT hr = GuardMemory([&]() -> HRESULT {
    Self()->CloseFile();
    ForgetFileProperties();
    catalogue.FreeTracks();
    catalogue.Reset();
    SetFile(std::make_unique<OpenOgm>(&catalogue));

    auto fail = [this](int32_t code) {
      SetFile(nullptr);
      return ReportError(code);
    };

    // A null name is an empty path, which cannot be opened.
    const platform::WCHAR empty[] = {0};
    // A name no file can have (a NUL inside it, a surrogate that is not one
    // of the escaped bytes of a name) is refused, not cut or replaced.
    if (fileName != nullptr) {
      const uint32_t length = platform::SysStringLen(fileName);
      std::string narrow;
      if (platform::WideLength(fileName) != length ||
          !platform::FileNameFromWide(std::u16string_view(fileName, length), &narrow)) {
        return fail(kErrorInvalidArgument);
      }
    }
    if (!ogm->Open(fileName != nullptr ? fileName : empty)) {
      // A file the system could not open or read says why, and which file;
      // one that opened and is no Ogg is a plain format error.
      const int reason = ogm->OpenError();
      if (reason == 0) return fail(kErrorFileFormat);
      const std::u16string detail = u"Cannot open \"" + std::u16string(platform::BstrView(fileName)) + u"\": " +
                                    platform::WideFromUtf8(crt::OpenFailureText(reason));
      SetFile(nullptr);
      return ReportError(kErrorFileFormat, detail);
    }
    openCancelled = false;
    const container::ScanOutcome scanned = ogm->Scan(this);
    // CloseFile, or a handler that threw, during the last event cancels
    // too, even where no later event was raised to carry it.
    if (openCancelled) return fail(kErrorOpenCancelled);
    switch (scanned) {
      case container::ScanOutcome::Finished: break;
      case container::ScanOutcome::Cancelled: return fail(kErrorOpenCancelled);
      case container::ScanOutcome::OutOfMemory: return fail(kErrorMemory);
      case container::ScanOutcome::Unusable: return fail(kErrorFileFormat);
    }

    formatsDescribeFile = true;
    audioPath.Open();

    if (ogm->HasVideo()) {
      const int32_t r = videoPath.Describe();
      // Theora whose headers are damaged or missing cannot be decoded; the
      // file's audio still can, and the file opens without its video.
      const bool audioStays = r == kErrorVideoFormat && ogm->VideoIsTheora() && audioPath.TrackCount() > 0;
      if (r != kErrorNone && !audioStays) return fail(r);
      if (r != kErrorNone) ogm->SkipVideo(container::CodecDescription(container::Codec::Theora), "has headers its decoder cannot be set up from");
      videoPath.Opened(r == kErrorNone);
    }

    subtitlePath.Open();

    status = kStatusOpen;
    // What the handlers' failures left is no failure of the open.
    platform::SetErrorInfo(0, nullptr);
    return S_OK;
  });
  // Nothing of a file that did not open is kept (running out of memory
  // part way included).
  if (status != kStatusOpen) {
    SetFile(nullptr);
    videoPath.ForgetScrub();
  }
  return hr;
}

void COGMFile3::SetFile(std::unique_ptr<OpenOgm> file) {
  ogm = std::move(file);
  videoPath.SetReader(ogm.get());
  audioPath.SetReader(ogm.get());
  subtitlePath.SetReader(ogm.get());
}

void COGMFile3::ForgetFileProperties() {
  videoPath.ForgetTracks();
  audioPath.ForgetTracks();
  subtitlePath.ForgetTracks();
  if (!formatsDescribeFile) return;
  // The format objects describe no file until the new one is set up.
  formatsDescribeFile = false;
  videoPath.ForgetFormat();
  audioPath.ForgetFormat();
}

HRESULT COGMFile3::CloseFile() {
  MemberCall call(*this);
  // From inside the progress event: the file being opened is not kept.
  if (InsideProgressEvent()) {
    openCancelled = true;
    return S_OK;
  }
  if (status == kStatusClosed) return S_OK;
  SetFile(nullptr);
  videoPath.Close();
  audioPath.Close();
  subtitlePath.Close();
  status = kStatusClosed;
  return S_OK;
}

}  // namespace component
