// Message boxes answered headlessly with one fixed answer while the object lives; every request is kept.
#pragma once
#include "platform/MessageBox.h"

#include <vector>

namespace testsupport {

class BoxAnswers
{
public:
    explicit BoxAnswers(platform::BoxAnswer answer)
    {
        platform::SetMessageBoxCallback([this, answer](const platform::BoxRequest& request) {
            requests.push_back(request);
            return answer;
        });
    }
    ~BoxAnswers() { platform::SetMessageBoxCallback({}); }
    BoxAnswers(const BoxAnswers&) = delete;
    BoxAnswers& operator=(const BoxAnswers&) = delete;

    std::vector<platform::BoxRequest> requests;
};

} // namespace testsupport
