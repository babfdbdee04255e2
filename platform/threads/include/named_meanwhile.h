// A library that starts threads inside a call (FFmpeg's decoders in avcodec_open2,
// libswscale's slices in sws_init_context) names each after the thread that made the call:
// that thread carries the name meant for them meanwhile, and its own again afterwards.
#pragma once

#include <pthread.h>

namespace threads {

class NamedMeanwhile {
public:
    // `name`: at most 15 bytes, as every thread name. With `naming` false nothing changes.
    explicit NamedMeanwhile(const char* name, bool naming = true) {
        named_ = naming && pthread_getname_np(pthread_self(), saved_, sizeof saved_) == 0 &&
                 pthread_setname_np(pthread_self(), name) == 0;
    }
    ~NamedMeanwhile() {
        if (named_) pthread_setname_np(pthread_self(), saved_);
    }
    NamedMeanwhile(const NamedMeanwhile&) = delete;
    NamedMeanwhile& operator=(const NamedMeanwhile&) = delete;

private:
    char saved_[16] = {};  // a thread's name is at most 15 bytes
    bool named_ = false;
};

}  // namespace threads
