// A group member's command list as the order tests read it: its nodes in order, and a check of
// them against the expected kinds, flags and parameters.
#pragma once
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/record/Object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace controltest {

// A parameter the node leaves unset.
constexpr int16_t N = km::kCmdParamNone;

// One expected node: kind, flags (without the done bit), the four parameters.
struct Expect
{
    int16_t kind;
    uint32_t flags;
    int16_t a = N, b = N, c = N, d = N;
};

inline std::vector<const km::CCmdNode*> CommandNodes(const km::_OBJECT* obj)
{
    std::vector<const km::CCmdNode*> out;
    const km::CCmdList* list = obj->cmdGroupMembership.pCmdList;
    for (const km::CCmdNode* n = list ? list->pFirst : nullptr; n; n = n->pNext)
        out.push_back(n);
    return out;
}

// The list holds `from` nodes and then exactly the expected ones.
inline void ExpectCommandNodes(const km::_OBJECT* obj, const std::vector<Expect>& expected, size_t from = 0)
{
    const std::vector<const km::CCmdNode*> got = CommandNodes(obj);
    ASSERT_EQ(got.size(), from + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Expect& e = expected[i];
        const km::CCmdNode* n = got[from + i];
        EXPECT_EQ(n->sCmd, e.kind) << "node " << i + 1;
        EXPECT_EQ(n->lCmdFlags & ~km::CMDNODE_DONE, e.flags) << "node " << i + 1;
        EXPECT_EQ(n->sParamA, e.a) << "node " << i + 1;
        EXPECT_EQ(n->sParamB, e.b) << "node " << i + 1;
        EXPECT_EQ(n->sParamC, e.c) << "node " << i + 1;
        EXPECT_EQ(n->sParamD, e.d) << "node " << i + 1;
    }
}

} // namespace controltest
