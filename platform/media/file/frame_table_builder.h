// Works out a video stream's frame table on a thread of its own, when someone first asks for
// frame numbers: playing in media time never waits for it. The file's Abort stops it at
// once, so a graph released while it reads a long file is not held up.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "file/frame_table.h"
#include "file/media_file.h"

namespace platform::media {

class FrameTableBuilder {
public:
    FrameTableBuilder() = default;
    ~FrameTableBuilder();
    FrameTableBuilder(const FrameTableBuilder&) = delete;
    FrameTableBuilder& operator=(const FrameTableBuilder&) = delete;

    // Starts on `file` (which must outlive this), unless started before. Any thread.
    void Start(const MediaFile* file, int stream, FrameTiming timing);
    bool Started();
    // Waits for the table; null when the stream cannot be numbered (or the file was
    // aborted). `timing` is how the whole stream turned out to be stamped.
    std::unique_ptr<FrameTable> Take(FrameTiming* timing);

private:
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool started_ = false;
    bool done_ = false;
    std::unique_ptr<FrameTable> table_;
    FrameTiming timing_ = FrameTiming::kPresentation;
    std::thread thread_;
};

}  // namespace platform::media
