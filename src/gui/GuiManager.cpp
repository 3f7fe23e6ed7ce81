// The GUI manager: loading, the error screen, creating panels and widgets, lookup, input, frames.
#include "gui/GuiManager.h"

#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "gfx/PureGfx.h"
#include "gfx/TGAUtility.h"
#include "gui/ButtonWidget.h"
#include "gui/RichTextWidget.h"
#include "gui/DropDownListWidget.h"
#include "gui/GuiGrammarFile.h"
#include "gui/GuiPanel.h"
#include "gui/InputBoxWidget.h"
#include "gui/ListBoxWidget.h"
#include "gui/SliderWidget.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "services/Log.h"
#include "services/MouseInput.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace km {

namespace {

// Used for ordinary images only; the huge ones load through LoadHugeImage, which is not given
// these flags.
constexpr uint32_t kImageLoadMode = TGA_TODEVICEFORMAT | TGA_24TO16;

void debugLine(const std::string& text)
{
    platform::DebugOutput(text.c_str());
}

// Image names come from mark-up files: they must stay inside the game folder.
bool confinedName(const std::string& name)
{
    return !name.empty() && platform::ResolvePath(name, "", platform::PathScope::Confined).has_value();
}

bool loadHuge(CGfxSet& set, const std::string& path, int16_t tileSize)
{
    // A refused name and a failed load both give false, and a refused name never reaches the
    // loader.
    return confinedName(path) && LoadHugeImage(set, path.c_str(), tileSize, nullptr, nullptr, 0, false);
}

} // namespace

// The axes are scaled independently: a screen exactly as wide as the reference gives 1.0 for x,
// one half as wide gives 0.5, whatever the height does.
void GuiScaleFactors(int32_t width, int32_t height, float& scaleX, float& scaleY)
{
    scaleX = static_cast<float>(width) / kGuiReferenceWidth;
    scaleY = static_cast<float>(height) / kGuiReferenceHeight;
}

const char* GetAspectSuffix(int32_t width, int32_t height)
{
    // The casts keep the fraction that integer division would drop. 1024x768 gives 1.33 and
    // "_4_3.tga"; 1280x800 gives 1.6 and "_16_10.tga", as does anything wider. A height of 0
    // counts as 0.0 and so takes "_4_3.tga".
    const float aspect = height != 0 ? static_cast<float>(width) / static_cast<float>(height) : 0.0f;
    return aspect < 1.5f ? "_4_3.tga" : "_16_10.tga";
}

// Publishes the image list and tooltip timer in g_gui, but not the manager itself: font lookup and
// the post functions work through pCurrentManager and pMainMenuManager, which this constructor
// leaves alone.
GuiManager::GuiManager(CGfxEngine* engine)
    : pEngine(engine), lScreenWidth(CGfxEngine::s_lScreenWidth), lScreenHeight(CGfxEngine::s_lScreenHeight)
{
    computeScaleFactors();
    // Each manager owns its list, so a list left by an earlier manager is not lost.
    m_images = std::make_unique<CPureGfxList>();
    g_gui.pImages = m_images.get();
    g_gui.pTooltipTimer = &lTooltipTimer;
}

GuiManager::~GuiManager()
{
    // Elements and images go first. Each test below then withdraws a global pointer only if it
    // still refers to this manager, so one that another manager has taken over stays intact.
    clear();
    if (g_gui.pTooltipTimer == &lTooltipTimer)
        g_gui.pTooltipTimer = nullptr;
    if (g_gui.pCurrentManager == this)
        g_gui.pCurrentManager = nullptr;
    if (g_gui.pMainMenuManager == this)
        g_gui.pMainMenuManager = nullptr;
}

void GuiManager::computeScaleFactors()
{
    // Reads the live screen size rather than lScreenWidth and lScreenHeight, which record the size
    // the resolution-dependent images were chosen for.
    GuiScaleFactors(CGfxEngine::s_lScreenWidth, CGfxEngine::s_lScreenHeight, g_gui.fScaleX, g_gui.fScaleY);
}

