// Fog of war: per-party rasters of unexplored, explored and visible cells, and the view's map.
#pragma once
#include "kmgen_lib/_mrb.h"

#include <cstdint>
#include <memory>

namespace km {
class _datastream;
}

// A 16-bit cell: bits 0-7 the cover (255 never uncovered, 127 explored, 0 in sight), bits 8-14 the
// hold (timer steps before the cell fades), bit 15 set once the cover has faded back to 127. Map
// coordinates fall into cells with one cell of border: column = x / cell width + 1.
class CFogOfWarMap : public km::_mrb
{
public:
    static constexpr uint16_t kUnexplored = 255;
    static constexpr uint16_t kExplored = 127;
    static constexpr uint16_t kFadedFlag = 0x8000;
    static constexpr int32_t kMaxHold = 127;
    static constexpr int32_t kStampSlots = 20;

    CFogOfWarMap() = default;
    ~CFogOfWarMap() override = default;

    // (map width / cell size + 2) by (map height / cell size + 2) cells, all 255.
    void create(int32_t cellSize, int32_t mapWidth, int32_t mapHeight);

    // Uncovers a disc around a map point: soft only explores (cover 127 at most), hard puts the
    // cells in sight and restarts their hold. Radius is cut to 0 .. the map's extent, hold to 0-127.
    static void revealCircle(int32_t holdTime, CFogOfWarMap* fog, float x, float y, float radius, bool soft);
    void fadeStep(bool timerRunning);
    // Moves each cover toward the source's by at most 8; the cells keep the cover alone.
    void mergeVisible(const CFogOfWarMap* source);

    bool isCovered(float x, float y);
    bool isExplored(float x, float y);
    bool isAreaUnexplored(float x, float y);

    // "fowmap", the raster block, cell width and height, "/fowmap". A block that is damaged, not of
    // 16-bit cells or with a cell size that is not positive and finite is refused (a km error) and
    // the map stays as it was.
    bool state_get(km::_datastream& stream) override;
    bool state_set(km::_datastream& stream) override;

    // The cell of a map point (clamped before the conversion, so any float is safe).
    int32_t cellColumn(float x) const;
    int32_t cellRow(float y) const;
    uint16_t coverAt(int32_t column, int32_t row) { return static_cast<uint16_t>(cell_get(column, row) & 0xFF); }

    float fCellWidth = 0.0f;
    float fCellHeight = 0.0f;

private:
    void stamp(const km::_mrb& stamp, int32_t stampRadius, int32_t column, int32_t row, bool soft, int32_t hold);
    int32_t countCells(int32_t column, int32_t row, bool (*test)(uint16_t cover));
};

// The stamps by (radius in cells, value); a ring of 20 slots that the next miss overwrites.
struct FowStampCache
{
    struct Slot
    {
        int32_t radius = -1;
        uint16_t value = 0;
        std::unique_ptr<km::_mrb> stamp;
    };
    Slot slots[CFogOfWarMap::kStampSlots];
    int32_t next = 0;

    // The slot index holding the stamp, building it on a miss.
    int32_t get(int32_t radius, uint16_t value);
    void clear();
};
extern FowStampCache gFowStampCache;

// What the local player sees; made by the level data load.
extern std::unique_ptr<CFogOfWarMap> gFogOfWarView;

// The shell's frame: every 100 ms of frame time one fade step of the parties' maps (the timer runs
// every fifth step) and the view map's approach to the local party's map.
// Fades the parties' fog maps every step and merges what `viewParty` sees into the displayed view.
void FogOfWarTick(int32_t frameMs, int16_t viewParty);
void ResetFogOfWarTick();
// The fade clock of FogOfWarTick: ms gathered toward the next step and the steps done (a saved
// game keeps them with the parties' maps).
struct FogOfWarTickPhase
{
    int32_t accumMs = 0;
    int32_t steps = 0;
};
FogOfWarTickPhase GetFogOfWarTickPhase();
void SetFogOfWarTickPhase(const FogOfWarTickPhase& phase);

// Fills the shell's fog map maker with this class.
void InstallFogOfWarServices();
