// Moving failure descriptions between a dispatch call's EXCEPINFO and the
// thread's error information, in both directions.
#pragma once

#include "norvogmfile3/dispatch.h"
#include "platform/error_info.h"
#include "norvogmfile3/guid.h"
#include "norvogmfile3/types.h"

namespace platform {

// Frees the strings of *info and zeroes it. Accepts null.
void ClearExcepInfo(EXCEPINFO* info);

// After a call returned DISP_E_EXCEPTION: runs a deferred fill-in if one
// is set, then makes the record's source, description, help file and help
// context the calling thread's error information, naming iid. *info keeps
// its strings (ClearExcepInfo frees them). Returns the failure of creating
// the error information, if any.
HRESULT SetErrorInfoFromExcepInfo(EXCEPINFO* info, REFIID iid);

// For an Invoke whose member failed with `failure`: takes the calling
// thread's error information (clearing it) into *info with scode =
// failure; without error information only scode is set. The caller then
// returns DISP_E_EXCEPTION.
HRESULT ExcepInfoFromErrorInfo(HRESULT failure, EXCEPINFO* info);

}  // namespace platform