// Replaces the registered panels with those of a mark-up file. Images, huge images and fonts from
// an earlier load are kept and new ones appended, so indices held by the older elements still
// point at the same pictures.
bool GuiManager::load(const char* fileName)
{
    // The elements stay alive (as an earlier load left them) until the manager is cleared.
    for (CGuiElement* e : registeredElements())
        m_unlisted.push_back(e);
    // Comes before the null test, so even a null file name leaves no panel registered, and
    // handleEvent then returns at once.
    m_elements.clear();
    if (!fileName)
        return false;
    // The definitions live in this local object and vanish when load returns, so whatever the
    // elements need later has to be copied out of them.
    GuiGrammarFile grammar(fileName);
    // The expanded text helps authors find what an include brought in; written even for a file
    // that fails to parse.
    platform::ReplaceFileAtomically(platform::NativePath("GUI\\expanded.txt"),
                                    std::string(grammar.text_get(), static_cast<size_t>(grammar.size_get())));
    const uint32_t parseStart = platform::MonotonicMs();
    const bool parsed = grammar.isLoaded() && grammar.parse();
    const uint32_t parseEnd = platform::MonotonicMs();
    if (!parsed) {
        // An empty text means the file could not be loaded at all; otherwise the label shows the
        // parser's message.
        showErrorScreen(grammar.isLoaded() ? grammar.errorText_get().c_str() : "");
        return false;
    }
    char line[600];
    // The name is cut at 500 characters so the rest of the line, with its newline, fits the
    // buffer. The unsigned subtraction survives a clock wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    std::snprintf(line, sizeof line, "\nGuiManager: %.500s parsed in %d ms\n", fileName,
                  static_cast<int32_t>(parseEnd - parseStart));
    debugLine(line);
    const uint32_t start = platform::MonotonicMs();
    createObjects(grammar);
    std::snprintf(line, sizeof line, "GuiManager: objects loaded and created in %d ms\n",
                  static_cast<int32_t>(platform::MonotonicMs() - start));
    debugLine(line);
    // Layout starts from the top-level panels, so it has to wait until createObjects has built and
    // registered the whole trees.
    linkElements();
    return true;
}

// Builds its panel by hand from a filled rectangle and a label, so it depends on no image, font or
// definition from the file that failed. The name "screen" matters: update() finds the panel by it
// and fits it to the real resolution.
void GuiManager::showErrorScreen(const char* text)
{
    auto* screen = new CGuiPanel("screen", 0, 0, 1600, 1200);
    screen->fScaleX = screen->fScaleY = 1.0f;
    auto black = std::make_unique<GuiGfxElement>();
    black->strName = "blackBackground";
    black->iKind = kGfxRect;
    black->color = GuiColorBlock{1, {0, 0, 0, 0}};
    black->iDrawMode = 0;
    black->bFilled = true;
    screen->addGfxElement(std::move(black), 0);
    auto* label = new CLabelWidget(10, 10, 300, 50, "errorLabel", text ? text : "");
    registerElement(screen);
    screen->addChild(label);
    // The lookup goes by name, so the panel must be registered before this call.
    showPanel("screen");
}

