// Illustrations on the virtual screen: scaled, centred, framed and scrolled.
#include "gui/Illustrations.h"

#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"

#include <algorithm>
#include <cmath>

// Draws the listed pictures in list order and moves their scroll on by the frame's time. Positions
// are virtual pixels, so the picture is drawn under a pushed scale, while its frame is drawn after
// the scale is popped, in screen pixels worked out by hand. Each entry must hold a record, as the
// loop dereferences it untested.
std::vector<std::shared_ptr<CIllustration>> g_Illustrations;

namespace {

constexpr int16_t kFrameDrawMode = 113;

void Frame(CGfxEngine& engine, int32_t l, int32_t t, int32_t r, int32_t b, int32_t grow)
{
    engine.drawFrame(l - grow, t - grow, r + grow, b + grow);
}

float ScrollLimit(int16_t tiles, int16_t tileSize, int16_t shown)
{
    // Four tiles of 256 with 300 pixels shown can scroll by 724; a picture smaller than its window
    // gives 0 and stays put.
    return std::max(0.0f, static_cast<float>(tiles * tileSize - shown));
}

// A repeating picture looks the same one picture size further on.
float Wrapped(float position, int16_t tiles, int16_t tileSize)
{
    const float size = static_cast<float>(tiles * tileSize);
    // fmod keeps the sign, so scrolling backwards gives positions between minus one size and 0.
    // The size test avoids a division by zero, which would give NaN.
    return size > 0.0f ? std::fmod(position, size) : position;
}

int16_t WholePixels(float position)
{
    return static_cast<int16_t>(std::clamp(position, -32768.0f, 32767.0f));
}

} // namespace

CIllustration::CIllustration() = default;
CIllustration::~CIllustration() = default;

void CIllustration::advance(int32_t ms)
{
    // The float keeps the fractions: 20 pixels per second over 16 ms is 0.32, which whole pixels
    // alone would lose every frame.
    fScrollX += static_cast<float>(sScrollSpeedX) * static_cast<float>(ms) / 1000.0f;
    fScrollY += static_cast<float>(sScrollSpeedY) * static_cast<float>(ms) / 1000.0f;
    if (!bWrap) {
        fScrollX = std::clamp(fScrollX, 0.0f, ScrollLimit(sTileColumns, sTileSize, sWidth));
        fScrollY = std::clamp(fScrollY, 0.0f, ScrollLimit(sTileRows, sTileSize, sHeight));
    } else {
        fScrollX = Wrapped(fScrollX, sTileColumns, sTileSize);
        fScrollY = Wrapped(fScrollY, sTileRows, sTileSize);
    }
    sScrollX = WholePixels(fScrollX);
    sScrollY = WholePixels(fScrollY);
}

float IllustrationScale(int32_t screenHeight)
{
    return static_cast<float>(screenHeight - 200) / 760.0f;
}

void DrawIllustrations(CGfxEngine& engine, int32_t frameMs)
{
    const int32_t w = CGfxEngine::s_lScreenWidth, h = CGfxEngine::s_lScreenHeight;
    const float m = IllustrationScale(h);
    // A screen height of 200 or less gives no positive scale; returning here also avoids the
    // division by m below.
    if (m <= 0.0f)
        return;
    for (const auto& entry : g_Illustrations) {
        CIllustration& illo = *entry;
        // A hidden picture isn't advanced either, so its scroll resumes where it stopped.
        if (!illo.bVisible)
            continue;
        engine.setGrow(0, 0);
        engine.pushScale(m, m, false);
        engine.setPivot(0, 0);
        // The centring offset is in screen pixels and is divided by m because the scale multiplies
        // it again. On 1600 by 960, m is 1 and a picture at 0, 0 lands at 160, 0.
        const auto dx = static_cast<int16_t>(illo.sX + ((static_cast<float>(w) - m * kVirtualScreenWidth) / 2) / m - 80);
        const auto dy = static_cast<int16_t>(illo.sY + ((static_cast<float>(h) - m * kVirtualScreenHeight) / 2) / m - 112);
        engine.setDrawMode(illo.sDrawMode);
        engine.setColor(illo.ulColour);
        engine.drawHugeImage(illo.image.get(), static_cast<float>(dx - illo.sScrollX),
                             static_cast<float>(dy - illo.sScrollY), illo.bWrap != 0);
        engine.popScale();
        engine.clearPivot();
        if (illo.sFrameWidth > 0) {
            const auto l = static_cast<int32_t>(m * dx), t = static_cast<int32_t>(m * dy);
            const auto r = static_cast<int32_t>(static_cast<float>(l) + m * illo.sWidth - 1);
            const auto b = static_cast<int32_t>(static_cast<float>(t) + m * illo.sHeight - 1);
            const uint32_t black = illo.ulColour & 0xFF000000u;
            engine.setDrawMode(kFrameDrawMode);
            engine.setLineWidth(1);
            engine.setColor(black);
            Frame(engine, l, t, r, b, 0);
            engine.setColor(illo.ulColour);
            // Rounds the width to an odd count of rings: at m = 1 a width of 4 gives coloured
            // rings 1 to 5, between black ones at 0 and 6.
            const float outer = m * static_cast<float>(illo.sFrameWidth / 2 * 2 + 1) + 1.0f;
            int32_t e = 1;
            for (; static_cast<float>(e) < outer; ++e)
                Frame(engine, l, t, r, b, e);
            engine.setColor(black);
            Frame(engine, l, t, r, b, e);
        }
        illo.advance(frameMs);
    }
}

void ClearIllustrations()
{
    // Must not run while DrawIllustrations is looping over the list.
    g_Illustrations.clear();
}
