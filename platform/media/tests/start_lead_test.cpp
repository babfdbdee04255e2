// The start policy by table: the lead a segment's start gets on the clock, with and without
// sound, and how far a slow sound device may hold the first picture back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/start_lead.h"

namespace platform::media {
namespace {

struct LeadCase {
    std::string name;
    bool sound;
    REFERENCE_TIME sound_delay, frame_time, lead;
};

TEST(StartLead, TheSoundDeviceGetsItsDelayButThePictureWaitsAFrameAtMost) {
    constexpr REFERENCE_TIME kFrame = 400000;  // 25 frames a second
    const std::vector<LeadCase> cases = {
        {"pictures alone", false, 0, kFrame, kStartLead},
        {"pictures alone, whatever a device would take", false, 900000, kFrame, kStartLead},
        {"sound alone: all the device's delay", true, 900000, 0, kStartLead + 900000},
        {"a quick device beside pictures", true, 150000, kFrame, kStartLead + 150000},
        {"a slow device beside pictures: a frame", true, 900000, kFrame, kStartLead + kFrame},
        {"a device that starts at once", true, 0, kFrame, kStartLead},
    };
    for (const LeadCase& c : cases) EXPECT_EQ(c.lead, StartLead(c.sound, c.sound_delay, c.frame_time)) << c.name;
}

}  // namespace
}  // namespace platform::media