// The order matters: loading the resources writes iResourceIndex into their definitions, and
// creating the panels copies those indices into the picture elements.
void GuiManager::createObjects(GuiGrammarFile& grammar)
{
    GuiDefTables& tables = grammar.tables_get();
    tables.resources().forEach([this](const std::string&, GuiResourceDef* res) {
        if (!res)
            return;
        // There are two separate index ranges: ordinary images are numbered within m_images, huge
        // ones within g_gui.hugeImages, so the same index can occur in both.
        if (res->iHuge == 0) {
            PureGfx* image = pureGfx_create(0, 0, 0, nullptr);
            const bool loaded = image && confinedName(res->strFile) &&
                                LoadImageFile(res->strFile.c_str(), image, kImageLoadMode);
            if (loaded) {
                pureGfx_compress(image);
                // Using the current size as the index appends: with three images held, the new one
                // becomes number 3 and the others keep their numbers.
                res->iResourceIndex = m_images->size();
                m_images->set(res->iResourceIndex, image);
            } else {
                pureGfx_free(image);
                // A missing image does not fail the load; elements that refer to it simply receive
                // the index -1.
                res->iResourceIndex = -1;
                debugLine("GuiManager : Error : Can't load image " + res->strFile + "\n");
            }
            return;
        }
        std::string path = res->strFile;
        // The suffix brings the extension with it, so such a resource is named without one: "back"
        // becomes "back_16_10.tga" at 1280x800.
        if (res->bResDepend)
            path += GetAspectSuffix(CGfxEngine::s_lScreenWidth, CGfxEngine::s_lScreenHeight);
        auto* set = new CGfxSet();
        const int16_t tileSize = static_cast<int16_t>(res->iTileSize);
        if (loadHuge(*set, path, tileSize)) {
            res->iResourceIndex = static_cast<int32_t>(g_gui.hugeImages.size());
            // The list takes ownership of the set, and clear() deletes it. The base name is stored
            // without its suffix so that a change of aspect ratio can append the other one.
            g_gui.hugeImages.push_back(GuiHugeImage{set, res->bResDepend, res->strFile, tileSize});
        } else {
            delete set;
            res->iResourceIndex = -1;
            debugLine("GuiManager : Error : Can't load huge image " + path + "\n");
        }
    });
    tables.fonts().forEach([this](const std::string&, GuiFontDef* font) {
        if (font)
            resources.push_back(*font);
    });
    tables.panels().forEach([this, &grammar](const std::string&, GuiPanelDef* panel) {
        // Nested panels are built by the recursion in createPanel; building them here too would
        // give a second, top-level copy. The result can be ignored because a top-level panel
        // registers itself.
        if (panel && !panel->bNested)
            createPanel(grammar, *panel, 0);
    });
}

// Makes the bare widget with the settings peculiar to its kind. createPanel then adds what all
// kinds share (scripts, layout modes, scale, font, tooltip, pictures) and hands the widget to its
// panel. Null means there is nothing to add.
CGuiElement* GuiManager::createWidget(GuiGrammarFile& grammar, const GuiWidgetDef& def)
{
    const int16_t* v = def.layoutValues;
    const char* name = def.strName.c_str();
    switch (def.iKind) {
    case kWidgetButton: {
        auto* w = new CButtonWidget(v[0], v[1], v[2], v[3], name, def.strCaption.c_str());
        w->iAlign = def.iAlign;
        return w;
    }
    case kWidgetLabel: {
        auto* w = new CLabelWidget(v[0], v[1], v[2], v[3], name, def.strCaption.c_str());
        w->iAlign = def.iAlign;
        return w;
    }
    case kWidgetRtf: {
        auto* w = new CRichTextWidget(v[0], v[1], v[2], v[3], name, def.strCaption.c_str());
        w->iAlign = def.iAlign;
        return w;
    }
    case kWidgetGameLog: {
        auto* w = new CGameLogWidget(v[0], v[1], v[2], v[3], name);
        w->iAlign = def.iAlign;
        return w;
    }
    case kWidgetListBox: {
        auto* w = new CListBoxWidget(v[0], v[1], v[2], v[3], name, def.iControllerWidth);
        // A title without a matching width gets 0: three titles with widths 80 and 40 give columns
        // of 80, 40 and 0.
        for (size_t c = 0; c < def.columnTitles.size(); ++c)
            w->addColumn(def.columnTitles[c].c_str(), c < def.columnWidths.size() ? def.columnWidths[c] : 0);
        // Cells are addressed by column number, so the columns are added first; the selected row
        // is set only once the rows are filled in.
        for (size_t c = 0; c < def.columnItems.size(); ++c)
            for (const std::string& item : def.columnItems[c])
                w->guiWidget_addCell(static_cast<int32_t>(c), item.c_str(), false);
        w->guiWidget_setSelectedRow(def.iSelected);
        w->bNoSort = def.bNoSort;
        w->iShowTitles = def.bHideColumns ? 0 : 1;
        w->bAutoScrollDown = def.bAutoScroll;
        w->iBuffer = def.iBuffer;
        w->bSplitLines = def.bSplitLines;
        return w;
    }
    case kWidgetInputBox: {
        auto* w = new CInputBoxWidget(v[0], v[1], v[2], v[3], name, def.strText.c_str(),
                                      static_cast<int16_t>(def.iMaxLength));
        w->iAlign = def.iAlign;
        w->bKeepFocus = def.bKeepFocus;
        w->bUpperCase = def.bUpperCase;
        return w;
    }
    case kWidgetSlider: {
        auto* w = new CSliderWidget(v[0], v[1], v[2], v[3], name, def.iMin, def.iMax, def.iControllerWidth);
        w->iValue = def.iInitial;
        return w;
    }
    case kWidgetDropDownList: {
        auto* w = new CDropDownListWidget(v[0], v[1], v[2], v[3], name, def.iControllerWidth);
        for (const std::string& item : def.items)
            w->guiWidget_addItem(item.c_str());
        // Checked against the items just added: with three of them 0 to 2 is accepted, while -1 or
        // 3 leaves the selection as the constructor set it.
        if (def.iSelected >= 0 && def.iSelected < static_cast<int32_t>(w->items.size()))
            w->guiWidget_setSelected(def.iSelected);
        w->sMaxHeight = static_cast<int16_t>(def.iMaxHeight);
        w->bDisabled = def.bSelectionDisabled;
        return w;
    }
    case kWidgetCheckBox: {
        auto* w = new CCheckBoxWidget(v[0], v[1], v[2], v[3], name, def.strCaption.c_str());
        w->bChecked = def.bChecked;
        return w;
    }
    default:
        (void)grammar;
        return nullptr; // a picture creates nothing
    }
}

