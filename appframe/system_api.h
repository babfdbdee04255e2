// The one place that chooses the platform: the real system's headers when building for
// Windows, our own declarations everywhere else.
#pragma once

#ifdef _WIN32
// windows.h first: the other system headers build on its declarations.
#include <windows.h>

#include <commdlg.h>
#include <dshow.h>
#include <qedit.h>

// The sample grabber's class is not among the identifiers that the import libraries carry.
inline constexpr GUID CLSID_SampleGrabber = {
    0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

#include <cstddef>

#ifndef _WIN64
// The dialog record the programs pass is the one of 76 bytes that every version accepts.
// OPENFILENAME_SIZE_VERSION_400A is not a constant expression here, so the assertion
// measures what it stands for: the record up to and including lpTemplateName.
static_assert(offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(LPCSTR) == 76, "OPENFILENAMEA of 76 bytes");
#endif
#else
#include "platform_api.h"
#endif
