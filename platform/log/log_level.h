// Inside the log: the level the user asks for, by name.
#pragma once

#include "log.h"

namespace platform::log {

// The level a name asks for ("error", "warning", "info", "debug"); errors only for any other
// name and for none.
Level LevelNamed(const char* name);

// The level the environment asks for: PICTORN_LOG's, or where that is unset or empty, that of
// PICTORN_MEDIA_LOG, its name from when only the media module logged.
Level LevelAsked(const char* pictorn_log, const char* pictorn_media_log);

// LevelAsked of this process's environment.
Level LevelOfEnvironment();

}  // namespace platform::log
