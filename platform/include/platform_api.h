// Everything the programs may use of the platform, in one place.
#pragma once

#include "com_base.h"
#include "directshow.h"
#include "win32_base.h"
#include "win32_dialog.h"
#include "win32_gdi.h"
#include "win32_kernel.h"
#include "win32_user.h"
