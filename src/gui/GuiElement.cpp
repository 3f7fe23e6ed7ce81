// The GUI element base: layout, the common mouse handling, scripted actions and layers.
#include "gui/GuiElement.h"

#include "services/GameHandleRegistry.h"
#include "gui/GuiPanel.h"
#include "kmgen_lib/GrammarFile.h"
#include "platform/DebugOutput.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "services/EventDispatcher.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptThread.h"

#include <cmath>
#include <strings.h>

namespace km {

void PostGuiSoundEvent(int32_t code)
{
    GetEventDispatcher().postInts(EVENT_GUI_SOUND, code, 0, 0);
}

GuiGlobals g_gui;

void ResetGuiGlobals()
{
    g_gui = GuiGlobals();
    GuiTextDb = nullptr;
}

CGuiElement::CGuiElement(const char* name, float x, float y, float width, float height)
    : fDefX(x), fDefY(y), fDefWidth(width), fDefHeight(height), strName(name ? name : "")
{
}

// What the globals point at must not outlive the element.
CGuiElement::~CGuiElement()
{
    for (int32_t slot = 0; slot < kEventSlotCount; ++slot)
        dropStaleParent(slot);
    if (g_gui.pHovered == this)
        g_gui.pHovered = nullptr;
    if (g_gui.pFocusedInputBox == this)
        g_gui.pFocusedInputBox = nullptr;
    if (m_scriptHandle)
        CGameHandleRegistry::remove(m_scriptHandle);
}

int32_t CGuiElement::scriptHandle()
{
    if (!m_scriptHandle)
        m_scriptHandle = CGameHandleRegistry::add(GameHandleKind::GuiElement, this);
    return m_scriptHandle;
}

void CGuiElement::layout(const CGuiElement* parent)
{
    if (bUnscaled)
        fScaleX = fScaleY = 1.0f;
    if (!parent) {
        fX = fDefX;
        fY = fDefY;
        fWidth = fDefWidth;
        fHeight = fDefHeight;
        return;
    }
    const float px = parent->fX, py = parent->fY, pw = parent->fWidth, ph = parent->fHeight;
    switch (layoutModes[kAxisWidth]) {
    case 0:
        fWidth = fDefWidth;
        break;
    case 1:
        fWidth = std::floor(fDefWidth * pw / 100.0f);
        break;
    case 2:
        fWidth = pw + fDefWidth;
        break;
    default:
        break;
    }
    switch (layoutModes[kAxisHeight]) {
    case 0:
        fHeight = fDefHeight;
        break;
    case 1:
        fHeight = std::floor(fDefHeight * ph / 100.0f);
        break;
    case 2:
        fHeight = ph + fDefHeight;
        break;
    default:
        break;
    }
    // Modes the switch does not know leave the value relative to the parent as it was.
    float x = fX - px;
    switch (layoutModes[kAxisX]) {
    case 0:
        x = fDefX;
        break;
    case 1:
        x = pw * fDefX / 100.0f;
        break;
    case 2:
        x = pw - fDefWidth - fDefX;
        break;
    case 3:
        x = (pw - fWidth) / 2.0f;
        break;
    case 4:
        x = -(pw * fDefX / 100.0f) - fWidth;
        break;
    default:
        x = fX;
        break;
    }
    float y = fY - py;
    switch (layoutModes[kAxisY]) {
    case 0:
        y = fDefY;
        break;
    case 1:
        y = ph * fDefY / 100.0f;
        break;
    case 2:
        y = ph - fDefHeight - fDefY;
        break;
    case 3:
        y = (ph - fHeight) / 2.0f;
        break;
    case 4:
        y = ph * fDefY / 100.0f - fHeight;
        break;
    default:
        y = fY;
        break;
    }
    fX = x + px;
    fY = y + py;
}

void CGuiElement::layoutTree(const CGuiElement* parent)
{
    layout(parent);
    if (getType() != kGuiPanel)
        return;
    for (CGuiElement* child : static_cast<CGuiPanel*>(this)->children)
        child->layoutTree(this);
}

bool CGuiElement::handleEvent(const GuiEvent& event)
{
    if (!bVisible)
        return true;
    const float a = static_cast<float>(event.a), b = static_cast<float>(event.b);
    const bool inside = a >= fX && a < fX + fWidth && b >= fY && b < fY + fHeight;
    const std::weak_ptr<const int> alive = m_life;
    switch (event.type) {
    case kGuiMouseMove:
        if (inside && !bHovered) {
            GuiEvent entered = event;
            entered.type = kGuiMouseEnter;
            handleEvent(entered);
            if (alive.expired())
                return true;
            if (g_gui.pTooltipTimer)
                *g_gui.pTooltipTimer = 0;
        }
        if (inside && !strTooltip.empty())
            g_gui.pHovered = this;
        if (!inside && bHovered) {
            GuiEvent left = event;
            left.type = kGuiMouseLeave;
            handleEvent(left);
            if (alive.expired())
                return true;
        }
        break;
    case kGuiButtonDown:
        if (inside)
            bPressed = true;
        break;
    case kGuiButtonUp:
        // The click is handled while the press flag still tells where the press began.
        if (inside) {
            GuiEvent clicked = event;
            clicked.type = kGuiClick;
            handleEvent(clicked);
            if (alive.expired())
                return true;
        }
        bPressed = false;
        break;
    default:
        break;
    }
    bHovered = inside;
    return true;
}

void CGuiElement::postSound(int32_t code)
{
    if (g_gui.postSound)
        g_gui.postSound(code);
}

bool CGuiElement::compileAction(int32_t slot, const char* text)
{
    if (!text || slot < 0 || slot >= kEventSlotCount)
        return false;
    dropStaleParent(slot);
    // Actions call functions of the menu script, which they can only see through its running
    // thread: before the script's first start the compile waits for the first run of the action.
    if (g_gui.pMenuScript && !g_gui.pMenuScript->pRunningThread) {
        actions[slot].reset();
        m_deferred[slot] = true;
        return true;
    }
    m_deferred[slot] = false;
    // The context stays in its slot even when it does not compile.
    actions[slot] = std::make_shared<CScriptContext>(0);
    CScriptContext* context = actions[slot].get();
    CScriptThread* parent = g_gui.pMenuScript ? g_gui.pMenuScript->pRunningThread : nullptr;
    context->setParent(parent);
    m_parentThreadIds[slot] = parent ? parent->lId : 0;
    context->clearScript();
    context->addCodepart("<direct>", text);
    if (context->compile())
        return true;

    const std::string message =
        "Error compiling scripted action for widget '" + strName + "' : " + context->get();
    platform::DebugOutput(message.c_str());
    platform::ReplaceFileAtomically(platform::NativePath("GUI\\script_error.txt"), message);
    return false;
}

void CGuiElement::compileActions()
{
    for (int32_t slot = 0; slot < kEventSlotCount; ++slot)
        if (!actionTexts[slot].empty())
            compileAction(slot, actionTexts[slot].c_str());
}

void CGuiElement::setAction(int32_t slot, const char* text)
{
    if (slot < 0 || slot >= kEventSlotCount)
        return;
    actionTexts[slot] = text ? text : "";
    compileAction(slot, actionTexts[slot].c_str());
}

// The menu script may have ended or dropped the thread an action was linked to; running the
// action then would reach a freed thread.
bool CGuiElement::parentThreadAlive(int32_t slot) const
{
    const CScriptContext* context = actions[slot].get();
    if (!context || !context->pParentThread)
        return true;
    const CScriptContext* menu = g_gui.pMenuScript;
    return menu && menu->threadList.findById(m_parentThreadIds[slot]) == context->pParentThread;
}

bool CGuiElement::runActionForEvent(const GuiEvent& event)
{
    switch (event.type) {
    case kGuiClick:
        // Lists run their click action on any click, the others only for a press that began on them.
        if (bPressed || getType() == kGuiListBox || getType() == kGuiDropDownList)
            return runAction(kEventMouseClick);
        return true;
    case kGuiDoubleClick:
        return bHovered ? runAction(kEventMouseDoubleClick) : true;
    case kGuiMouseEnter:
        return runAction(kEventMouseEnter);
    case kGuiMouseLeave:
        return runAction(kEventMouseAway);
    default:
        return true;
    }
}

// A context must not reach a freed parent thread, not even while it is destroyed.
void CGuiElement::dropStaleParent(int32_t slot)
{
    if (actions[slot] && !parentThreadAlive(slot))
        actions[slot]->pParentThread = nullptr;
}

bool CGuiElement::runAction(int32_t slot)
{
    if (slot < 0 || slot >= kEventSlotCount)
        return true;
    if (!actions[slot] && m_deferred[slot]) {
        if (!g_gui.pMenuScript || !g_gui.pMenuScript->pRunningThread) {
            platform::DebugOutput(
                ("GUI action of '" + strName + "' not run: the menu script has not started\n").c_str());
            return true;
        }
        compileAction(slot, actionTexts[slot].c_str());
    }
    if (!actions[slot])
        return true;
    if (!parentThreadAlive(slot)) {
        dropStaleParent(slot);
        const bool canRelink = g_gui.pMenuScript && g_gui.pMenuScript->pRunningThread;
        if (!canRelink || !compileAction(slot, actionTexts[slot].c_str())) {
            const std::string note = "GUI action of '" + strName +
                                     "' not run: the menu script thread it was linked to has ended\n";
            platform::DebugOutput(note.c_str());
            return true;
        }
    }
    // The action may destroy this element (clearing the GUI) or replace its own context; the
    // running context lives until it ends.
    const std::shared_ptr<CScriptContext> running = actions[slot];
    const std::weak_ptr<const int> alive = m_life;
    running->execute(nullptr);
    return !alive.expired();
}

} // namespace km
