// The draws an engine recorded into its pipe, each with the draw mode and colour in force, so
// drawing code can be checked by what it asked for rather than by pixels.
#pragma once
#include "gfx/GfxEngine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace objtest {

struct Drawn
{
    int16_t op = 0; // 11 mask, 203 rect, 204 frame, 205 line, 218 text
    int32_t mode = -1;
    uint32_t colour = 0;
    int32_t x = 0, y = 0, w = 0, h = 0;
    std::string text;
};

// Decodes the engine's current pipe.
inline std::vector<Drawn> RecordedDraws(const CGfxEngine& engine)
{
    std::vector<Drawn> out;
    int32_t mode = -1;
    uint32_t colour = 0;
    for (const GfxCommand* c : engine.commands()) {
        switch (c->sOpcode) {
        case 0: mode = c->lA; break;
        case 1: colour = static_cast<uint32_t>(c->lA); break;
        case 11: out.push_back({11, mode, colour, c->lA, 0, 0, 0, {}}); break;
        case 203:
        case 204:
        case 205: out.push_back({c->sOpcode, mode, colour, c->x, c->y, c->width, c->height, {}}); break;
        case 218: out.push_back({218, mode, colour, c->x, c->y, 0, 0, static_cast<const char*>(c->pA)}); break;
        default: break;
        }
    }
    return out;
}

inline std::vector<Drawn> OnlyOp(const std::vector<Drawn>& all, int16_t op)
{
    std::vector<Drawn> out;
    for (const Drawn& d : all)
        if (d.op == op)
            out.push_back(d);
    return out;
}

} // namespace objtest
