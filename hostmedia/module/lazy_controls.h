// The controls RegisterHostMedia registers under the host's class ids
// (CLSID_VideoDecoder, CLSID_AudioDecoder, CLSID_TextOverlay). A component
// makes them when it is constructed and sets them up when it opens a file,
// but only some hosts ever decode or draw: these are light objects that
// answer everything that needs no decoding themselves, and make their
// engine from the host media module (module_classes.h), which loads
// FFmpeg, FreeType and fontconfig, when they first decode or draw. The
// engine is then given the state set up so far and takes every call.
//
// VideoDecoder: OpenWithFormat keeps a copy of the format and checks what
// can be checked without libavcodec (video_codecs.h): a host codec id our
// decoder takes (E_INVALIDARG otherwise), a picture no larger than
// kMaxDimension a side and set-up bytes within kMaxSetupBytes
// (E_INVALIDARG), and set-up bytes where the codec cannot open without
// them (E_FAIL). The libavcodec decoder is opened on that copy at the first
// Decode: when it refuses the format then (set-up bytes it cannot read),
// that Decode fails with its answer and the decoder is back in state 0, not
// open. Until then GetFrame and Drain hand out nothing (S_FALSE), as a
// decoder given no packet does. States, output format (I420) and the
// transform filter are those of VideoDecoderObject (video_decoder.h).
//
// AudioDecoder: SetOutputFormat checks its values as the engine does and
// keeps them, Restart and Drain have nothing to drop or give; the engine
// comes with the first GetOutput.
//
// TextOverlay: SetParam checks the command as the engine does and keeps the
// last one taken; the engine comes with the first Render.
//
// A failure to load the module is the answer of the call that needed it
// (CO_E_DLLNOTFOUND, CO_E_ERRORINDLL), with the thread's error information
// telling why.
#pragma once

#include "norvogmfile3/types.h"
#include "norvogmfile3/unknown.h"

namespace hostmedia {

platform::HRESULT CreateLazyVideoDecoder(platform::IUnknown* outer, platform::REFIID iid, void** object);
platform::HRESULT CreateLazyAudioDecoder(platform::IUnknown* outer, platform::REFIID iid, void** object);
platform::HRESULT CreateLazyTextOverlay(platform::IUnknown* outer, platform::REFIID iid, void** object);

}  // namespace hostmedia
