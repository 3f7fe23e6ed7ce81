// The panel: child order, event routing, drawing, lookup by dotted path and TAB focus.
#include "gui/GuiPanel.h"

#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

namespace km {

// Holds a panel's children in one list whose order sets both stacking and input. Drawing walks it
// front to back, so later entries cover earlier ones, and events walk it back to front, so the
// topmost child hears them first. A false from a child's handleEvent means the event is used up
// and ends the walk; true lets it go on. Because handling an event may delete children or the
// panel itself, the event walk checks life tokens before it touches either.
CGuiPanel::CGuiPanel(const char* name, float x, float y, float width, float height)
    : CGuiElement(name, x, y, width, height)
{
}

CGuiPanel::~CGuiPanel()
{
    // Taken out first, so a child's destruction never sees a half-emptied list.
    std::vector<CGuiElement*> owned;
    owned.swap(children);
    for (CGuiElement* child : owned)
        delete child;
}

void CGuiPanel::addChild(CGuiElement* child)
{
    if (!child)
        return;
    if (child->getType() == kGuiDropDownList)
        children.push_back(child);
    else
        children.insert(children.begin(), child);
}

bool CGuiPanel::handleEvent(const GuiEvent& event)
{
    if (!bVisible)
        return true;
    // Button and key events reach the children wherever the pointer is; other types are dropped
    // outside the panel's rectangle. The right and bottom edges are exclusive: with fX 10 and
    // fWidth 20, x 29 is inside and 30 is not.
    const bool everywhere = event.type == kGuiButtonDown || event.type == kGuiButtonUp ||
                            event.type == kGuiCharacter || event.type == kGuiKeyDown;
    if (!everywhere) {
        const float a = static_cast<float>(event.a), b = static_cast<float>(event.b);
        if (!(a >= fX && a < fX + fWidth && b >= fY && b < fY + fHeight))
            return true;
    }
    // Actions run inside the children's handling may add, remove or delete children, or this
    // panel: the walk goes over the children as they were and skips any that are gone.
    struct Entry
    {
        CGuiElement* child;
        std::weak_ptr<const int> alive;
    };
    std::vector<Entry> snapshot;
    snapshot.reserve(children.size());
    for (CGuiElement* child : children)
        snapshot.push_back({child, child->lifeToken()});
    // Once this token has expired the panel itself is gone, so the walk returns without reading
    // any member.
    const std::weak_ptr<const int> self = lifeToken();
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        if (it->alive.expired())
            continue;
        const GuiEvent copy = event;
        const bool goOn = it->child->handleEvent(copy);
        if (self.expired())
            return true;
        if (!goOn)
            return false;
    }
    return true;
}

void CGuiPanel::draw(CGuiElement* parent)
{
    // Laid out before the children, which are drawn with this panel as their parent.
    layout(parent);
    drawLayer(0, 0, 0);
    for (CGuiElement* child : children)
        if (child->bVisible)
            child->draw(this);
}

void CGuiPanel::compileActions()
{
    CGuiElement::compileActions();
    for (CGuiElement* child : children)
        child->compileActions();
}

CGuiElement* CGuiPanel::findChild(const char* path) const
{
    if (!path)
        return nullptr;
    if (const char* dot = std::strchr(path, '.')) {
        // For "a.b.c" the head is "a" and the first child panel of that name looks up "b.c". Its
        // answer is final, even when null.
        const std::string head(path, dot);
        for (CGuiElement* child : children)
            if (child->getType() == kGuiPanel && strcasecmp(child->strName.c_str(), head.c_str()) == 0)
                return static_cast<CGuiPanel*>(child)->findChild(dot + 1);
        return nullptr;
    }
    for (CGuiElement* child : children)
        if (strcasecmp(child->strName.c_str(), path) == 0)
            return child;
    return nullptr;
}

bool CGuiPanel::focusNextInputBox()
{
    // The second pass lets the search wrap. With boxes A, B and C and the focus on C, pass one
    // only notes C and pass two picks A. A child panel runs its own search with its own flag, so
    // the focus moves among the boxes of one panel.
    bool passedFocused = false;
    for (int pass = 0; pass < 2; ++pass) {
        for (CGuiElement* child : children) {
            if (child->getType() == kGuiInputBox) {
                if (passedFocused) {
                    if (child == g_gui.pFocusedInputBox)
                        return false; // came round to the focused box again
                    g_gui.pFocusedInputBox = child;
                    return true;
                }
                if (child == g_gui.pFocusedInputBox)
                    passedFocused = true;
            } else if (child->getType() == kGuiPanel) {
                if (static_cast<CGuiPanel*>(child)->focusNextInputBox())
                    return true;
            }
        }
    }
    return false;
}

CGuiElement* guiWidget_getChild(int16_t index, const CGuiPanel* panel)
{
    if (!panel || index < 0 || static_cast<size_t>(index) >= panel->children.size())
        return nullptr;
    return panel->children[static_cast<size_t>(index)];
}

} // namespace km
