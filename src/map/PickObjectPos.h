// Map position markers: a point, circle, rectangle, line or placed objects shown over the map.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CGfxEngine;

namespace km {

// What the opsid marker needs of the object model; empty entries find nothing.
// Filled by InstallPickMarkerServices (units/PickMarkerBoxes.cpp).
struct PickMarkerHooks
{
    // The united map box (left, top, right, bottom) of the party objects whose goid is the value;
    // false when none carries it.
    std::function<bool(int32_t goid, int32_t box[4])> unitedBoxOfGoid;
    // The goid of the object under a map point, -1 when none.
    std::function<int32_t(int32_t x, int32_t y)> goidAt;
};
PickMarkerHooks& GetPickMarkerHooks();

// The colour new markers take (a script can change it).
extern uint32_t gPickMarkerColor;

class CPickObjectPos
{
public:
    CPickObjectPos();
    virtual ~CPickObjectPos() = default;
    CPickObjectPos(const CPickObjectPos&) = delete;
    CPickObjectPos& operator=(const CPickObjectPos&) = delete;

    // Draws over the map, relative to the camera.
    virtual void draw(CGfxEngine& engine) = 0;
    // Takes the map point as the next point and advances the step.
    virtual void click(int32_t x, int32_t y) = 0;
    // Stores the map point for the current step.
    virtual void setPoint(int32_t x, int32_t y) = 0;
    virtual bool isComplete() const = 0;
    virtual std::string getString() const { return {}; }

    int16_t x = 0, y = 0;
    int16_t x2 = 0, y2 = 0;
    int16_t radius = 0;
    uint32_t color;
    int16_t step = 0;

protected:
    // The step where the kind is complete.
    void advance(int16_t complete);
};

class CPickPoint : public CPickObjectPos
{
public:
    void draw(CGfxEngine& engine) override;
    void click(int32_t px, int32_t py) override;
    void setPoint(int32_t px, int32_t py) override;
    bool isComplete() const override { return step == 1; }
};

// A marker of two points: the first click sets (x, y), the second (x2, y2).
class CPickTwoPoints : public CPickObjectPos
{
public:
    void click(int32_t px, int32_t py) override;
    void setPoint(int32_t px, int32_t py) override;
    bool isComplete() const override { return step == 2; }
};

// A centre, then a point on the rim that sets the radius.
class CPickCircle : public CPickTwoPoints
{
public:
    void draw(CGfxEngine& engine) override;
    void setPoint(int32_t px, int32_t py) override;
};

class CPickRect : public CPickTwoPoints
{
public:
    void draw(CGfxEngine& engine) override;
};

class CPickLine : public CPickTwoPoints
{
public:
    void draw(CGfxEngine& engine) override;
};

class CPickOpsId : public CPickObjectPos
{
public:
    void draw(CGfxEngine& engine) override;
    void click(int32_t px, int32_t py) override;
    void setPoint(int32_t, int32_t) override {}
    bool isComplete() const override { return step == 1; }
    // "/*name*/opsid", the opsid alone for a placement without a name, empty without an opsid.
    std::string getString() const override;

    int32_t opsid = -1;
};

// An empty marker of the script's kind number (1 point, 2 circle, 3 rectangle, 4 line, 5 opsid);
// null for any other number.
std::unique_ptr<CPickObjectPos> MakePickMarker(int32_t kind);

class CPickObjectPosList
{
public:
    void add(std::unique_ptr<CPickObjectPos> marker);
    void clear();
    // The last marker; null when the list is empty.
    CPickObjectPos* last() const;
    // Deletes the last marker; nothing on an empty list.
    void removeLast();
    // The point snapped to the grid, then handed to every marker in order.
    void click(int32_t x, int32_t y);
    void setPoint(int32_t x, int32_t y);
    // The grid (when shown and at least 5 pixels), then every marker.
    void draw(CGfxEngine& engine);
    // Snaps a coordinate to the nearest grid line; a grid size below 1 snaps nothing.
    int32_t snap(int32_t v) const;

    const std::vector<std::unique_ptr<CPickObjectPos>>& markers() const { return m_markers; }

    int16_t sGridSize = 1;
    uint8_t bGridShown = 0;

private:
    std::vector<std::unique_ptr<CPickObjectPos>> m_markers;
};

extern CPickObjectPosList gPickMarkers;

// Shows a finished marker once: kind, then the opsid, or x, y, or x, y, radius, or x, y, x2, y2.
// An unknown kind draws nothing.
void PickObjectDisplay(CGfxEngine& engine, int32_t kind, const int32_t* values, int32_t count);

} // namespace km
