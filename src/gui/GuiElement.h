// The base of every live GUI element: its rectangle and layout, the common mouse handling, the
// scripted actions, the gfx element layers, texts and the tooltip; and the GUI's shared state.
#pragma once
#include "gui/GuiDefTables.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CGfxSet;
class CPureGfxList;
struct PureGfx;
class CScriptContext;
class CScriptThread;

namespace km {

class CFont;
class GuiManager;

// What the GUI draws with: the drawing state and primitives of the graphics engine, which the
// shell installs as an adapter over CGfxEngine. Tests record the calls.
class GuiCanvas
{
public:
    virtual ~GuiCanvas() = default;
    virtual void setDrawMode(int16_t id) = 0;
    // Forgets the mode the engine remembers as applied, then sets 110.
    virtual void resetDrawMode() = 0;
    virtual void setColor(uint32_t argb) = 0;
    virtual void setGradient(uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft,
                             uint32_t bottomRight) = 0;
    virtual void setLineWidth(int32_t width) = 0;
    virtual void setFont(CFont* font) = 0;
    virtual void setScale(float x, float y) = 0;
    virtual void setPivot(int16_t x, int16_t y) = 0;
    virtual void clearPivot() = 0;
    virtual void setDrawEffect(int32_t value, int32_t parameter) = 0;
    // Pixels the following images grow by on every side (0: their own size).
    virtual void setGrow(int32_t pixels) = 0;
    // A rectangle in the current colour or gradient.
    virtual void drawRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    // A rectangle's outline in the current colour and line width.
    virtual void drawFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void drawText(const char* text, int32_t x, int32_t y) = 0;
    virtual void drawImage(PureGfx* image, float x, float y) = 0;
    virtual void drawHugeImage(CGfxSet* set, float x, float y) = 0;
    // The width of the first length bytes of the text in the font.
    virtual int32_t textWidth(CFont* font, const char* text, int32_t length) = 0;
    // Limits drawing to the rectangle until the matching popClip; clips do not intersect.
    virtual void pushClip(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void popClip() = 0;
};

// Draw effect parameters.
constexpr int32_t kEffectShadowText = 0x10000000;
constexpr int32_t kEffectOutline = 0x20000000;

// An input event as the manager and the elements pass it on.
struct GuiEvent
{
    int32_t type = 0;
    int32_t a = 0; // x, a character or a key
    int32_t b = 0; // y
    int32_t c = 0; // the mouse button, the wheel steps or the modifier state
};

enum GuiEventType : int32_t {
    kGuiMouseMove = 1,
    kGuiButtonDown = 2,
    kGuiButtonUp = 3,
    kGuiClick = 4,
    kGuiDoubleClick = 5,
    kGuiMouseEnter = 6,
    kGuiMouseLeave = 7,
    kGuiWheel = 8,
    kGuiCharacter = 11,
    kGuiKeyDown = 13,
    kGuiFocusLost = 16,
};

// Modifier state bits of characters and keys.
constexpr int32_t kGuiModCtrl = 0x01;
constexpr int32_t kGuiModAlt = 0x02;
constexpr int32_t kGuiModShift = 0x04;

// Element type ids.
enum GuiElementType : int32_t {
    kGuiPanel = 0,
    kGuiButton = 1,
    kGuiLabel = 2,
    kGuiRichText = 3,
    kGuiGameLog = 4,
    kGuiSlider = 5,
    kGuiInputBox = 6,
    kGuiListBox = 7,
    kGuiDropDownList = 8,
    kGuiCheckBox = 9,
};

// Draw mode ids the GUI sets itself.
constexpr int16_t kDrawModeNone = 0;
constexpr int16_t kDrawModeAddSourcePoint = 4;
constexpr int16_t kDrawModeAutoColor = 110;
constexpr int16_t kDrawModeAutoAlpha = 113;

// One image, huge image or rectangle of an element's layer.
struct GuiGfxElement
{
    std::string strName;
    int32_t iKind = kGfxImage;
    GuiColorBlock color;
    int32_t iDrawMode = 0;
    bool bEnabled = true;
    int32_t iIndex = -1; // into the GUI image list or the huge-image table
    // images
    float fX = 0, fY = 0;
    float fMoveX = 0, fMoveY = 0; // pixels per second
    float fStretchX = 1, fStretchY = 1;
    bool bRepeat = false; // huge images
    // rects
    int32_t extents[4] = {0, 0, 0, 0}; // left, top, right and bottom margins
    int32_t iWidth = 0, iHeight = 0;   // 0: the element's size
    bool bFilled = false;
};

using GuiLayer = std::vector<std::unique_ptr<GuiGfxElement>>;

// A huge image of the GUI with what reloading it after an aspect change needs.
struct GuiHugeImage
{
    CGfxSet* pSet = nullptr;
    bool bResDepend = false;
    std::string strBaseName;
    int16_t sTileSize = 64;
};

class CGuiElement;

// Font ids of the GUI: 0-15 the GUI fonts, 17 and 18 the in-game fonts; 16 has none.
constexpr int32_t kGuiFontCount = 19;
constexpr int32_t kGuiFontIngame = 17;
constexpr int32_t kGuiFontIngameBold = 18;
constexpr int32_t kGuiTooltipFont = 9;

// Posts a GUI sound code to the shell as an event of the GUI sound class, queued on the program's
// event dispatcher (what g_gui.postSound does unless a test replaces it).
void PostGuiSoundEvent(int32_t code);

// What the manager, the elements and the script binding share. One instance, g_gui.
struct GuiGlobals
{
    GuiManager* pMainMenuManager = nullptr;
    GuiManager* pCurrentManager = nullptr;
    // Nothing is drawn while it is null.
    GuiCanvas* pCanvas = nullptr;
    // Posts a GUI sound code (event class 30) to the shell; no sounds while it is null.
    void (*postSound)(int32_t code) = PostGuiSoundEvent;
    // The context whose running thread becomes the parent of every scripted action (the menu
    // script); actions compile without a parent while it is null.
    CScriptContext* pMenuScript = nullptr;
    // The main-menu manager's tooltip timer, which an element restarts when the mouse enters it.
    int32_t* pTooltipTimer = nullptr;
    // The loaded fonts by GUI font id; the shell fills them.
    std::array<CFont*, kGuiFontCount> fonts{};
    float fScaleX = 1.0f;
    float fScaleY = 1.0f;
    CGuiElement* pHovered = nullptr;
    bool bTooltipsEnabled = true;
    int32_t lFrameTime = 0; // ms of the last update
    CPureGfxList* pImages = nullptr;
    std::vector<GuiHugeImage> hugeImages;
    CGuiElement* pFocusedInputBox = nullptr;
    int32_t lCursorBlinkTimer = 0;
};

extern GuiGlobals g_gui;
// Back to the start values (the text data base too); owns nothing, frees nothing.
void ResetGuiGlobals();

class CGuiElement
{
public:
    CGuiElement(const char* name, float x, float y, float width, float height);
    virtual ~CGuiElement();
    CGuiElement(const CGuiElement&) = delete;
    CGuiElement& operator=(const CGuiElement&) = delete;

