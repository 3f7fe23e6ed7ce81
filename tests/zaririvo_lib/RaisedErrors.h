// Collects the texts raised through km::_exception while it lives (no km try open: nothing throws).
#pragma once
#include "kmgen_lib/_exception.h"

#include <string>
#include <vector>

class RaisedErrors
{
public:
    RaisedErrors() : m_old(km::_exception::getErrorHook())
    {
        texts().clear();
        km::_exception::setErrorHook([](const km::_string& text, bool) { texts().push_back(text.c_str()); });
    }
    ~RaisedErrors() { km::_exception::setErrorHook(m_old); }

    static std::vector<std::string>& texts()
    {
        static std::vector<std::string> collected;
        return collected;
    }

private:
    km::_exception::ErrorHook m_old;
};
