// "guielem": widget references by handle, their members, property access by code, list contents,
// children, and the guielem:: functions on the current GUI manager.
#include "gamescript/ScriptVarGuiElem.h"

#include "services/GameHandleRegistry.h"
#include "gamescript/GameScriptBinding.h"
#include "gui/ButtonWidget.h"
#include "gui/DropDownListWidget.h"
#include "gui/GuiManager.h"
#include "gui/GuiPanel.h"
#include "gui/InputBoxWidget.h"
#include "gui/ListBoxWidget.h"
#include "gui/RichTextWidget.h"
#include "gui/SliderWidget.h"
#include "services/EventDispatcher.h"
#include "services/Log.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptNumbers.h"

#include <cmath>
#include <limits>
#include <optional>

using km::CGuiElement;
using km::g_gui;

namespace {

// Gives scripts a reference to a GUI element by handle and lets them read and change it. The
// handle is resolved anew on each use, so the code must cope with a missing element every time.
// The enum numbers the members and must keep the order of the names in registerMembers. For member
// functions a receiver first finds the manager, then the element, then if needed a panel or a
// named graphic element, and fails the line when one is missing. A property code then picks the
// field, and a code that does not suit the widget changes nothing.
enum Member : int32_t { M_SIZEX, M_SIZEY, M_POSX, M_POSY, M_FONT };

// One table of addresses serves both reading and writing of the float members. The font and
// unknown numbers give null, which the setter turns into false and the getter into 0.0.
float* definedField(CGuiElement* e, int32_t member)
{
    switch (member) {
    case M_SIZEX:
        return &e->fDefWidth;
    case M_SIZEY:
        return &e->fDefHeight;
    case M_POSX:
        return &e->fDefX;
    case M_POSY:
        return &e->fDefY;
    default:
        return nullptr;
    }
}

// The type number stands in for a checked cast: static_cast tests nothing itself, so the number
// passed must be the one that belongs to T. A null element or another type gives null, which lets
// callers try one widget type after another.
template <class T> T* as(CGuiElement* e, int32_t type)
{
    return e && e->getType() == type ? static_cast<T*>(e) : nullptr;
}

} // namespace

int32_t GuiElemHandleOf(CGuiElement* element)
{
    // 0 is the handle for no element, so scripts can test a result of Get or Child against it.
    return element ? element->scriptHandle() : 0;
}

bool CScriptVarGuiElem::registerMembers(CScriptClassInfo* info)
{
    // Runs in step with the names and the classes below: the first four members are floats, and
    // the font is a string value instead. A new member needs an entry in all three and in the
    // enum.
    static const uint8_t floats[] = {1, 1, 1, 1, 0};
    const int32_t classes[] = {SCRIPT_NONE, SCRIPT_NONE, SCRIPT_NONE, SCRIPT_NONE, GameScriptStringClass()};
    GameScriptDefineMembers(info, {"sizex", "sizey", "posx", "posy", "font"}, floats, classes);
    return true;
}

CGuiElement* CScriptVarGuiElem::element() const
{
    // Null when the registry finds no GUI element under the handle, so callers test the result
    // before using it.
    return CGameHandleRegistry::findAs<CGuiElement>(GameHandleKind::GuiElement, m_handle);
}

bool CScriptVarGuiElem::setMemberValue(int32_t member, int32_t value)
{
    if (member == M_FONT)
        return false; // a font is set by name
    // Whole numbers share the float path. A float holds whole numbers exactly only up to 16777216,
    // so 16777217 would be stored as 16777216.
    return setMemberFloatValue(member, static_cast<float>(value));
}

int32_t CScriptVarGuiElem::getMemberValue(int32_t member) const
{
    if (member == M_FONT) {
        // Read as a number, the font only tells whether it has a name; the name itself is reached
        // as text.
        const CGuiElement* e = element();
        return e && !e->font.strName.empty() ? 1 : 0;
    }
    return ScriptFloatToInt(getMemberFloatValue(member));
}

bool CScriptVarGuiElem::setMemberFloatValue(int32_t member, float value)
{
    CGuiElement* e = element();
    float* field = e ? definedField(e, member) : nullptr;
    // A missing element and a member without a float field end alike: false, with nothing written.
    if (!field)
        return false;
    *field = value;
    return true;
}

