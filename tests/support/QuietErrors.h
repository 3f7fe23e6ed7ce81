// An error hook for tests that raise errors on purpose: nothing reaches the console or a message box.
#pragma once
#include "kmgen_lib/_exception.h"

namespace testsupport {

inline void QuietRaise(const km::_string&, bool) {}

} // namespace testsupport
