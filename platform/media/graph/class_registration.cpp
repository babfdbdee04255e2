// The classes of this module in the COM class table, in one list.
#include "com.h"
#include "media.h"

namespace platform::media {

void RegisterClasses() {
    platform::com::RegisterClassObject(CLSID_FilterGraph, &CreateFilterGraph);
    platform::com::RegisterClassObject(CLSID_SampleGrabber, &CreateSampleGrabber);
}

}  // namespace platform::media
