// The status macros, as host_posix.h gives them for the host shell's statuses.
#pragma once

#include "tests/support/windows/host_posix.h"
