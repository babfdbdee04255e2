// windowplayer and framestepper show video and nothing else: a file of sound alone ends the
// start as a cancelled dialog does. (loopplayer plays such a file, so it is not here.)
#include "clips.h"
#include "program_test.h"
#include "startup_failure.h"

namespace e2e {
namespace {

constexpr int kToneSeconds = 2;

class SoundOnlyFile : public StartupFailure {};

TEST_F(SoundOnlyFile, ShowsTheErrorBoxAndOkEndsTheProgram)
{
    std::string path = Folder() + "/tone.mp3";
    ASSERT_EQ(MakeSoundOnlyClip(path, kToneSeconds), "");
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog());
    ASSERT_NO_FATAL_FAILURE(ChooseInDialog(path));
    ConfirmErrorBoxEndsProgram();
}

}  // namespace
}  // namespace e2e