// Builds a panel, its widgets and, by recursion, its nested panels. Only a panel that is not
// nested is registered; the others are reached through their parent. With A holding B and B
// holding C, A is registered at depth 0, B starts hidden at depth 1, and C keeps its initial
// visibility.
CGuiPanel* GuiManager::createPanel(GuiGrammarFile& grammar, const GuiPanelDef& def, int32_t depth)
{
    const int16_t* v = def.layoutValues;
    auto* panel = new CGuiPanel(def.strName.c_str(), v[0], v[1], v[2], v[3]);
    createGfxElements(&grammar, panel, &def);
    std::memcpy(panel->layoutModes, def.layoutModes, sizeof panel->layoutModes);
    panel->fScaleX = g_gui.fScaleX;
    panel->fScaleY = g_gui.fScaleY;

    for (const GuiWidgetDef* wdef : def.widgets) {
        if (!wdef)
            continue;
        CGuiElement* widget = createWidget(grammar, *wdef);
        if (!widget)
            continue;
        // An empty script is skipped, leaving that slot as the widget's constructor set it.
        for (int32_t slot = 0; slot < kEventSlotCount; ++slot)
            if (!wdef->scripts[static_cast<size_t>(slot)].empty())
                widget->setAction(slot, wdef->scripts[static_cast<size_t>(slot)].c_str());
        std::memcpy(widget->layoutModes, wdef->layoutModes, sizeof widget->layoutModes);
        widget->fScaleX = g_gui.fScaleX;
        widget->fScaleY = g_gui.fScaleY;
        // An unknown font name is ignored and the widget keeps the font it was constructed with.
        if (!wdef->strFont.empty())
            if (const GuiFontDef* font = grammar.tables_get().findFont(wdef->strFont.c_str()))
                widget->font = *font;
        if (!wdef->strTooltip.empty())
            widget->strTooltip = wdef->strTooltip;
        createGfxElements(&grammar, widget, wdef);
        panel->addChild(widget);
    }

    if (!def.bNested) {
        registerElement(panel);
    } else if (depth == 1) {
        // Stays hidden until showPanel is given its dotted name, such as "A.B".
        panel->bVisible = false;
        g_gui.pHovered = nullptr;
    }
    for (const GuiPanelDef* nested : def.panels)
        if (nested)
            panel->addChild(createPanel(grammar, *nested, depth + 1));
    return panel;
}

