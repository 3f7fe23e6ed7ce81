// The top of every tool program: an exception that escapes the tool's own work ends it with one
// line naming the error and exit code 1, instead of an abort without a word.
#pragma once
#include "platform/FaultInjection.h"

#include <cstdio>
#include <exception>

template <typename Body>
int RunToolMain(const char* program, Body&& body)
{
    try {
        platform::ThrowIfInjected(program);
        return body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[E] %s: %s\n", program, e.what());
    } catch (...) {
        std::fprintf(stderr, "[E] %s: an unknown exception ended the program\n", program);
    }
    return 1;
}
