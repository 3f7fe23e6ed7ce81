// The texts raised through km::_exception, for tests that check what a failed load or call says:
// install RecordRaised as the error hook and clear RaisedTexts() when the test starts.
#pragma once
#include "kmgen_lib/_exception.h"

#include <string>
#include <vector>

namespace testsupport {

inline std::vector<std::string>& RaisedTexts()
{
    static std::vector<std::string> texts;
    return texts;
}

inline void RecordRaised(const km::_string& text, bool)
{
    RaisedTexts().emplace_back(text.c_str());
}

} // namespace testsupport
