// The level asked for by name, and which variable names it.
#include <gtest/gtest.h>

#include "log_level.h"

namespace platform::log {
namespace {

TEST(LogLevel, ANameAsksForItsLevelAndAnythingElseForErrors) {
    struct Case {
        const char* name;
        Level level;
    } cases[] = {
        {"error", Level::kError}, {"warning", Level::kWarning}, {"info", Level::kInfo},
        {"debug", Level::kDebug}, {nullptr, Level::kError},     {"", Level::kError},
        {"DEBUG", Level::kError}, {"nonsense", Level::kError},  {"debug ", Level::kError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "none");
        EXPECT_EQ(c.level, LevelNamed(c.name));
    }
}

TEST(LogLevel, PictornLogDecidesAndPictornMediaLogStandsInWhereItIsUnset) {
    struct Case {
        const char* pictorn_log;
        const char* pictorn_media_log;
        Level level;
    } cases[] = {
        {nullptr, nullptr, Level::kError},     {"info", nullptr, Level::kInfo},
        {nullptr, "warning", Level::kWarning}, {"", "debug", Level::kDebug},  // set empty is as good as unset
        {"info", "debug", Level::kInfo},                                      // the platform-wide name wins
        {"nonsense", "debug", Level::kError},                                 // and says what it says, even nonsense
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pictorn_log ? c.pictorn_log : "unset") + " / " +
                     (c.pictorn_media_log ? c.pictorn_media_log : "unset"));
        EXPECT_EQ(c.level, LevelAsked(c.pictorn_log, c.pictorn_media_log));
    }
}

}  // namespace
}  // namespace platform::log
