// Splits the bytes a recording network took into messages by the catalogue's payload sizes, so a
// test sees each message's id and payload and a wrong size shows as a failure.
#pragma once
#include "net/NetMsgCatalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace objtest {

struct SentMessage
{
    int16_t id = 0;
    std::vector<uint8_t> payload;

    int16_t i16(size_t at) const { return static_cast<int16_t>(payload.at(at) | payload.at(at + 1) << 8); }
    int32_t i32(size_t at) const
    {
        return static_cast<int32_t>(payload.at(at) | payload.at(at + 1) << 8 | payload.at(at + 2) << 16 |
                                    static_cast<uint32_t>(payload.at(at + 3)) << 24);
    }
};

inline std::vector<SentMessage> SplitMessages(const std::vector<uint8_t>& bytes)
{
    std::vector<SentMessage> out;
    size_t at = 0;
    while (at + 2 <= bytes.size()) {
        SentMessage m;
        m.id = static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8);
        const int32_t size = net_getMsgSizeChecked(&bytes[at], bytes.size() - at);
        EXPECT_GT(size, 0) << "message " << m.id << " has no size in the catalogue";
        if (size <= 0 || at + 2 + static_cast<size_t>(size) > bytes.size()) {
            ADD_FAILURE() << "message " << m.id << " is shorter than the catalogue's " << size << " bytes";
            return out;
        }
        m.payload.assign(bytes.begin() + static_cast<long>(at) + 2,
                         bytes.begin() + static_cast<long>(at) + 2 + size);
        out.push_back(m);
        at += 2 + static_cast<size_t>(size);
    }
    EXPECT_EQ(at, bytes.size()) << "a message is cut short";
    return out;
}

} // namespace objtest
