// Definition records with their defaults, and the tables that own and name them.
#include "gui/GuiDefTables.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace km {

namespace {

// Indexed by GuiWidgetKind, so the order must follow that enum. A name left out would leave a null
// entry at the end, which the strcmp in GuiWidgetKindOf would read.
const char* const kWidgetKindNames[kWidgetKindCount] = {"button",   "label",    "rtf",    "gamelog",
                                                        "listbox",  "inputbox", "slider", "dropdownlist",
                                                        "checkbox", "picture"};

} // namespace

// Indexed by GuiEventSlot, and the parentheses are part of each keyword.
const char* const kGuiEventKeywords[kEventSlotCount] = {
    "onMouseClick()",      "onMouseDoubleClick()", "onMouseEnter()", "onMouseAway()",
    "onSelectionChange()", "onTextEnter()",        "onKey()"};

const char* GuiWidgetKindName(int32_t kind)
{
    // The kind is signed, so both ends are tested: 9 gives "picture", while -1 and 10 give null.
    return kind >= 0 && kind < kWidgetKindCount ? kWidgetKindNames[kind] : nullptr;
}

int32_t GuiWidgetKindOf(const char* keyword)
{
    if (!keyword)
        return -1;
    // The match is exact and case-sensitive: "rtf" gives 2, "RTF" gives -1.
    for (int32_t kind = 0; kind < kWidgetKindCount; ++kind)
        if (std::strcmp(keyword, kWidgetKindNames[kind]) == 0)
            return kind;
    return -1;
}

GuiWidgetDef::GuiWidgetDef(int32_t kind)
{
    iKind = kind;
    // Buttons centre their caption; the text widgets start at the left, centred vertically.
    iAlign = kind == kWidgetButton ? 0x12 : 0x11;
}

GuiDefTables::GuiDefTables() = default;

// The records go with their arenas; the tables only name them.
GuiDefTables::~GuiDefTables() = default;

GuiResourceDef* GuiDefTables::newResource()
{
    // The raw pointer stays good when the vector grows, because only the owning pointers move, not
    // the records. The new record has no table entry until the matching add function is called.
    return m_resourceDefs.emplace_back(std::make_unique<GuiResourceDef>()).get();
}

GuiFontDef* GuiDefTables::newFont()
{
    return m_fontDefs.emplace_back(std::make_unique<GuiFontDef>()).get();
}

GuiWidgetDef* GuiDefTables::newWidget(int32_t kind)
{
    return m_widgetDefs.emplace_back(std::make_unique<GuiWidgetDef>(kind)).get();
}

GuiWidgetDef* GuiDefTables::newWidgetCopy(const GuiWidgetDef& from)
{
    // Strings and lists are copied, but the gfx elements in the layers are held as pointers, so
    // the copy and the source share them.
    return m_widgetDefs.emplace_back(std::make_unique<GuiWidgetDef>(from)).get();
}

GuiPanelDef* GuiDefTables::newPanel()
{
    return m_panelDefs.emplace_back(std::make_unique<GuiPanelDef>()).get();
}

bool GuiDefTables::addResource(GuiResourceDef* def)
{
    if (!def)
        return false;
    // The name is read at this moment, so it must be set before the definition is added.
    m_resources.insert(def->strName, def);
    return true;
}

bool GuiDefTables::addFont(GuiFontDef* def)
{
    if (!def)
        return false;
    m_fonts.insert(def->strName, def);
    return true;
}

bool GuiDefTables::addWidgetClass(GuiWidgetDef* def)
{
    if (!def)
        return false;
    m_widgetClasses.insert(def->strName, def);
    return true;
}

bool GuiDefTables::addPanel(GuiPanelDef* def)
{
    if (!def)
        return false;
    m_panels.insert(def->strName, def);
    return true;
}

bool GuiDefTables::addPanelClass(GuiPanelDef* def)
{
    if (!def)
        return false;
    m_panelClasses.insert(def->strName, def);
    return true;
}

