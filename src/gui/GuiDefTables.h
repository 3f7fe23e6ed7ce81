// The parsed form of a GUI mark-up file: colour, resource, font, gfx element, widget and panel
// definitions, and the five named tables that hold them.
#pragma once
#include "gui/StringHashTable.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace km {

// A plain colour (count 1) or, with a larger count, the four corners of a gradient; ARGB.
struct GuiColorBlock
{
    int32_t iCount = 1;
    uint32_t colors[4] = {0, 0, 0, 0};

    bool operator==(const GuiColorBlock&) const = default;
};

struct GuiResourceDef
{
    std::string strName;
    int32_t iHuge = 0; // 0 "img", 1 "hugeimg"
    std::string strFile;
    int32_t iTileSize = 64;
    int32_t iResourceIndex = -1; // filled by whoever loads the image
    bool bResDepend = false;
};

struct GuiFontDef
{
    std::string strName;
    GuiColorBlock color;
    GuiColorBlock colorGreyed;
    int32_t iId = 0;
    int32_t iShadow = 0;
    int32_t iOutline = 0;
    int32_t iFx = 0;
};

enum GuiGfxElementKind : int32_t {
    kGfxImage = 0,
    kGfxHugeImage = 1,
    kGfxRect = 2,
};

struct GuiGfxElementDef
{
    std::string strName;
    std::string strResource; // empty for a rect
    int32_t iKind = kGfxImage;
    GuiColorBlock color;
    int32_t iFx = 0;
    // rect
    int32_t extents[4] = {0, 0, 0, 0};
    int32_t iWidth = 0;
    int32_t iHeight = 0;
    bool bFilled = false;
    // image and huge image
    int32_t iX = 0;
    int32_t iY = 0;
    float fStretchX = 1.0f;
    float fStretchY = 1.0f;
    int32_t iMoveX = 0;
    int32_t iMoveY = 0;
    bool bRepeat = false; // huge images only
};

// Widget kind numbers as the mark-up names them.
enum GuiWidgetKind : int32_t {
    kWidgetButton = 0,
    kWidgetLabel = 1,
    kWidgetRtf = 2,
    kWidgetGameLog = 3,
    kWidgetListBox = 4,
    kWidgetInputBox = 5,
    kWidgetSlider = 6,
    kWidgetDropDownList = 7,
    kWidgetCheckBox = 8,
    kWidgetPicture = 9,
    kWidgetKindCount = 10,
};

// The keyword of a kind number, null outside 0-9.
const char* GuiWidgetKindName(int32_t kind);
// The kind number of a keyword, -1 when it is none.
int32_t GuiWidgetKindOf(const char* keyword);

enum GuiLayoutAxis : int32_t {
    kAxisX = 0,
    kAxisY = 1,
    kAxisWidth = 2,
    kAxisHeight = 3,
};

// Event script slots in their fixed order; the keywords are their mark-up names.
enum GuiEventSlot : int32_t {
    kEventMouseClick = 0,
    kEventMouseDoubleClick = 1,
    kEventMouseEnter = 2,
    kEventMouseAway = 3,
    kEventSelectionChange = 4,
    kEventTextEnter = 5,
    kEventKey = 6,
    kEventSlotCount = 7,
};
extern const char* const kGuiEventKeywords[kEventSlotCount];

using GuiGfxLayers = std::vector<std::vector<GuiGfxElementDef*>>;

// What widget and panel definitions have in common.
struct GuiDefCommon
{
    std::string strName;
    std::string strFont;
    std::string strTooltip;
    int32_t iKind = kWidgetButton;
    int32_t layoutModes[4] = {0, 0, 0, 0};  // by GuiLayoutAxis
    int16_t layoutValues[4] = {0, 0, 0, 0}; // by GuiLayoutAxis
    GuiGfxLayers layers;                    // element references; the grammar owns the elements
    std::array<std::string, kEventSlotCount> scripts;
};

// A widget class or a widget of a panel. Only the fields of its kind mean anything.
struct GuiWidgetDef : GuiDefCommon
{
    // Defaults of the kind.
    explicit GuiWidgetDef(int32_t kind);