float CScriptVarGuiElem::getMemberFloatValue(int32_t member) const
{
    CGuiElement* e = element();
    const float* field = e ? definedField(e, member) : nullptr;
    return field ? *field : 0.0f;
}

CScriptValue* CScriptVarGuiElem::getMemberVar(int32_t member)
{
    // Only the font has a value object of its own, kept in m_texts; the float members give null
    // here.
    return member == M_FONT ? m_texts.get(*this, member) : nullptr;
}

const char* CScriptVarGuiElem::textMemberField(int32_t member, size_t& fieldSize) const
{
    const CGuiElement* e = member == M_FONT ? element() : nullptr;
    if (!e)
        return nullptr;
    // The size counts the closing zero, so a name of five characters gives 6. The pointer leads
    // into the element's own string and must not be used after the font changes or the element is
    // gone.
    fieldSize = e->font.strName.size() + 1;
    return e->font.strName.c_str();
}

bool CScriptVarGuiElem::setTextMember(int32_t member, const char* text)
{
    CGuiElement* e = member == M_FONT ? element() : nullptr;
    if (!e)
        return false;
    // A name that no font record has changes nothing.
    if (const km::GuiFontDef* font = km::guiResource_findByName(text))
        e->font = *font;
    // True even for an unknown name; false is kept for a missing element or another member. A
    // known name copies the whole font record, not just the name.
    return true;
}

// What the member functions and guielem:: functions run on: every run needs a current GUI
// manager, a member function its element, the child functions a panel; a failed run names the call.
template <> struct GameScriptReceiver<km::GuiManager>
{
    static km::GuiManager* find(const GameScriptCall& call)
    {
        if (!g_gui.pCurrentManager)
            call.fail("%s: no GUI is loaded", call.name());
        return g_gui.pCurrentManager;
    }
};

template <> struct GameScriptReceiver<CGuiElement>
{
    static CGuiElement* find(const GameScriptCall& call)
    {
        // Asked before the handle is resolved, so that without a GUI the message names that cause
        // and not the element.
        if (!GameScriptReceiver<km::GuiManager>::find(call))
            return nullptr;
        auto* var = GameScriptReceiver<CScriptVarGuiElem>::find(call);
        CGuiElement* e = var ? var->element() : nullptr;
        if (!e)
            call.fail("%s: the guielem refers to no GUI element", call.name());
        return e;
    }
};

template <> struct GameScriptReceiver<km::CGuiPanel>
{
    static km::CGuiPanel* find(const GameScriptCall& call)
    {
        CGuiElement* e = GameScriptReceiver<CGuiElement>::find(call);
        // The element's receiver has already failed the line with its own message, so none is
        // added here.
        if (!e)
            return nullptr;
        // The type must be tested before the cast below, since static_cast would accept any
        // element.
        if (e->getType() != km::kGuiPanel) {
            call.fail("%s: the guielem is not a panel", call.name());
            return nullptr;
        }
        return static_cast<km::CGuiPanel*>(e);
    }
};

// The graphic element named by the call's first argument, in any of the element's layers, first
// layer first.
template <> struct GameScriptReceiver<km::GuiGfxElement>
{
    // The receiver uses up one script argument, the name. The function's own parameters start
    // after it: in setGfxElementAsLong the script's second argument arrives as code.
    static constexpr int32_t kArguments = 1;

    // The pointer returned is still owned by its layer, so it serves for this call and must not be
    // kept.
    static km::GuiGfxElement* find(const GameScriptCall& call, int32_t index)
    {
        CGuiElement* e = GameScriptReceiver<CGuiElement>::find(call);
        if (!e)
            return nullptr;
        // An argument without text skips the search and fails like an unknown name, shown as empty
        // in the message.
        const char* name = ScriptArgText(call.line, index);
        if (name)
            for (const km::GuiLayer& layer : e->layers)
                for (const auto& g : layer)
                    if (g->strName == name)
                        return g.get();
        call.fail("%s: no graphic element '%s'", call.name(), name ? name : "");
        return nullptr;
    }
};

