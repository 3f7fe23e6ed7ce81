// The object render pass: each object's draw routine, then for the main drawing list the
// selection feedback (corner brackets, the stack of thin bars, the control-group boxes), and the
// link lines from an object to the objects it waits for.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>
#include <functional>
#include <vector>

class CGfxEngine;

namespace km {

class CObjectList;

// The colours and texts of one bar, filled before each bar is drawn.
struct BarStyle
{
    uint32_t background = 0;
    uint32_t frame = 0;
    uint32_t fill = 0;
    uint32_t secondFill = 0; // 0: no second part
    float fraction = 0.0f;
    float secondFraction = 0.0f;
    const char* label = nullptr;
    int32_t labelPlacement = 1; // 1 below the bar, -1 above it
    bool icon = false;          // the commander icon beside the label
};

// A union of screen boxes in map units; `valid` false until the first box is added.
struct RenderBox
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool valid = false;
};

// The two ends of a link line, the party drawing it and its look.
struct OrderLine
{
    int16_t party = 0;
    int32_t kind = 0; // the object type's column 355
    float dotScale = 1.0f;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool runningTime = true;
    int32_t style = 56;
};

// What the render pass needs of the shell, unit control and the object types. An empty entry
// means that part is absent: no pointer pick, no show-all key, no control groups, no link lines.
// Filled by ConnectControlGroups (app/GameMouse.cpp), InstallLinkLines (units/LinkLines.cpp).
struct ObjectRenderHooks
{
    std::function<bool()> isDedicated;
    // The pointer in screen pixels, and whether it stands over the interface.
    std::function<void(int32_t& x, int32_t& y)> pointer;
    std::function<bool()> pointerOverInterface;
    // Key action 641 (brackets and bars of every object in view) is held.
    std::function<bool()> showAllPressed;
    // The shell's list of the objects in view.
    std::function<CObjectList*()> objectsInView;
    // Game time (ms) of the last selection click, and now.
    std::function<int32_t()> lastSelectionClick;
    std::function<int32_t()> now;
    // Widens the box by the object's screen box (map units).
    std::function<void(const _OBJECT* obj, RenderBox& box)> objectScreenBox;
    // The control group (0-9) whose first member has the goid; -1 none.
    std::function<int32_t(int32_t goid)> findControlGroupOfObject;
    // The objects an object waits for (building sites, supplies), as handles.
    std::function<std::vector<CObjHandle>(const _OBJECT* obj)> waitList;
    std::function<void(const OrderLine& line)> drawOrderLine;
};
ObjectRenderHooks& GetObjectRenderHooks();
void ResetObjectRenderHooks();

// Draws the objects of a list (from the head, or from the tail when backward) through their draw
// routines; with clearMask the mask buffer is cleared first and the masking ended afterwards. For
// gDrawList the selection feedback follows.
void DrawObjectList(CObjectList* list, bool backward, bool clearMask);
// One bar with the style's colours and texts; answers the y of the next bar.
int32_t DrawBar(CGfxEngine* engine, const BarStyle& style, int32_t thickness, int32_t x, int32_t y, int32_t length);
// Brackets, bars and (for alpha above 0) the control-group box of one object.
void DrawSelectionOverlay(_OBJECT* obj, float alpha);
// The screen point of an object: its position and offsets less the view, lifted by its height.
void ObjectScreenPoint(const _OBJECT* obj, float& x, float& y);
// The link lines from the object to the objects of its wait list.
void do_draw_orderLine(_OBJECT* obj);

// The overlay mode: 0 draws the selection overlays, any other value nothing.
extern int32_t gSelectionOverlayMode;

} // namespace km
