// Pictures of unusual shape: what the renderer is told of anamorphic and turned ones.
#include "graph_fixture.h"

namespace media_test {
namespace {

const Clip& LayoutNamed(const std::string& name) {
    for (const Clip& clip : RealLayoutClips())
        if (clip.name == name) return clip;
    // This failure doesn't stop the test: the caller still gets the first clip, so the checks
    // after it run on the wrong file. The reference returned points into the list that
    // RealLayoutClips() gives, which must therefore outlive it and not be empty.
    ADD_FAILURE() << "no clip " << name;
    return RealLayoutClips().front();
}

struct ShapeCase {
    std::string clip;
    // Width to height of one coded pixel: at 32:27, a picture 720 pixels wide is meant to be seen
    // about 853 wide (720 * 32 / 27).
    int pixel_aspect_num;
    int pixel_aspect_den;
    int rotation;  // degrees clockwise
};

// GoogleTest finds this by argument type and names the clip in a failure instead of dumping the
// struct's bytes.
void PrintTo(const ShapeCase& shape, std::ostream* os) { *os << shape.clip; }

class PictureShapeTest : public MediaTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(PictureShapeTest, RendererIsToldHowTheCodedPixelsAreMeantToBeSeen) {
    const Clip& clip = LayoutNamed(GetParam().clip);
    Graph graph;
    graph.Create(false);
    ASSERT_TRUE(SUCCEEDED(graph.Render(ClipPath(clip))));
    std::lock_guard<std::mutex> lock(Recorded().mutex);
    // A reference, not a copy, so the lock has to be held until the last check.
    const platform::media::VideoFormat& format = Recorded().video_format;
    // The size must arrive neither widened by the pixel aspect nor swapped for a quarter turn;
    // both are told separately.
    EXPECT_EQ(clip.width, format.width);
    EXPECT_EQ(clip.height, format.height);
    EXPECT_EQ(GetParam().pixel_aspect_num, format.pixel_aspect_num);
    EXPECT_EQ(GetParam().pixel_aspect_den, format.pixel_aspect_den);
    EXPECT_EQ(GetParam().rotation, format.rotation);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PictureShapeTest,
                         ::testing::Values(ShapeCase{"mpeg2_anamorphic.mpg", 32, 27, 0},
                                           ShapeCase{"h264_rotated.mp4", 1, 1, 90},
                                           ShapeCase{"h264_426x240.mp4", 1, 1, 0}),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) { return TestNameOf(info.param.clip); });

}  // namespace
}  // namespace media_test
