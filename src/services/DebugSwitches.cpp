// The debug switch variables and the table that numbers them.
#include "services/DebugSwitches.h"

#include <utility>

// The switches are plain fields that other code reads directly, while access by number goes
// through a constant table of member pointers. SetDebugSwitch and GetDebugSwitch share one lookup
// and then use the pointer that fits the row's width. Storing the emission rate also passes a
// scaled factor to the installed hook.
DebugSwitches g_debugSwitches;
uint32_t g_lDebugFlags = 4;

namespace {

constexpr int16_t kEmissionRateSwitch = 542;

std::function<void(float)> s_emitterRateFactor;

// B, S and L each pair a width with its matching pointer and leave the other two null. The
// switches on width below rely on this, since they dereference the chosen pointer without a check.
constexpr DebugSwitchRow B(int16_t number, uint8_t DebugSwitches::*field)
{
    return {number, DebugSwitchWidth::Byte, field, nullptr, nullptr};
}
constexpr DebugSwitchRow S(int16_t number, int16_t DebugSwitches::*field)
{
    return {number, DebugSwitchWidth::Short, nullptr, field, nullptr};
}
constexpr DebugSwitchRow L(int16_t number, int32_t DebugSwitches::*field)
{
    return {number, DebugSwitchWidth::Long, nullptr, nullptr, field};
}

using D = DebugSwitches;
// The lookup is linear and returns the first hit, so row order is free but a repeated number would
// hide the later row.
constexpr DebugSwitchRow kSwitches[] = {
    S(0, &D::sTune0),
    S(1, &D::sTune1),
    B(3, &D::bFogOfWar),
    L(5, &D::lTileDataGrid),
    L(256, &D::lDebugValueGrid),
    B(257, &D::bObjectEvents),
    B(258, &D::bRasterImages),
    B(260, &D::bRouteDebug),
    B(261, &D::bRouteRequests),
    B(512, &D::bPanel512),
    B(513, &D::bTileLineTraces),
    B(514, &D::bTestShots),
    S(515, &D::sObjectPanelMode),
    B(516, &D::bCommandQueue),
    B(517, &D::bPanelWeapons),
    B(518, &D::bPanel518),
    B(519, &D::bIgnoreHits),
    B(520, &D::bOpsIdGrid),
    B(521, &D::bTileInfo),
    B(528, &D::bResNetworkLinks),
    B(529, &D::bDeferredMinTiles),
    S(530, &D::sGfxCacheView),
    B(531, &D::bFogCover),
    B(532, &D::bPanel532),
    B(533, &D::bTriggerList),
    B(535, &D::bPanelHitPoints),
    B(536, &D::bShapesWithoutModel),
    S(537, &D::sEventLineTrace),
    S(538, &D::sDamageLog),
    S(539, &D::sReloadIdbGfx),
    S(540, &D::sWindowKeys),
    S(541, &D::sFrame541),
    S(kEmissionRateSwitch, &D::sEmissionRate),
    S(543, &D::sCmdListTrace),
    S(544, &D::sMapDrawing544),
    S(545, &D::sExtraPass),
    S(548, &D::sTopStateFlag),
    S(550, &D::sDrawOptions),
    L(551, &D::lDrawMask),
    S(552, &D::sProfilerX),
    S(553, &D::sProfilerY),
    S(768, &D::sSectorGridView),
};

const DebugSwitchRow* FindSwitch(int32_t number)
{
    for (const DebugSwitchRow& row : kSwitches)
        if (row.number == number)
            return &row;
    return nullptr;
}

} // namespace

std::span<const DebugSwitchRow> DebugSwitchTable()
{
    return kSwitches;
}

bool SetDebugSwitch(int32_t number, int32_t value)
{
    const DebugSwitchRow* row = FindSwitch(number);
    if (!row)
        return false;
    switch (row->width) {
    case DebugSwitchWidth::Byte:
        // Compared with zero before narrowing, because a plain cast to a byte would turn 256 into
        // 0.
        g_debugSwitches.*(row->byteField) = value != 0 ? 1 : 0;
        break;
    case DebugSwitchWidth::Short:
        // Keeps the low 16 bits: 65535 is stored as -1 and 70000 as 4464.
        g_debugSwitches.*(row->shortField) = static_cast<int16_t>(static_cast<uint16_t>(value));
        break;
    case DebugSwitchWidth::Long:
        g_debugSwitches.*(row->longField) = value;
        break;
    }
    // Runs after the store, so the factor comes from the narrowed field: 150 gives 1.5.
    if (number == kEmissionRateSwitch && s_emitterRateFactor)
        s_emitterRateFactor(static_cast<float>(g_debugSwitches.sEmissionRate) / 100.0f);
    return true;
}

int32_t GetDebugSwitch(int32_t number)
{
    const DebugSwitchRow* row = FindSwitch(number);
    if (!row)
        return 0;
    switch (row->width) {
    case DebugSwitchWidth::Byte:
        return g_debugSwitches.*(row->byteField) != 0 ? 1 : 0;
    case DebugSwitchWidth::Short:
        return g_debugSwitches.*(row->shortField);
    case DebugSwitchWidth::Long:
        return g_debugSwitches.*(row->longField);
    }
    return 0;
}

void SetEmitterRateFactorHook(std::function<void(float factor)> hook)
{
    // Installing does not call the hook, so a rate set earlier reaches it only when that switch is
    // set again.
    s_emitterRateFactor = std::move(hook);
}

void ResetDebugSwitches()
{
    // A fresh object restores the header's initial values; g_lDebugFlags keeps its value.
    g_debugSwitches = DebugSwitches{};
    s_emitterRateFactor = nullptr;
}
