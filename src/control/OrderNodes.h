// What the order routines build their command lists with: a node of a kind with its own point,
// flags and four parameters (whose fields are written through the returned node before Commit),
// the commit, and the truncation of float points to the nodes' integer fields.
#pragma once
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"

#include <cstdint>

namespace km::ordernodes {

constexpr int16_t N = kCmdParamNone;

inline int32_t Trunc(float v)
{
    return static_cast<int32_t>(v);
}

inline CCmdNode* Node(_OBJECT* obj, int16_t kind, uint32_t flags, int32_t x = -1, int32_t y = -1, int16_t a = N,
                      int16_t b = N, int16_t c = N, int16_t d = N)
{
    CCmdNode* node = CGroupCmdUtils::addPosCmd(kind, x, y, obj, flags);
    if (node) {
        node->sParamA = a;
        node->sParamB = b;
        node->sParamC = c;
        node->sParamD = d;
    }
    return node;
}

inline void Commit(_OBJECT* obj)
{
    CGroupCmdUtils::commitCmd(obj);
}

} // namespace km::ordernodes
