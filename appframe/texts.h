// The programs' user-visible texts, as code page 932 bytes for the ANSI functions.
#pragma once

extern const char kTextInitApplicationFailed[];  // stage 1 box
extern const char kTextInitDirectShowFailed[];   // stage 2 box
extern const char kTextBuildFilterGraphFailed[]; // stage 3 box
extern const char kTextErrorCaption[];
extern const char kTextOpenDialogTitle[];
extern const char kTextVideoFileFilter[]; // pairs of NUL-terminated pieces, then a NUL
