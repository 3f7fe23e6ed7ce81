// A graphics sub-API that records every state change and draw the engine hands it, in order, and
// still forwards them, so the engine and everything drawing through it can be tested without pixels.
#pragma once
#include "gfx/kmgapi.h"
#include "platform/render/RenderDevice.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace gfxtest {

// Captures the engine's pipe calls as a flat list that tests can compare. Each recording override
// appends a GfxCall before forwarding to CSubApiD3D9Tracked and returns the base's result, so a
// call stays in the list even if the base reports failure. A draw entry depends on earlier calls:
// it takes the texture bound last and the world matrix set last, both kept as members of the
// recorder. Tests then read the list whole, filtered to draws, counted by kind or as text lines.
struct GfxCall
{
    enum Kind { Preset, Factor, Texture, Viewport, Begin, End, Flush, Draw };
    Kind kind = Preset;
    int32_t value = 0;                   // preset, primitive kind
    uint32_t argb = 0;                   // texture factor
    const kmgTexture* texture = nullptr; // bound texture
    int32_t viewport[4] = {};
    // For draws: the vertices in screen pixels (the world matrix applied) and their colours.
    std::vector<std::array<float, 2>> points;
    // Parallel to points: index i in colors and uvs belongs to the same vertex as points[i].
    std::vector<uint32_t> colors;
    std::vector<std::array<float, 2>> uvs;

    float minX() const
    {
        return reduce([](float a, float b) { return std::min(a, b); }, 0);
    }
    float maxX() const
    {
        return reduce([](float a, float b) { return std::max(a, b); }, 0);
    }
    float minY() const
    {
        return reduce([](float a, float b) { return std::min(a, b); }, 1);
    }
    float maxY() const
    {
        return reduce([](float a, float b) { return std::max(a, b); }, 1);
    }

    // One line per call, e.g. "draw 0 4 (10,20)-(42,52)".
    std::string text() const
    {
        char buf[128];
        switch (kind) {
        case Preset:
            std::snprintf(buf, sizeof buf, "preset %d", value);
            break;
        case Factor:
            std::snprintf(buf, sizeof buf, "factor %08X", argb);
            break;
        case Texture:
            // Only whether a texture is bound is printed, since an address would differ between
            // runs and spoil text comparisons.
            std::snprintf(buf, sizeof buf, "texture %s", texture ? "set" : "none");
            break;
        case Viewport:
            std::snprintf(buf, sizeof buf, "viewport %d %d %d %d", viewport[0], viewport[1], viewport[2],
                          viewport[3]);
            break;
        case Begin:
            return "begin";
        case End:
            return "end";
        case Flush:
            return "flush";
        case Draw:
            // The four numbers are the bounding box of the points. A draw without points prints 0
            // for all of them.
            std::snprintf(buf, sizeof buf, "draw %d %zu (%g,%g)-(%g,%g)", value, points.size(), minX(),
                          minY(), maxX(), maxY());
            break;
        }
        return buf;
    }

private:
    // Folds one coordinate over the points, axis 0 for x and 1 for y. It starts from the first
    // point rather than 0, so a box lying wholly at positive or negative coordinates keeps its
    // true edges.
    template <class F> float reduce(F f, int axis) const
    {
        if (points.empty())
            return 0;
        float r = points[0][axis];
        for (const auto& p : points)
            r = f(r, p[axis]);
        return r;
    }
};

class RecordingSubApi : public CSubApiD3D9Tracked
{
public:
    std::vector<GfxCall> calls;

    static GfxCall call(GfxCall::Kind kind, int32_t value = 0)
    {
        GfxCall c;
        c.kind = kind;
        c.value = value;
        return c;
    }

    std::vector<GfxCall> draws() const
    {
        std::vector<GfxCall> out;
        for (const auto& c : calls)
            if (c.kind == GfxCall::Draw)
                out.push_back(c);
        return out;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& c : calls)
            out.push_back(c.text());
        return out;
    }
    int count(GfxCall::Kind kind) const
    {
        return static_cast<int>(
            std::count_if(calls.begin(), calls.end(), [kind](const GfxCall& c) { return c.kind == kind; }));
    }

    int32_t state_setPreset(int16_t preset) override
    {
        calls.push_back(call(GfxCall::Preset, preset));
        return CSubApiD3D9Tracked::state_setPreset(preset);
    }
    int32_t pipe_setTextureFactor(uint32_t argb) override
    {
        GfxCall c = call(GfxCall::Factor);
        c.argb = argb;
        calls.push_back(c);
        return CSubApiD3D9Tracked::pipe_setTextureFactor(argb);
    }
    int32_t pipe_setTexture(kmgTexture* handle) override
    {
        GfxCall c = call(GfxCall::Texture);
        c.texture = handle;
        calls.push_back(c);
        // Kept beyond this call because pipe_renderVC is not given the texture it draws with.
        m_texture = handle;
        return CSubApiD3D9Tracked::pipe_setTexture(handle);
    }
    int32_t pipe_setViewPort(int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        GfxCall c = call(GfxCall::Viewport);
        c.viewport[0] = x;
        c.viewport[1] = y;
        c.viewport[2] = width;
        c.viewport[3] = height;
        calls.push_back(c);
        return CSubApiD3D9Tracked::pipe_setViewPort(x, y, width, height);
    }
    int32_t pipe_begin() override
    {
        calls.push_back(call(GfxCall::Begin));
        return CSubApiD3D9Tracked::pipe_begin();
    }
    int32_t pipe_end() override
    {
        calls.push_back(call(GfxCall::End));
        return CSubApiD3D9Tracked::pipe_end();
    }
    int32_t pipe_flush() override
    {
        calls.push_back(call(GfxCall::Flush));
        return CSubApiD3D9Tracked::pipe_flush();
    }
    // Adds no entry to calls. The matrix is copied here, so later matrix changes affect recorded
    // points only once this is called again.
    void pipe_setWorldMatrix() override
    {
        matrix_get(m_world.data());
        CSubApiD3D9Tracked::pipe_setWorldMatrix();
    }
    int32_t pipe_renderVC(kmgVC* handle, int32_t kind) override
    {
        GfxCall c = call(GfxCall::Draw, kind);
        c.texture = m_texture;
        // With a null handle or no pool the draw is still recorded, just without vertices.
        if (const kmgVCPool* pool = handle ? vcp_get(handle->pool) : nullptr) {
            // The range packs the first vertex in the low 16 bits and the count above them:
            // 0x00040008 means four vertices, 8 to 11.
            const auto first = static_cast<size_t>(handle->range & 0xFFFF);
            const auto n = static_cast<size_t>(handle->range >> 16);
            const auto& vs = pool->buffer->vertices;
            // The second bound stops a range that runs past the buffer from reading beyond its
            // end.
            for (size_t i = first; i < first + n && i < vs.size(); ++i) {
                const auto& v = vs[i];
                const float* m = m_world.data();
                // Row-vector transform with the translation in m[12] and m[13]: an identity matrix
                // moved by (5, 7) takes (10, 20) to (15, 27). There is no divide by w.
                c.points.push_back({v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12],
                                    v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13]});
                c.colors.push_back(v.diffuse);
                c.uvs.push_back({v.u, v.v});
            }
        }
        calls.push_back(c);
        return CSubApiD3D9Tracked::pipe_renderVC(handle, kind);
    }

private:
    // Identity, so draws made before any world matrix is set record their vertices untransformed.
    std::array<float, 16> m_world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Not owned, and null until the first pipe_setTexture.
    const kmgTexture* m_texture = nullptr;
};

} // namespace gfxtest