// Turns picture definitions into elements owned by the panel or widget, keeping each in the layer
// it was defined in. A null argument makes it do nothing.
void GuiManager::createGfxElements(GuiGrammarFile* grammar, CGuiElement* element, const GuiDefCommon* def)
{
    if (!grammar || !element || !def)
        return;
    for (size_t layer = 0; layer < def->layers.size(); ++layer) {
        for (const GuiGfxElementDef* g : def->layers[layer]) {
            // The range test relies on kGfxImage being the lowest drawable kind and kGfxRect the
            // highest; a new kind must fall between them to be created.
            if (!g || g->iKind < kGfxImage || g->iKind > kGfxRect)
                continue;
            auto e = std::make_unique<GuiGfxElement>();
            e->strName = g->strName;
            e->iKind = g->iKind;
            e->color = g->color;
            e->iDrawMode = g->iFx;
            e->bEnabled = true;
            // A rectangle carries its own geometry and needs no resource; both image kinds take a
            // position, movement, stretch and an index into the loaded pictures.
            if (g->iKind == kGfxRect) {
                std::memcpy(e->extents, g->extents, sizeof e->extents);
                e->iWidth = g->iWidth;
                e->iHeight = g->iHeight;
                e->bFilled = g->bFilled;
            } else {
                e->fX = static_cast<float>(g->iX);
                e->fY = static_cast<float>(g->iY);
                e->fMoveX = static_cast<float>(g->iMoveX);
                e->fMoveY = static_cast<float>(g->iMoveY);
                e->fStretchX = g->fStretchX;
                e->fStretchY = g->fStretchY;
                if (g->iKind == kGfxHugeImage)
                    e->bRepeat = g->bRepeat;
                const GuiResourceDef* res = grammar->tables_get().findResource(g->strResource.c_str());
                if (res) {
                    // May itself be -1 when the file failed to load. That was logged at load time,
                    // so only a name with no definition is logged here.
                    e->iIndex = res->iResourceIndex;
                } else {
                    e->iIndex = -1;
                    debugLine(g->iKind == kGfxImage
                                  ? "GuiManager::createGfxElements : error : tried to create undefined image"
                                  : "GuiManager::createGfxElements : error : tried to create undefined huge-image");
                }
            }
            element->addGfxElement(std::move(e), static_cast<int32_t>(layer));
        }
    }
}

void GuiManager::linkElements()
{
    for (CGuiElement* element : registeredElements())
        element->layoutTree(nullptr);
}

// Registering the same element again must not put it on m_unlisted: clear() deletes both the map's
// elements and that list, so it would be freed twice.
void GuiManager::registerElement(CGuiElement* element)
{
    if (!element)
        return;
    // A panel registered under a name that is taken replaces the other, which stays alive until
    // the manager is cleared.
    if (CGuiElement** old = m_elements.find(element->strName); old && *old && *old != element)
        m_unlisted.push_back(*old);
    m_elements.insert(element->strName, element);
}

// Returns a copy of the pointers, so callers can loop over it while an action adds or removes
// panels. It does not keep the elements alive.
std::vector<CGuiElement*> GuiManager::registeredElements() const
{
    std::vector<CGuiElement*> out;
    out.reserve(m_elements.size());
    m_elements.forEach([&out](const std::string&, CGuiElement* const& e) { out.push_back(e); });
    return out;
}

// A plain name is looked up among the registered elements. A dotted one is split at the first dot:
// "menu.options.sound" finds the panel "menu" and asks it for "options.sound". The result need not
// be a panel, which is why showPanel and hidePanel check its type.
CGuiElement* GuiManager::findPanel(const char* name)
{
    if (!name)
        return nullptr;
    const char* dot = std::strchr(name, '.');
    if (!dot) {
        if (CGuiElement** found = m_elements.find(name))
            return *found;
        log_printf("%s not found...\n", name);
        return nullptr;
    }
    CGuiElement** head = m_elements.find(std::string_view(name, static_cast<size_t>(dot - name)));
    if (!head || !*head || (*head)->getType() != kGuiPanel) {
        log_printf("%s not found...\n", name);
        return nullptr;
    }
    return static_cast<CGuiPanel*>(*head)->findChild(dot + 1);
}

bool GuiManager::showPanel(const char* name)
{
    CGuiElement* e = findPanel(name);
    if (!e || e->getType() != kGuiPanel) {
        g_gui.pHovered = nullptr;
        return false;
    }
    e->bVisible = true;
    // The panel may have appeared under a mouse that is not moving, so the last known position is
    // sent again.
    refreshPointer();
    return true;
}

