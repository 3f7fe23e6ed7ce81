// The GUI manager: builds live panels and widgets from a parsed mark-up file, keeps the top-level
// panels by name, routes input to them, updates and draws them, and owns the GUI's images.
#pragma once
#include "gui/GuiElement.h"
#include "gui/StringHashTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CGfxEngine;
class CPureGfxList;

namespace km {

class CGuiPanel;
class GuiGrammarFile;

// Positions in mark-up files are authored for this screen.
constexpr float kGuiReferenceWidth = 1280.0f;
constexpr float kGuiReferenceHeight = 960.0f;

// The GUI's scale factors for a screen size.
void GuiScaleFactors(int32_t width, int32_t height, float& scaleX, float& scaleY);
// "_4_3.tga" below an aspect of 1.5, "_16_10.tga" from 1.5 on.
const char* GetAspectSuffix(int32_t width, int32_t height);

class GuiManager
{
public:
    // The screen size comes from the graphics engine's screen; engine may be null (tests).
    explicit GuiManager(CGfxEngine* engine);
    virtual ~GuiManager();
    GuiManager(const GuiManager&) = delete;
    GuiManager& operator=(const GuiManager&) = delete;

    // Builds the GUI of a mark-up file; false (with the error screen shown) when it cannot be read
    // or parsed, false without anything for a null name.
    bool load(const char* fileName);
    void showErrorScreen(const char* text);
    void createObjects(GuiGrammarFile& grammar);
    CGuiPanel* createPanel(GuiGrammarFile& grammar, const GuiPanelDef& def, int32_t depth);
    void createGfxElements(GuiGrammarFile* grammar, CGuiElement* element, const GuiDefCommon* def);
    void linkElements();
    void registerElement(CGuiElement* element);

    // A registered name, or "panel.child.child"; null (and a game log line) when absent.
    CGuiElement* findPanel(const char* name);
    bool showPanel(const char* name);
    void hidePanel(const char* name);
    void refreshPointer();

    void handleEvent(const GuiEvent& event);
    void update(int32_t frameTime);
    void draw();
    void onGameLoaded();
    // Frees the images, resource records and registered elements; resets the shared pointers.
    void clear();

    // Registered elements in table order.
    std::vector<CGuiElement*> registeredElements() const;

    // Copies of the parsed file's font definitions.
    std::vector<GuiFontDef> resources;

    CGfxEngine* pEngine;
    int32_t lLastFrameTime = 0;
    int32_t lTooltipDelay = 1000;
    int32_t lTooltipTimer = 0;
    int32_t lMouseX = 0, lMouseY = 0;
    int32_t lDrawCounter = 0;
    int32_t lScreenWidth = 0, lScreenHeight = 0;

    // The timer value that keeps the tooltip away until an element restarts it.
    static constexpr int32_t kTooltipParked = -20000000;

private:
    void computeScaleFactors();
    CGuiElement* createWidget(GuiGrammarFile& grammar, const GuiWidgetDef& def);

    StringHashTable<CGuiElement*> m_elements{100};
    // The GUI image list this manager made (g_gui.pImages while it is the current one).
    std::unique_ptr<CPureGfxList> m_images;
    // Elements no longer in the table (replaced or left by an earlier load), freed by clear.
    std::vector<CGuiElement*> m_unlisted;
};

// The font record of that name among the current manager's resources; null for a null name,
// without a manager or when absent. Names compare exactly.
const GuiFontDef* guiResource_findByName(const char* name);

// Reloads the resolution-dependent huge images when the aspect of the new size differs.
void reloadResolutionDependentImages(GuiManager* manager, int32_t width, int32_t height);

// The shell's input for the main-menu manager; each does nothing while it does not exist.
void GuiManager_postLeftDown(int16_t x, int16_t y);
void GuiManager_postLeftUp(int16_t x, int16_t y);
void GuiManager_postRightDown(int16_t x, int16_t y);
void GuiManager_postRightUp(int16_t x, int16_t y);
void GuiManager_postDoubleClick(int16_t x, int16_t y);
// At the shell's current mouse position; steps is the wheel delta divided by 120.
void GuiManager_postWheel(int16_t steps);
void GuiManager_postKeyDown(int32_t virtualKey, int32_t modifiers);
void GuiManager_postChar(char character, int32_t modifiers);

} // namespace km
