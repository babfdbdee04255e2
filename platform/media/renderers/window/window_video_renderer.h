// The video renderer that shows frames in a window of its own (see video_presenter.h), which
// answers the graph's IVideoWindow calls itself.
#pragma once

#include <memory>

#include "renderer.h"

namespace platform::media {

class WindowVideoRenderer : public VideoRenderer {
public:
    // Frames shown, and frames dropped because a newer one came before they could be.
    virtual long FramesPresented() const = 0;
    virtual long FramesDropped() const = 0;
    // The window serving now; null before Connect.
    virtual HWND Window() const = 0;
};

std::unique_ptr<WindowVideoRenderer> CreateWindowVideoRenderer();

}  // namespace platform::media