void GuiManager::hidePanel(const char* name)
{
    CGuiElement* e = findPanel(name);
    // The hovered element may lie inside the panel being hidden; dropping it keeps draw() from
    // showing its tooltip. This happens even if the name is not found.
    g_gui.pHovered = nullptr;
    if (e && e->getType() == kGuiPanel)
        e->bVisible = false;
}

void GuiManager::refreshPointer()
{
    // Takes the same path as a real move, so it also affects the tooltip timer.
    handleEvent(GuiEvent{kGuiMouseMove, lMouseX, lMouseY, 0});
}

void GuiManager::handleEvent(const GuiEvent& event)
{
    if (m_elements.size() == 0)
        return;
    if (event.type == kGuiMouseMove) {
        // With a delay of 500, a move at 300 restarts the count from 0, while a move at 500 or
        // more, when the tip is due, parks the timer. Values of 0 or less are left alone.
        if (lTooltipTimer >= lTooltipDelay)
            lTooltipTimer = kTooltipParked;
        else if (lTooltipTimer > 0)
            lTooltipTimer = 0;
        lMouseX = event.a;
        lMouseY = event.b;
    }
    const std::vector<CGuiElement*> elements = registeredElements();
    // Character 9 is Tab: it moves the focus in every visible top-level panel, and the event still
    // goes on to the elements below.
    if (event.type == kGuiCharacter && event.a == 9)
        for (CGuiElement* e : elements)
            if (e->bVisible && e->getType() == kGuiPanel)
                static_cast<CGuiPanel*>(e)->focusNextInputBox();
    // Actions run inside an element may free others (a rebuild of the whole GUI): each is checked
    // before it hears the event.
    std::vector<std::weak_ptr<const int>> alive;
    alive.reserve(elements.size());
    // All tokens are collected before any element runs, because asking an already freed element
    // for its token would read freed memory.
    for (CGuiElement* e : elements)
        alive.push_back(e->lifeToken());
    // The loop uses only local copies. Elements freed on the way are skipped, and those registered
    // on the way first hear the next event.
    for (size_t i = 0; i < elements.size(); ++i)
        if (!alive[i].expired())
            elements[i]->handleEvent(event);
}

void GuiManager::update(int32_t frameTime)
{
    // Counting stops once the delay is reached: with a delay of 500, 490 plus a 16 ms frame gives
    // 506, and it stays there until something resets it.
    if (lTooltipTimer < lTooltipDelay)
        lTooltipTimer += frameTime;
    lLastFrameTime = frameTime;
    computeScaleFactors();
    // Repeated each frame so that the panel of this name follows a change of resolution.
    if (CGuiElement* screen = findPanel("screen")) {
        screen->fDefWidth = static_cast<float>(CGfxEngine::s_lScreenWidth);
        screen->fDefHeight = static_cast<float>(CGfxEngine::s_lScreenHeight);
    }
    g_gui.lFrameTime = frameTime;
}

void GuiManager::draw()
{
    // Counting from 0, the first five calls draw nothing and the sixth is the first to draw.
    if (lDrawCounter++ < 5)
        return;
    for (CGuiElement* e : registeredElements())
        if (e->bVisible)
            e->draw(nullptr);
    // Drawn after the panels so that the tip lies on top of them.
    if (lTooltipTimer >= lTooltipDelay && g_gui.pHovered && g_gui.bTooltipsEnabled)
        g_gui.pHovered->drawTooltip(lMouseX, lMouseY);
}

// Covers the registered elements only; those set aside on m_unlisted are not asked to compile.
void GuiManager::onGameLoaded()
{
    for (CGuiElement* e : registeredElements())
        e->compileActions();
}

void GuiManager::clear()
{
    resources.clear();
    for (GuiHugeImage& huge : g_gui.hugeImages)
        delete huge.pSet;
    g_gui.hugeImages.clear();
    // Another manager may have published its own list since, and that one must stay.
    if (g_gui.pImages == m_images.get())
        g_gui.pImages = nullptr;
    m_images.reset();
    // The map is emptied before the deletions, so a lookup made while elements are being destroyed
    // cannot return one already freed.
    std::vector<CGuiElement*> elements = registeredElements();
    m_elements.clear();
    for (CGuiElement* e : elements)
        delete e;
    for (CGuiElement* e : m_unlisted)
        delete e;
    m_unlisted.clear();
    // Both may point into elements just deleted and would dangle.
    g_gui.pHovered = nullptr;
    g_gui.pFocusedInputBox = nullptr;
}

