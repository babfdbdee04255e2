// Clips for the media tests, made on first use with the ffmpeg command in a private temp
// directory. Every picture carries its frame number in the blocks of frame_number.h: ten black
// or white blocks (five across, two down, 32 x 60 pixels each, bit 0 top left).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "frame_number.h"
#include "platform_api.h"

namespace media_test {

struct Clip {
    std::string name;   // file name, extension included
    std::string video;  // ffmpeg video encoder options, empty for none
    std::string audio;  // ffmpeg audio encoder options, empty for none
    int frames = 75;    // pictures made at 25 per second
    int width = 160;
    int height = 120;
    bool variable_rate = false;  // 20 frames at 25/s, then the rest at 12.5/s
    // Layouts of real files.
    long long video_offset = 0;  // seconds the pictures' timestamps start at, the sound's staying at 0
    std::string remux = {};      // options of a stream-copy pass: metadata a copy writes (a display matrix)
    // From frame `frames / 2` on, the picture (drawn at width x height) is scaled to this size:
    // a second part joined to the first by the concat demuxer, as a stream that changes size.
    int later_width = 0;
    int later_height = 0;
};

inline void PrintTo(const Clip& clip, std::ostream* os) { *os << clip.name; }

// The six containers of the program's file filter, with the codecs they are known for.
const std::vector<Clip>& ContainerClips();
Clip VariableRateClip();
Clip AudioOnlyClip();
// Layouts real files have, each with its frame number readable: B-frames in AVI, odd widths,
// timestamps far from zero, anamorphic and rotated pictures, a change of size midway.
const std::vector<Clip>& RealLayoutClips();
// Pictures too small to carry a number (MJPEG at sizes that once broke the converter).
const std::vector<Clip>& TinyClips();

// Files whose timestamps do not tell their frames: Xvid in AVI with B-frames (libxvid leaves
// chunks without data in the index), each frame's number readable.
const std::vector<Clip>& XvidClips();
// MPEG program streams joined end to end (`cat a.mpg b.mpg`) whose times do not go on: each
// pair of parts is one file. The second parts' pictures are negated, so their numbers read
// as 1023 - n, never one of the first part's.
const std::vector<std::vector<Clip>>& JoinedProgramStreams();
// A plain MPEG program stream long enough that FFmpeg's parser hands some pictures a
// neighbour's timestamp (from frame 235 on, at this size and GOP).
Clip LongProgramStreamClip();
// The parts, each made if needed, joined byte for byte into `name`; "" (the test failed)
// when a part cannot be made.
std::string JoinedPath(const std::vector<Clip>& parts, const std::string& name);
// True when ffmpeg has the encoder `name`; else fails the test saying what to install.
bool EncoderInstalled(const std::string& name, const std::string& package);

// Path of the clip, made if needed. Fails the test (with what to install) when ffmpeg is
// missing or the clip cannot be made; returns "" then.
std::string ClipPath(const Clip& clip);
// A copy of a clip cut to `fraction` of its bytes.
std::string TruncatedCopy(const Clip& clip, double fraction);
// A copy with bytes changed: `edits` of (offset, bytes).
std::string PatchedCopy(const Clip& clip, const std::string& name,
                        const std::vector<std::pair<long, std::string>>& edits);
// The private temp directory.
std::string ClipDirectory();

// The frame numbers drawn into the pictures FFmpeg itself decodes from `path`, in the
// order it gives them (`width` x `height`, as the clip was made). Fails the test and
// returns none when ffmpeg cannot decode it.
std::vector<int> DecodedFrameNumbers(const std::string& path, int width, int height);

// Reading the number back (frame_number.h).
using pictorn_testing::FrameBitsOf;
using pictorn_testing::FrameIndexOf;

std::u16string Utf16(const std::string& text);

}  // namespace media_test