    std::string strCaption; // button, label, rtf, game log, check box
    int32_t iAlign = 0;     // button, label, rtf, game log, input box
    // list box
    std::vector<std::vector<std::string>> columnItems;
    std::vector<std::string> columnTitles;
    std::vector<int32_t> columnWidths; // negative: percent
    int32_t iSelected = -1;            // also the drop-down list's selected item
    int32_t iControllerWidth = 15;     // also slider and drop-down list
    bool bNoSort = false;
    bool bHideColumns = false;
    bool bAutoScroll = false;
    int32_t iBuffer = 0;
    bool bSplitLines = false;
    // input box
    std::string strText;
    int32_t iMaxLength = 20;
    bool bKeepFocus = false;
    bool bUpperCase = false;
    // slider
    int32_t iMax = 100;
    int32_t iMin = 0;
    int32_t iInitial = 0;
    // drop-down list
    std::vector<std::string> items;
    int32_t iMaxHeight = 150;
    bool bSelectionDisabled = false;
    // check box
    bool bChecked = false;
};

// A panel, a panel class or a nested panel. Panels made from a class share the class's widget and
// nested panel definitions.
struct GuiPanelDef : GuiDefCommon
{
    bool bNested = false;
    std::vector<GuiWidgetDef*> widgets;
    std::vector<GuiPanelDef*> panels;
};

// The five tables of one parsed file. They own every definition made through them; a definition
// stays valid until the tables go, so shared and replaced definitions are released exactly once.
class GuiDefTables
{
public:
    GuiDefTables();
    GuiDefTables(const GuiDefTables&) = delete;
    GuiDefTables& operator=(const GuiDefTables&) = delete;
    virtual ~GuiDefTables();

    GuiResourceDef* newResource();
    GuiFontDef* newFont();
    GuiWidgetDef* newWidget(int32_t kind);
    GuiWidgetDef* newWidgetCopy(const GuiWidgetDef& from);
    GuiPanelDef* newPanel();

    // Enter the definition under its name, replacing an entry of that name; false for null.
    bool addResource(GuiResourceDef* def);
    bool addFont(GuiFontDef* def);
    bool addWidgetClass(GuiWidgetDef* def);
    bool addPanel(GuiPanelDef* def);
    bool addPanelClass(GuiPanelDef* def);

    // Null for a null name or when absent; names compare exactly.
    GuiResourceDef* findResource(const char* name) const;
    GuiFontDef* findFont(const char* name) const;
    GuiWidgetDef* findWidgetClass(const char* name) const;
    GuiPanelDef* findPanel(const char* name) const;
    GuiPanelDef* findPanelClass(const char* name) const;
    bool hasResource(const char* name) const { return findResource(name) != nullptr; }
    bool hasFont(const char* name) const { return findFont(name) != nullptr; }
    bool hasWidgetClass(const char* name) const { return findWidgetClass(name) != nullptr; }
    bool hasPanelClass(const char* name) const { return findPanelClass(name) != nullptr; }

    // Releases the panel with its widgets and nested panels, and drops the table entries that name
    // it. What another definition still reaches (a class and the panels made from it share their
    // parts) stays until nothing reaches it any more.
    void deletePanelDef(GuiPanelDef* panel);

    StringHashTable<GuiResourceDef*>& resources() { return m_resources; }
    StringHashTable<GuiFontDef*>& fonts() { return m_fonts; }
    StringHashTable<GuiWidgetDef*>& widgetClasses() { return m_widgetClasses; }
    StringHashTable<GuiPanelDef*>& panels() { return m_panels; }
    StringHashTable<GuiPanelDef*>& panelClasses() { return m_panelClasses; }
    const StringHashTable<GuiResourceDef*>& resources() const { return m_resources; }
    const StringHashTable<GuiFontDef*>& fonts() const { return m_fonts; }
    const StringHashTable<GuiWidgetDef*>& widgetClasses() const { return m_widgetClasses; }
    const StringHashTable<GuiPanelDef*>& panels() const { return m_panels; }
    const StringHashTable<GuiPanelDef*>& panelClasses() const { return m_panelClasses; }

    // Definitions alive (for tests of the release rules).
    size_t liveWidgetCount() const { return m_widgetDefs.size(); }
    size_t livePanelCount() const { return m_panelDefs.size(); }

private:
    template <class T> static T* find(const StringHashTable<T*>& table, const char* name);

    StringHashTable<GuiResourceDef*> m_resources;
    StringHashTable<GuiFontDef*> m_fonts;
    StringHashTable<GuiWidgetDef*> m_widgetClasses;
    StringHashTable<GuiPanelDef*> m_panels;
    StringHashTable<GuiPanelDef*> m_panelClasses;

    std::vector<std::unique_ptr<GuiResourceDef>> m_resourceDefs;
    std::vector<std::unique_ptr<GuiFontDef>> m_fontDefs;
    std::vector<std::unique_ptr<GuiWidgetDef>> m_widgetDefs;
    std::vector<std::unique_ptr<GuiPanelDef>> m_panelDefs;
};

} // namespace km
