// The stored part of a 3D shape: its record fields and control vertices (the mesh comes later).
#pragma once
#include <cstdint>
#include <vector>

namespace km {

// Texture mapping modes and mesh modifiers of a shape.
enum : int16_t {
    SM_TOCV = 0,
    SM_SCREEN = 1,
    SM_REFLECTION = 2,
    SM_TOCV_FIXWIDTH = 3,
};
enum : int16_t {
    SMMF_NONE = 0,
    SMMF_ROTATE = 1,
    SMMF_SINUS_X = 2,
    SMMF_SINUS_Y = 3,
};

// One control vertex: texture coordinates, colour and the position relative to the shape.
struct ShapeControlVertex
{
    float u = 0.0f;
    float v = 0.0f;
    uint32_t argb = 0;
    float x = 0.0f;
    float y = 0.0f;
    bool bSelected = false;
};

// A new shape carries the defaults below; a stored record overwrites the fields of its version.
class C3DShapeGrid
{
public:
    C3DShapeGrid() = default;
    virtual ~C3DShapeGrid() = default;
    C3DShapeGrid(const C3DShapeGrid&) = delete;
    C3DShapeGrid& operator=(const C3DShapeGrid&) = delete;

    int16_t sX = 0;
    int16_t sY = 0;
    int16_t sOrder = 2048;
    float fTexWidth = 256.0f;
    float fTexHeight = 256.0f;
    float fScroll1U = 10.0f;
    float fScroll1V = 10.0f;
    float fScroll1Period = 1000.0f;
    float fScroll1Kind = 0.0f;
    float fScroll2U = 0.0f;
    float fScroll2V = 0.0f;
    float fScroll2Period = 1000.0f;
    float fScroll2Kind = -100.0f;
    int16_t sDrawMode = 0;
    int16_t sTexture = 1; // 1-based in the "maps" texture set, 0 = none
    int16_t sMapping = SM_TOCV;
    int16_t sGridWidth = 0;
    int16_t sGridHeight = 0;
    int16_t sGridColumns = 1;
    int16_t sGridRows = 1;
    int16_t sModifier = SMMF_NONE;
    float fWaveX = 1.0f;
    float fWaveY = -1.0f;
    float fWaveTime = 0.1f;
    float fWaveAmpX = 4.0f;
    float fWaveAmpY = 4.0f;

    std::vector<ShapeControlVertex> cvs;
    bool bBoundsDirty = true; // the bounding box is recomputed before use
};

} // namespace km
