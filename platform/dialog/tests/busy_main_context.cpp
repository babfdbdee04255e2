/*
 * Holds GLib's default main context from a thread of its own, about 20 ms at a time with short
 * gaps, until the destructor stops it.
 */
#include "busy_main_context.h"

#include <glib.h>

namespace dialog_tests {

BusyMainContext::BusyMainContext()
    : thread_([this] {
          GMainContext* context = g_main_context_default();
          while (!stop_) {
              // Does not block: while another thread owns the context it fails, and the loop tries
              // again.
              if (g_main_context_acquire(context)) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
                  g_main_context_release(context);
              }
              std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
      }) {}

BusyMainContext::~BusyMainContext() {
    stop_ = true;
    thread_.join();
}

}  // namespace dialog_tests
