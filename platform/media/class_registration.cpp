// The two classes of this module in the COM class table. Executables link the module whole,
// so these objects run although nothing refers to them.
#include "com.h"
#include "media.h"

namespace {
const platform::com::ClassRegistration filter_graph_class(CLSID_FilterGraph, &platform::media::CreateFilterGraph);
const platform::com::ClassRegistration sample_grabber_class(CLSID_SampleGrabber,
                                                            &platform::media::CreateSampleGrabber);
}  // namespace