template <class T> T* GuiDefTables::find(const StringHashTable<T*>& table, const char* name)
{
    if (!name)
        return nullptr;
    // The table answers with a pointer to its stored value, which is itself a pointer, hence the
    // second dereference.
    T* const* found = table.find(name);
    return found ? *found : nullptr;
}

GuiResourceDef* GuiDefTables::findResource(const char* name) const
{
    return find(m_resources, name);
}

GuiFontDef* GuiDefTables::findFont(const char* name) const
{
    return find(m_fonts, name);
}

GuiWidgetDef* GuiDefTables::findWidgetClass(const char* name) const
{
    return find(m_widgetClasses, name);
}

GuiPanelDef* GuiDefTables::findPanel(const char* name) const
{
    return find(m_panels, name);
}

GuiPanelDef* GuiDefTables::findPanelClass(const char* name) const
{
    return find(m_panelClasses, name);
}

namespace {

// Collects the panels and widgets that can be reached from the marked roots. Several calls to mark
// add up in the same sets.
struct Reach
{
    std::unordered_set<const GuiPanelDef*> panels;
    std::unordered_set<const GuiWidgetDef*> widgets;

    // Iterative, so deep nesting cannot exhaust the stack.
    void mark(const GuiPanelDef* root)
    {
        std::vector<const GuiPanelDef*> open{root};
        while (!open.empty()) {
            const GuiPanelDef* p = open.back();
            open.pop_back();
            // A panel already in the set is not walked again, so shared panels cost one visit and
            // a cycle still ends.
            if (!p || !panels.insert(p).second)
                continue;
            widgets.insert(p->widgets.begin(), p->widgets.end());
            open.insert(open.end(), p->panels.begin(), p->panels.end());
        }
    }
};

} // namespace

// Works by reachability: collect what the panel reaches, collect what everything else reaches, and
// free only what is in the first set and not in the second. If class C and panel P share widget W,
// deleting P collects P and W, but C still reaches W, so only P is freed.
void GuiDefTables::deletePanelDef(GuiPanelDef* panel)
{
    if (!panel)
        return;
    // Table entries that name the panel go first, so they cannot keep it.
    for (StringHashTable<GuiPanelDef*>* table : {&m_panels, &m_panelClasses}) {
        // Names are gathered first so that the table is not changed while it is being walked.
        // Entries are matched by pointer, so a panel entered under several names loses them all.
        std::vector<std::string> names;
        table->forEach([&](const std::string& name, GuiPanelDef* def) {
            if (def == panel)
                names.push_back(name);
        });
        for (const std::string& name : names)
            table->remove(name);
    }

    Reach doomed;
    doomed.mark(panel);
    // Whatever lives outside the released tree keeps what it refers to.
    Reach kept;
    // Every panel outside the doomed tree counts as a root, even one that no table names.
    for (const std::unique_ptr<GuiPanelDef>& def : m_panelDefs)
        if (!doomed.panels.count(def.get()))
            kept.mark(def.get());
    // A nested panel with a table entry of its own is kept along with all it reaches, although it
    // lies inside the doomed tree.
    m_panelClasses.forEach([&](const std::string&, GuiPanelDef* def) { kept.mark(def); });
    m_panels.forEach([&](const std::string&, GuiPanelDef* def) { kept.mark(def); });
    m_widgetClasses.forEach([&](const std::string&, GuiWidgetDef* def) { kept.widgets.insert(def); });

    // Erasing an owning pointer frees its record, so pointers to it held elsewhere dangle
    // afterwards, the caller's panel pointer included unless something kept it. The sets are only
    // compared by address, so freeing widgets before panels is harmless.
    std::erase_if(m_widgetDefs, [&](const std::unique_ptr<GuiWidgetDef>& def) {
        return doomed.widgets.count(def.get()) && !kept.widgets.count(def.get());
    });
    std::erase_if(m_panelDefs, [&](const std::unique_ptr<GuiPanelDef>& def) {
        return doomed.panels.count(def.get()) && !kept.panels.count(def.get());
    });
}

} // namespace km