    // True lets the event go on to further elements, false consumes it.
    virtual bool handleEvent(const GuiEvent& event);
    // Lays the element out against the parent (may be null) and draws it.
    virtual void draw(CGuiElement* parent) = 0;
    virtual int32_t getType() const = 0;
    virtual void compileActions();

    void layout(const CGuiElement* parent);
    // The element, and for a panel its subtree.
    void layoutTree(const CGuiElement* parent);

    bool compileAction(int32_t slot, const char* text);
    void setAction(int32_t slot, const char* text);
    // Runs the action of a click, double click, enter or leave. False when the element was
    // destroyed by the action: the caller must not touch it any more.
    bool runActionForEvent(const GuiEvent& event);
    // Runs the compiled action of a slot; false when the element was destroyed by it.
    bool runAction(int32_t slot);

    void addGfxElement(std::unique_ptr<GuiGfxElement> element, int32_t layer);
    GuiGfxElement* findGfxElement(int32_t layer, const char* name) const;
    void drawLayer(int32_t layer, float dx, float dy);
    void drawText(const char* text, int32_t align, int32_t x, int32_t y, int32_t flags, bool wrap);
    void alignText(const char* text, int16_t& y, CFont* font, int16_t& x, int32_t align) const;
    void drawTooltip(int32_t mouseX, int32_t mouseY);

    // The element's GUI font, null for an id without one.
    CFont* textFont() const;
    // Maximum height + line spacing of the element's font; 0 without a font.
    int32_t lineHeight() const;
    // The width of the first length bytes of the text in the element's font.
    int32_t textWidth(const char* text, size_t length) const;

    // Shared with every holder of a weak copy; it expires when the element is destroyed, so code
    // that ran an action can tell whether the element still exists.
    std::weak_ptr<const int> lifeToken() const { return m_life; }

    // The number scripts hold for the element, made on first use and retired when the element is
    // destroyed, so a script's stale reference finds nothing.
    int32_t scriptHandle();

    // Text drawing flags.
    static constexpr int32_t kTextGreyed = 0x01;
    static constexpr int32_t kTextCentred = 0x02;
    static constexpr int32_t kTextBlink = 0x08;
    static constexpr int32_t kTextBold = 0x10;
    static constexpr int32_t kTextTwice = 0x20;

    float fX = 0, fY = 0, fWidth = 0, fHeight = 0; // laid out, absolute
    float fDefX, fDefY, fDefWidth, fDefHeight;
    bool bPressed = false;
    bool bHovered = false;
    bool bVisible = true;
    bool bUnscaled = true;
    float fScaleX = 1.0f, fScaleY = 1.0f;
    int32_t layoutModes[4] = {0, 0, 0, 0}; // by GuiLayoutAxis
    GuiFontDef font;
    std::array<std::shared_ptr<CScriptContext>, kEventSlotCount> actions;
    std::array<std::string, kEventSlotCount> actionTexts;
    std::string strName;
    std::string strTooltip;
    std::vector<GuiLayer> layers;

protected:
    // Posts a GUI sound code to the shell.
    static void postSound(int32_t code);

private:
    bool parentThreadAlive(int32_t slot) const;
    void dropStaleParent(int32_t slot);
    void drawTwoLines(const char* text, int32_t align, int32_t x, int32_t y, CFont* font, int32_t flags);
    void drawLines(const char* text, int32_t align, int32_t x, int32_t y, CFont* font, int32_t flags, bool wrap);
    void drawOneLine(const char* text, int32_t align, int32_t x, int32_t y, CFont* font, int32_t flags);

    // The thread each action was linked to, by id (ids are never reused).
    std::array<int32_t, kEventSlotCount> m_parentThreadIds{};
    // Actions whose compile waits for the menu script's first start.
    std::array<bool, kEventSlotCount> m_deferred{};
    std::shared_ptr<const int> m_life = std::make_shared<const int>(0);
    int32_t m_scriptHandle = 0;
};

// The font of a GUI font id, null for the ids without one.
CFont* GuiFont(int32_t id);
// The width of the first length bytes of the text in the font; 0 while nothing can measure.
int32_t GuiTextWidth(CFont* font, const char* text, size_t length);

// Fills (filled) or outlines the rectangle in the current colour.
void GuiDrawBox(bool filled, int32_t left, int32_t top, int32_t right, int32_t bottom);

} // namespace km