// The first font with the name wins, so after repeated loads the oldest is found. The pointer
// leads into the resources vector: it is valid only until another load adds fonts or clear()
// empties it.
const GuiFontDef* guiResource_findByName(const char* name)
{
    GuiManager* manager = g_gui.pCurrentManager;
    if (!name || !manager)
        return nullptr;
    for (const GuiFontDef& font : manager->resources)
        if (font.strName == name)
            return &font;
    return nullptr;
}

void reloadResolutionDependentImages(GuiManager* manager, int32_t width, int32_t height)
{
    debugLine("reloadResolutionDependentImages() called\n");
    if (!manager)
        return;
    // Held as a string so that the comparison below is of text, not of pointers. Going from
    // 1280x800 to 1920x1200 keeps the suffix and returns early; going from 1024x768 to 1280x800
    // reloads.
    const std::string suffix = GetAspectSuffix(width, height);
    if (suffix == GetAspectSuffix(manager->lScreenWidth, manager->lScreenHeight))
        return;
    debugLine("new aspect ratio detected, loading background...\n");
    for (GuiHugeImage& huge : g_gui.hugeImages) {
        if (!huge.bResDepend)
            continue;
        // The tile size is kept with the entry, so an entry whose last load failed loads again.
        const int16_t tileSize = huge.pSet ? huge.pSet->sTileSize : huge.sTileSize;
        // The old set goes before the new one loads, so the two are never in memory together. If
        // the load fails the entry stays with a null set, which keeps the indices of the entries
        // after it valid.
        delete huge.pSet;
        huge.pSet = nullptr;
        auto* set = new CGfxSet();
        const std::string path = huge.strBaseName + suffix;
        debugLine(path);
        if (loadHuge(*set, path, tileSize)) {
            huge.pSet = set;
            debugLine("  done\n");
        } else {
            delete set;
            debugLine("GuiManager : Error : Can't load huge image " + huge.strBaseName + "\n");
        }
    }
    // Recorded even if some image failed, so the next attempt comes with the next change of aspect
    // ratio.
    manager->lScreenWidth = width;
    manager->lScreenHeight = height;
}

namespace {

// Input goes to the main menu manager, not to pCurrentManager, and is dropped while there is none.
void post(const GuiEvent& event)
{
    if (GuiManager* manager = g_gui.pMainMenuManager)
        manager->handleEvent(event);
}

} // namespace

void GuiManager_postLeftDown(int16_t x, int16_t y)
{
    // For button events the last field tells the buttons apart: 0 here, 2 in the right-button
    // functions.
    post(GuiEvent{kGuiButtonDown, x, y, 0});
}

void GuiManager_postLeftUp(int16_t x, int16_t y)
{
    post(GuiEvent{kGuiButtonUp, x, y, 0});
}

void GuiManager_postRightDown(int16_t x, int16_t y)
{
    post(GuiEvent{kGuiButtonDown, x, y, 2});
}

void GuiManager_postRightUp(int16_t x, int16_t y)
{
    post(GuiEvent{kGuiButtonUp, x, y, 2});
}

void GuiManager_postDoubleClick(int16_t x, int16_t y)
{
    post(GuiEvent{kGuiDoubleClick, x, y, 0});
}

void GuiManager_postWheel(int16_t steps)
{
    // The caller supplies only the steps, so the position is taken from the shared mouse state.
    post(GuiEvent{kGuiWheel, MouseState.sX, MouseState.sY, steps});
}

void GuiManager_postKeyDown(int32_t virtualKey, int32_t modifiers)
{
    post(GuiEvent{kGuiKeyDown, virtualKey, 0, modifiers});
}

void GuiManager_postChar(char character, int32_t modifiers)
{
    // Going through signed char gives the same value whether or not plain char is signed: byte
    // 0xE9 arrives as -23, while ASCII codes such as 9 for Tab are unchanged.
    post(GuiEvent{kGuiCharacter, static_cast<int32_t>(static_cast<signed char>(character)), 0, modifiers});
}

} // namespace km