namespace {

bool isImage(const km::GuiGfxElement& g)
{
    // Position, movement and stretch are open to both image kinds, while repeat is for the huge
    // image alone.
    return g.iKind == km::kGfxImage || g.iKind == km::kGfxHugeImage;
}

// A graphic element's property as a float; false when the code and sub-index address nothing.
bool readGfx(const km::GuiGfxElement& g, int32_t code, int32_t sub, float& out)
{
    // A pair holds x at 0 and y at 1; a quad has four entries, 0 to 3. These tests also keep sub
    // inside the colour and extents arrays. Position with sub 2, for example, gives false and
    // leaves out untouched.
    const bool pair = sub == 0 || sub == 1;
    const bool quad = sub >= 0 && sub <= 3;
    switch (code) {
    case GFXP_COLOR:
        if (!quad)
            return false;
        // A float holds 24 bits exactly, so a full 32-bit colour can lose its lowest bits on this
        // path.
        out = static_cast<float>(g.color.colors[sub]);
        return true;
    case GFXP_EXTENTS:
        if (g.iKind != km::kGfxRect || !quad)
            return false;
        out = static_cast<float>(g.extents[sub]);
        return true;
    case GFXP_POSITION:
        if (!isImage(g) || !pair)
            return false;
        out = sub == 0 ? g.fX : g.fY;
        return true;
    case GFXP_MOVEMENT:
        if (!isImage(g) || !pair)
            return false;
        out = sub == 0 ? g.fMoveX : g.fMoveY;
        return true;
    case GFXP_STRETCH:
        if (!isImage(g) || !pair)
            return false;
        out = sub == 0 ? g.fStretchX : g.fStretchY;
        return true;
    case GFXP_REPEAT:
        if (g.iKind != km::kGfxHugeImage)
            return false;
        out = g.bRepeat ? 1.0f : 0.0f;
        return true;
    // Visibility lands here too, so a script that reads it as a float gets 0.0; the integer getter
    // handles it by itself.
    default:
        return false;
    }
}

// Writes an integer (codes 0, 1, 5, 6) or a float (codes 2 to 4) property.
void writeGfx(km::GuiGfxElement& g, int32_t code, int32_t sub, int32_t whole, float real)
{
    // The caller hands over both forms of the value and each case takes the one it needs. A wrong
    // kind or sub-index is dropped without a report.
    const bool pair = sub == 0 || sub == 1;
    const bool quad = sub >= 0 && sub <= 3;
    switch (code) {
    case GFXP_COLOR:
        // The cast keeps the bits, so a script's -1 is stored as 4294967295, with all 32 bits set.
        if (quad)
            g.color.colors[sub] = static_cast<uint32_t>(whole);
        break;
    case GFXP_EXTENTS:
        if (g.iKind == km::kGfxRect && quad)
            g.extents[sub] = whole;
        break;
    case GFXP_POSITION:
        // The conditional yields the field itself, not a copy of it, so the assignment lands in fX
        // or fY.
        if (isImage(g) && pair)
            (sub == 0 ? g.fX : g.fY) = real;
        break;
    case GFXP_MOVEMENT:
        if (isImage(g) && pair)
            (sub == 0 ? g.fMoveX : g.fMoveY) = real;
        break;
    case GFXP_STRETCH:
        if (isImage(g) && pair)
            (sub == 0 ? g.fStretchX : g.fStretchY) = real;
        break;
    case GFXP_REPEAT:
        if (g.iKind == km::kGfxHugeImage)
            g.bRepeat = whole != 0;
        break;
    case GFXP_VISIBLE:
        // No test of the kind is needed, as every graphic element has this flag.
        g.bEnabled = whole != 0;
        break;
    default:
        break;
    }
}

// Float to integer toward zero, NaN and out-of-range values saturating instead of being undefined.
int32_t truncated(float value)
{
    // Must come first: both comparisons below are false for NaN, which would then reach the cast.
    if (std::isnan(value))
        return 0;
    // The limit is 2^31, because the largest int32, 2147483647, has no exact float. The next float
    // below it, 2147483520, still fits and goes through the cast.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

} // namespace

namespace {

int32_t SetElementAsString(CGuiElement& e, int32_t code, const char* found, std::optional<int32_t> index,
                           std::optional<int32_t> column)
{
    // A missing text is written as an empty one, so the code below can use it without a test.
    const char* text = found ? found : "";
    switch (code) {
    case GEP_TEXT:
        // Captions are assigned directly, while rich text goes through its own setter. A game log
        // does not take the text at all; setting it only asks for a new layout.
        if (auto* b = as<km::CButtonWidget>(&e, km::kGuiButton))
            b->strCaption = text;
        else if (auto* l = as<km::CLabelWidget>(&e, km::kGuiLabel))
            l->strCaption = text;
        else if (auto* c = as<km::CCheckBoxWidget>(&e, km::kGuiCheckBox))
            c->strCaption = text;
        else if (auto* r = as<km::CRichTextWidget>(&e, km::kGuiRichText))
            km::guiWidget_setText(text, r);
        else if (auto* g = as<km::CGameLogWidget>(&e, km::kGuiGameLog))
            g->invalidate(); // the menu's log is laid out again at the next draw
        break;
    case GEP_INPUTTEXT:
        if (auto* box = as<km::CInputBoxWidget>(&e, km::kGuiInputBox))
            box->setText(text);
        break;
    case GEP_CELLTEXT: {
        // A script that leaves out the row changes nothing, while a missing column means the
        // first. The script gives the row before the column but the list box wants them the other
        // way round: row 2, column 1 becomes guiWidget_setCellText(1, 2, text).
        const int32_t row = index.value_or(-1);
        if (row < 0)
            break;
        if (auto* list = as<km::CListBoxWidget>(&e, km::kGuiListBox))
            list->guiWidget_setCellText(column.value_or(0), row, text);
        else if (auto* drop = as<km::CDropDownListWidget>(&e, km::kGuiDropDownList))
            drop->guiWidget_setItemText(row, text);
        break;
    }
    default:
        break;
    }
    // The result is 1 in every case, even when the code or the widget type matched nothing.
    return 1;
}

GameScriptText GetElementAsString(CGuiElement& e, int32_t code, std::optional<int32_t> index,
                                  std::optional<int32_t> column)
{
    // Stays null when the widget has no such text. The captions are returned as pointers into the
    // widget's own strings, so they hold only until the widget changes.
    const char* text = nullptr;
    switch (code) {
    case GEP_TEXT:
        if (auto* b = as<km::CButtonWidget>(&e, km::kGuiButton))
            text = b->strCaption.c_str();
        else if (auto* l = as<km::CLabelWidget>(&e, km::kGuiLabel))
            text = l->strCaption.c_str();
        else if (auto* c = as<km::CCheckBoxWidget>(&e, km::kGuiCheckBox))
            text = c->strCaption.c_str();
        else if (auto* r = as<km::CRichTextWidget>(&e, km::kGuiRichText))
            text = r->strText.c_str();
        break;
    case GEP_INPUTTEXT:
        if (auto* box = as<km::CInputBoxWidget>(&e, km::kGuiInputBox))
            text = box->text().c_str();
        break;
    case GEP_CELLTEXT: {
        // The same defaults as in the setter: no row gives null, no column means the first. A
        // drop-down list has no columns and ignores that argument.
        const int32_t row = index.value_or(-1);
        if (row < 0)
            break;
        if (auto* list = as<km::CListBoxWidget>(&e, km::kGuiListBox))
            text = list->guiWidget_getCellText(column.value_or(0), row);
        else if (auto* drop = as<km::CDropDownListWidget>(&e, km::kGuiDropDownList))
            text = drop->guiWidget_getItemText(row);
        break;
    }
    default:
        break;
    }
    return {text};
}

int32_t SetElementAsLong(CGuiElement& e, int32_t code, int32_t value)
{
    switch (code) {
    case GEP_VALUE:
        if (auto* s = as<km::CSliderWidget>(&e, km::kGuiSlider))
            s->iValue = value;
        break;
    case GEP_SELECTED:
        // Selection is set through the widgets' own functions, while GetElementAsLong reads the
        // stored index straight from the field.
        if (auto* list = as<km::CListBoxWidget>(&e, km::kGuiListBox))
            list->guiWidget_setSelectedRow(value);
        else if (auto* drop = as<km::CDropDownListWidget>(&e, km::kGuiDropDownList))
            drop->guiWidget_setSelected(value);
        break;
    case GEP_CHECKED:
        if (auto* c = as<km::CCheckBoxWidget>(&e, km::kGuiCheckBox))
            c->bChecked = value != 0;
        break;
    // Visibility belongs to the base element, so it needs no cast and works for each widget type.
    case GEP_VISIBLE:
        e.bVisible = value != 0;
        break;
    case GEP_DISABLED:
        if (auto* drop = as<km::CDropDownListWidget>(&e, km::kGuiDropDownList))
            drop->bDisabled = value != 0;
        break;
    default:
        break;
    }
    return 1;
}

int32_t GetElementAsLong(CGuiElement& e, int32_t code)
{
    switch (code) {
    case GEP_VALUE:
        if (auto* s = as<km::CSliderWidget>(&e, km::kGuiSlider))
            return s->iValue;
        break;
    case GEP_SELECTED:
        if (auto* list = as<km::CListBoxWidget>(&e, km::kGuiListBox))
            return list->iSelectedRow;
        if (auto* drop = as<km::CDropDownListWidget>(&e, km::kGuiDropDownList))
            return drop->iSelected;
        break;
    case GEP_CHECKED:
        if (auto* c = as<km::CCheckBoxWidget>(&e, km::kGuiCheckBox))
            return c->bChecked ? 1 : 0;
        break;
    // The count follows from the contents and can only be read; SetElementAsLong has no case for
    // it.
    case GEP_COUNT:
        if (auto* list = as<km::CListBoxWidget>(&e, km::kGuiListBox))
            return list->guiWidget_getRowCount(0);
        if (auto* drop = as<km::CDropDownListWidget>(&e, km::kGuiDropDownList))
            return static_cast<int32_t>(drop->items.size());
        break;
    case GEP_VISIBLE:
        return e.bVisible ? 1 : 0;
    default:
        break;
    }
    // 0 is also the answer for a property that the widget lacks, so it can mean unchecked, hidden,
    // entry 0 or not supported.
    return 0;
}

// The value is a float for the stretch and a whole number for every other property.
int32_t SetGfxElementAsLong(km::GuiGfxElement& g, int32_t code, GameScriptArg value, std::optional<int32_t> subValue)
{
    // A sub-value left out means the first component: x of a pair, or entry 0 of a colour or
    // extents.
    const int32_t sub = subValue.value_or(0);
    // The argument's type depends on the code, which is why it arrives unconverted. A stretch such
    // as 1.5 needs its fraction, which a whole number cannot hold.
    if (code == GFXP_STRETCH) {
        const float real = value.asFloat();
        // Repeats the tests of writeGfx so that the log gets a line only when a field is really
        // written.
        if (isImage(g) && (sub == 0 || sub == 1)) {
            writeGfx(g, code, sub, 0, real);
            log_printf(sub == 0 ? "SX: %f -> %f" : "SY: %f -> %f", static_cast<double>(real),
                       static_cast<double>(real));
        }
    } else {
        const int32_t whole = value.asLong();
        // Both forms are passed on because position and movement are stored as floats: 12 is
        // written as 12.0.
        writeGfx(g, code, sub, whole, static_cast<float>(whole));
    }
    return 1;
}

int32_t GetGfxElementAsLong(km::GuiGfxElement& g, int32_t code, std::optional<int32_t> subValue)
{
    const int32_t sub = subValue.value_or(0);
    float value = 0.0f;
    // Handled before readGfx, which has no case for visibility and would lead to 0.
    if (code == GFXP_VISIBLE)
        return g.bEnabled ? 1 : 0;
    // Colours and extents are returned straight from their integers, since the way through a float
    // would change large values: 16777217 would come back as 16777216.
    if (code == GFXP_COLOR && sub >= 0 && sub <= 3)
        return static_cast<int32_t>(g.color.colors[sub]);
    if (code == GFXP_EXTENTS && g.iKind == km::kGfxRect && sub >= 0 && sub <= 3)
        return g.extents[sub];
    // The remaining properties lose their fraction toward zero: a stretch of 0.75 reads as 0, and
    // a movement of -1.5 as -1.
    if (readGfx(g, code, sub, value))
        return truncated(value);
    return 0;
}

int32_t SetGfxElementAsFloat(km::GuiGfxElement& g, int32_t code, float value, std::optional<int32_t> sub)
{
    // Visibility is an integer property only.
    if (code != GFXP_VISIBLE) {
        // Repeat is decided on the float itself, because truncation would turn 0.5 into 0 and so
        // switch it off.
        const int32_t whole = code == GFXP_REPEAT ? (value != 0.0f ? 1 : 0) : truncated(value);
        writeGfx(g, code, sub.value_or(0), whole, value);
    }
    return 1;
}

float GetGfxElementAsFloat(km::GuiGfxElement& g, int32_t code, std::optional<int32_t> sub)
{
    float value = 0.0f;
    // A property that the element lacks reads as 0.0, just like a real zero.
    if (!readGfx(g, code, sub.value_or(0), value))
        value = 0.0f;
    return value;
}

GameScriptResult AddElement(const GameScriptCall& call, CGuiElement& e, const char* text,
                            std::optional<int32_t> columnArg, std::optional<int32_t> failIfExists)
{
    if (!text)
        return call.fail("%s: no text given", call.name());
    if (auto* list = as<km::CListBoxWidget>(&e, km::kGuiListBox)) {
        const int32_t column = columnArg.value_or(0);
        // A negative column is taken as the first one, and failIfExists counts as off when it is
        // left out.
        return list->guiWidget_addCell(column < 0 ? 0 : column, text, failIfExists.value_or(0) != 0);
    }
    // A drop-down list takes the text alone; the column and failIfExists have no effect on it.
    if (auto* drop = as<km::CDropDownListWidget>(&e, km::kGuiDropDownList))
        return drop->guiWidget_addItem(text);
    // Other widget types answer 0 but do not fail the line.
    return 0;
}

GameScriptResult RemoveElement(const GameScriptCall& call, CGuiElement& e, int32_t index)
{
    // A negative index fails the line, unlike a negative row in SetElementAsString, which is
    // ignored.
    if (index < 0)
        return call.fail("%s: negative index %d", call.name(), index);
    if (auto* list = as<km::CListBoxWidget>(&e, km::kGuiListBox))
        list->guiWidget_removeRow(index);
    else if (auto* drop = as<km::CDropDownListWidget>(&e, km::kGuiDropDownList))
        drop->guiWidget_removeItem(index);
    return 1;
}

int32_t Clear(CGuiElement& e)
{
    // The widget type decides what is emptied: the typed text, the rows or the items. Other types
    // stay as they are and also give 1.
    if (auto* box = as<km::CInputBoxWidget>(&e, km::kGuiInputBox))
        box->setText("");
    else if (auto* list = as<km::CListBoxWidget>(&e, km::kGuiListBox))
        list->guiWidget_clearRows();
    else if (auto* drop = as<km::CDropDownListWidget>(&e, km::kGuiDropDownList))
        drop->guiWidget_clearItems();
    return 1;
}

int32_t ChildrenCount(km::CGuiPanel& panel)
{
    // The registered pattern accepts one argument, but the function has no parameter for it and
    // counts all children.
    return static_cast<int32_t>(panel.children.size());
}

int32_t Child(km::CGuiPanel& panel, int32_t index)
{
    // The lookup takes a 16-bit index, so the range is tested before the cast; otherwise 65536
    // would become 0 and return the first child. An index out of range gives handle 0.
    CGuiElement* child = index >= 0 && index <= std::numeric_limits<int16_t>::max()
                             ? km::guiWidget_getChild(static_cast<int16_t>(index), &panel)
                             : nullptr;
    return GuiElemHandleOf(child);
}

int32_t Get(km::GuiManager& gui, const char* name)
{
    // When findPanel gives null, the script receives handle 0 and the line does not fail.
    return GuiElemHandleOf(gui.findPanel(name));
}

int32_t EnableTooltips(km::GuiManager&, int32_t enable)
{
    // The flag sits in the shared g_gui and not in the manager. The unused manager parameter still
    // matters: through its receiver the call fails when no GUI is loaded.
    g_gui.bTooltipsEnabled = enable != 0;
    return 1;
}

int32_t ShowPanel(km::GuiManager& gui, const char* name)
{
    // Unlike HidePanel, which gives 1 whatever happens, this passes on whether the panel was
    // shown.
    return gui.showPanel(name) ? 1 : 0;
}

int32_t HidePanel(km::GuiManager& gui, const char* name)
{
    gui.hidePanel(name);
    return 1;
}

int32_t SwapPanels(km::GuiManager& gui, const char* hidden, const char* shown)
{
    // Hiding comes first, so when both names are the same the show call has the last word. Its
    // result is dropped, and the script gets 1 either way.
    gui.hidePanel(hidden);
    gui.showPanel(shown);
    return 1;
}

int32_t PlaySfx(km::GuiManager&, int32_t sound)
{
    // The sound is only requested here, by an event; 1 means that the request was posted, not that
    // anything was heard.
    GetEventDispatcher().postInts(EVENT_GUI_SOUND, sound, 0, 0);
    return 1;
}

} // namespace

// The strings after the help text are the accepted argument lists, and the longer ones fill the
// std::optional parameters. A changed parameter list needs its patterns changed too. The gsf_
// functions run on the current manager and need no guielem value.
GAME_SCRIPT_FUNCTION(guielem_setElementAsString, SetElementAsString, "(sGEP,strValue[,sSubValue,sSubValue2])", "*,*",
                     "*,*,value", "*,*,value,value")
GAME_SCRIPT_FUNCTION(guielem_getElementAsString, GetElementAsString, "(sGEP[,sSubValue[,sSubValue]])", "*",
                     "*,value", "*,value,value")
GAME_SCRIPT_FUNCTION(guielem_setElementAsLong, SetElementAsLong, "(sGEP,sValue[,sSubValue])", "*,*")
GAME_SCRIPT_FUNCTION(guielem_getElementAsLong, GetElementAsLong, "(sGEP)", "*", "*,*")
GAME_SCRIPT_FUNCTION(guielem_setGfxElementAsLong, SetGfxElementAsLong, "(sString,sGEP,sValue, [sSubValue])", "*,*,*",
                     "*,*,*,*")
GAME_SCRIPT_FUNCTION(guielem_getGfxElementAsLong, GetGfxElementAsLong, "(sString,sGEP[,sSubValue])", "*,*", "*,*,*")
GAME_SCRIPT_FUNCTION(guielem_setGfxElementAsFloat, SetGfxElementAsFloat, "(sString,sGEP,fValue, [sSubValue])",
                     "*,*,*", "*,*,*,*")
GAME_SCRIPT_FUNCTION(guielem_getGfxElementAsFloat, GetGfxElementAsFloat, "(sString,sGEP[,sSubValue])", "*,*",
                     "*,*,*")
GAME_SCRIPT_FUNCTION(guielem_addElement, AddElement, "(strName[,column[,failIfExists]])", "string", "string,*",
                     "string,*,*")
GAME_SCRIPT_FUNCTION(guielem_removeElement, RemoveElement, "(index)", "*")
GAME_SCRIPT_FUNCTION(guielem_clear, Clear, "", nullptr)
GAME_SCRIPT_FUNCTION(guielem_getChildrenCount, ChildrenCount, "(sInteger)", "*")
GAME_SCRIPT_FUNCTION(guielem_getChildren, Child, "(sInteger)", "*")
GAME_SCRIPT_FUNCTION(gsf_guielem_get, Get, "(elementName)", "string")
GAME_SCRIPT_FUNCTION(gsf_guielem_enableTooltips, EnableTooltips, "(sBoolean)", "*")
GAME_SCRIPT_FUNCTION(gsf_guielem_showPanel, ShowPanel, "(sString)", "string")
GAME_SCRIPT_FUNCTION(gsf_guielem_hidePanel, HidePanel, "(sString)", "string")
GAME_SCRIPT_FUNCTION(gsf_guielem_swapPanels, SwapPanels, "(sString,sString)", "string,string")
GAME_SCRIPT_FUNCTION(gsf_guielem_playSfx, PlaySfx, "(soundId)", "*")
