// A message sink that hands each value to a callback of its width: tests see the values a typed
// message writes in wire order, and which package (queued or immediate) it went to.
#pragma once
#include "services/NetMsgTypes.h"
#include "services/ShellServices.h"

#include <functional>

namespace testsupport {

class NetMsgCallbacks : public NetMsgSink
{
public:
    std::function<void(int16_t)> onI16;
    std::function<void(int32_t)> onI32;
    std::function<void(float)> onF32;
    std::function<void(uint8_t)> onU8;

    void announce(int16_t) override {}
    void i16(int16_t value) override { call(onI16, value); }
    void i32(int32_t value) override { call(onI32, value); }
    void f32(float value) override { call(onF32, value); }
    void u8(uint8_t value) override { call(onU8, value); }
    void bytes(std::span<const uint8_t> data) override
    {
        for (uint8_t b : data)
            call(onU8, b);
    }

private:
    template <class T>
    static void call(const std::function<void(T)>& f, T value)
    {
        if (f)
            f(value);
    }
};

// The shell's queued and immediate packages write to these two.
inline void RouteShellNet(ShellNetServices& net, NetMsgSink& queued, NetMsgSink& immediate)
{
    net.queued = [&queued]() -> NetMsgSink& { return queued; };
    net.immediate = [&immediate]() -> NetMsgSink& { return immediate; };
}

} // namespace testsupport
