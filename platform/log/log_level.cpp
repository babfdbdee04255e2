/*
 * Turns the text of two environment variables into a level, with kError as the answer whenever no
 * name matches.
 */
#include "log_level.h"

#include <cstdlib>
#include <cstring>

namespace platform::log {
namespace {

constexpr char kLevelVariable[] = "PICTORN_LOG";
constexpr char kMediaLevelVariable[] = "PICTORN_MEDIA_LOG";

struct LevelName {
    const char* name;
    Level level;
};
constexpr LevelName kLevelNames[] = {
    {"error", Level::kError}, {"warning", Level::kWarning}, {"info", Level::kInfo}, {"debug", Level::kDebug}};

}  // namespace

Level LevelNamed(const char* name) {
    // getenv gives null for an unset variable. Names match exactly, so "Debug" yields kError.
    if (name)
        for (const LevelName& entry : kLevelNames)
            if (std::strcmp(name, entry.name) == 0) return entry.level;
    return Level::kError;
}

Level LevelAsked(const char* pictorn_log, const char* pictorn_media_log) {
    // A non-empty first value wins even when it is no known name.
    return LevelNamed(pictorn_log != nullptr && *pictorn_log != '\0' ? pictorn_log : pictorn_media_log);
}

Level LevelOfEnvironment() { return LevelAsked(std::getenv(kLevelVariable), std::getenv(kMediaLevelVariable)); }

}  // namespace platform::log
