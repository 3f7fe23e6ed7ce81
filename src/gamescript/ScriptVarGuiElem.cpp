// "guielem": widget references by handle, their members, property access by code, list contents,
// children, and the guielem:: functions on the current GUI manager.
#include "gamescript/ScriptVarGuiElem.h"

#include "app/EventDispatcher.h"
#include "app/Log.h"
#include "gamescript/GameHandleRegistry.h"
#include "gamescript/GameScriptBinding.h"
#include "gui/ButtonWidget.h"
#include "gui/DropDownListWidget.h"
#include "gui/GuiManager.h"
#include "gui/GuiPanel.h"
#include "gui/InputBoxWidget.h"
#include "gui/ListBoxWidget.h"
#include "gui/SliderWidget.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptNumbers.h"

#include <cmath>
#include <limits>

using km::CGuiElement;
using km::g_gui;

namespace {

enum Member : int32_t { M_SIZEX, M_SIZEY, M_POSX, M_POSY, M_FONT };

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

template <class T> T* as(CGuiElement* e, int32_t type)
{
    return e && e->getType() == type ? static_cast<T*>(e) : nullptr;
}

} // namespace

int32_t GuiElemHandleOf(CGuiElement* element)
{
    return element ? element->scriptHandle() : 0;
}

bool CScriptVarGuiElem::registerMembers(CScriptClassInfo* info)
{
    static const uint8_t floats[] = {1, 1, 1, 1, 0};
    const int32_t classes[] = {SCRIPT_NONE, SCRIPT_NONE, SCRIPT_NONE, SCRIPT_NONE, GameScriptStringClass()};
    GameScriptDefineMembers(info, {"sizex", "sizey", "posx", "posy", "font"}, floats, classes);
    return true;
}

CGuiElement* CScriptVarGuiElem::element() const
{
    return CGameHandleRegistry::findAs<CGuiElement>(GameHandleKind::GuiElement, m_handle);
}

bool CScriptVarGuiElem::setMemberValue(int32_t member, int32_t value)
{
    if (member == M_FONT)
        return false; // a font is set by name
    return setMemberFloatValue(member, static_cast<float>(value));
}

int32_t CScriptVarGuiElem::getMemberValue(int32_t member) const
{
    if (member == M_FONT) {
        const CGuiElement* e = element();
        return e && !e->font.strName.empty() ? 1 : 0;
    }
    return ScriptFloatToInt(getMemberFloatValue(member));
}

bool CScriptVarGuiElem::setMemberFloatValue(int32_t member, float value)
{
    CGuiElement* e = element();
    float* field = e ? definedField(e, member) : nullptr;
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
    return member == M_FONT ? m_texts.get(*this, member) : nullptr;
}

const char* CScriptVarGuiElem::textMemberField(int32_t member, size_t& fieldSize) const
{
    const CGuiElement* e = member == M_FONT ? element() : nullptr;
    if (!e)
        return nullptr;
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
    return true;
}

namespace {

// Every run needs a current GUI manager; a failed run names the call.
bool needManager(CScriptContext* context, CScriptLine* line)
{
    if (g_gui.pCurrentManager)
        return true;
    line->set("%s: no GUI is loaded", GameScriptCallName(context, line));
    return false;
}

// The widget a member function runs on; null (and the line's error text) without one.
CGuiElement* widget(CScriptValue* object, CScriptContext* context, CScriptLine* line)
{
    if (!needManager(context, line))
        return nullptr;
    auto* var = object ? dynamic_cast<CScriptVarGuiElem*>(object->getReferencedVar()) : nullptr;
    CGuiElement* e = var ? var->element() : nullptr;
    if (!e)
        line->set("%s: the guielem refers to no GUI element", GameScriptCallName(context, line));
    return e;
}

int32_t argOr(CScriptLine* line, int32_t index, int32_t fallback)
{
    return line->getParamCount() > index ? ScriptArgLong(line, index) : fallback;
}

// The graphic element of that name in any of the element's layers, first layer first.
km::GuiGfxElement* gfxElement(CGuiElement* e, const char* name, CScriptContext* context, CScriptLine* line)
{
    if (name)
        for (const km::GuiLayer& layer : e->layers)
            for (const auto& g : layer)
                if (g->strName == name)
                    return g.get();
    line->set("%s: no graphic element '%s'", GameScriptCallName(context, line), name ? name : "");
    return nullptr;
}

bool isImage(const km::GuiGfxElement& g)
{
    return g.iKind == km::kGfxImage || g.iKind == km::kGfxHugeImage;
}

// A graphic element's property as a float; false when the code and sub-index address nothing.
bool readGfx(const km::GuiGfxElement& g, int32_t code, int32_t sub, float& out)
{
    const bool pair = sub == 0 || sub == 1;
    const bool quad = sub >= 0 && sub <= 3;
    switch (code) {
    case GFXP_COLOR:
        if (!quad)
            return false;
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
    default:
        return false;
    }
}

// Writes an integer (codes 0, 1, 5, 6) or a float (codes 2 to 4) property.
void writeGfx(km::GuiGfxElement& g, int32_t code, int32_t sub, int32_t whole, float real)
{
    const bool pair = sub == 0 || sub == 1;
    const bool quad = sub >= 0 && sub <= 3;
    switch (code) {
    case GFXP_COLOR:
        if (quad)
            g.color.colors[sub] = static_cast<uint32_t>(whole);
        break;
    case GFXP_EXTENTS:
        if (g.iKind == km::kGfxRect && quad)
            g.extents[sub] = whole;
        break;
    case GFXP_POSITION:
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
        g.bEnabled = whole != 0;
        break;
    default:
        break;
    }
}

// Float to integer toward zero, NaN and out-of-range values saturating instead of being undefined.
int32_t truncated(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

} // namespace

bool guielem_setElementAsString(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sGEP,strValue[,sSubValue,sSubValue2])",
                           {"*,*", "*,*,value", "*,*,value,value"}, answer))
        return answer;
    CGuiElement* e = widget(object, context, line);
    if (!e)
        return false;
    const char* found = ScriptArgText(line, 1);
    const char* text = found ? found : "";
    switch (ScriptArgLong(line, 0)) {
    case GEP_TEXT:
        if (auto* b = as<km::CButtonWidget>(e, km::kGuiButton))
            b->strCaption = text;
        else if (auto* l = as<km::CLabelWidget>(e, km::kGuiLabel))
            l->strCaption = text;
        else if (auto* c = as<km::CCheckBoxWidget>(e, km::kGuiCheckBox))
            c->strCaption = text;
        break;
    case GEP_INPUTTEXT:
        if (auto* box = as<km::CInputBoxWidget>(e, km::kGuiInputBox))
            box->setText(text);
        break;
    case GEP_CELLTEXT: {
        const int32_t index = argOr(line, 2, -1);
        if (index < 0)
            break;
        if (auto* list = as<km::CListBoxWidget>(e, km::kGuiListBox))
            list->guiWidget_setCellText(argOr(line, 3, 0), index, text);
        else if (auto* drop = as<km::CDropDownListWidget>(e, km::kGuiDropDownList))
            drop->guiWidget_setItemText(index, text);
        break;
    }
    default:
        break;
    }
    line->setResultLong(1);
    return true;
}

bool guielem_getElementAsString(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sGEP[,sSubValue[,sSubValue]])", {"*", "*,value", "*,value,value"},
                           answer))
        return answer;
    CGuiElement* e = widget(object, context, line);
    if (!e)
        return false;
    const char* text = nullptr;
    switch (ScriptArgLong(line, 0)) {
    case GEP_TEXT:
        if (auto* b = as<km::CButtonWidget>(e, km::kGuiButton))
            text = b->strCaption.c_str();
        else if (auto* l = as<km::CLabelWidget>(e, km::kGuiLabel))
            text = l->strCaption.c_str();
        else if (auto* c = as<km::CCheckBoxWidget>(e, km::kGuiCheckBox))
            text = c->strCaption.c_str();
        break;
    case GEP_INPUTTEXT:
        if (auto* box = as<km::CInputBoxWidget>(e, km::kGuiInputBox))
            text = box->text().c_str();
        break;
    case GEP_CELLTEXT: {
        const int32_t index = argOr(line, 1, -1);
        if (index < 0)
            break;
        if (auto* list = as<km::CListBoxWidget>(e, km::kGuiListBox))
            text = list->guiWidget_getCellText(argOr(line, 2, 0), index);
        else if (auto* drop = as<km::CDropDownListWidget>(e, km::kGuiDropDownList))
            text = drop->guiWidget_getItemText(index);
        break;
    }
    default:
        break;
    }
    ScriptSetResultText(line, text);
    return true;
}

bool guielem_setElementAsLong(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sGEP,sValue[,sSubValue])", {"*,*"}, answer))
        return answer;
    CGuiElement* e = widget(object, context, line);
    if (!e)
        return false;
    const int32_t value = ScriptArgLong(line, 1);
    switch (ScriptArgLong(line, 0)) {
    case GEP_VALUE:
        if (auto* s = as<km::CSliderWidget>(e, km::kGuiSlider))
            s->iValue = value;
        break;
    case GEP_SELECTED:
        if (auto* list = as<km::CListBoxWidget>(e, km::kGuiListBox))
            list->guiWidget_setSelectedRow(value);
        else if (auto* drop = as<km::CDropDownListWidget>(e, km::kGuiDropDownList))
            drop->guiWidget_setSelected(value);
        break;
    case GEP_CHECKED:
        if (auto* c = as<km::CCheckBoxWidget>(e, km::kGuiCheckBox))
            c->bChecked = value != 0;
        break;
    case GEP_VISIBLE:
        e->bVisible = value != 0;
        break;
    case GEP_DISABLED:
        if (auto* drop = as<km::CDropDownListWidget>(e, km::kGuiDropDownList))
            drop->bDisabled = value != 0;
        break;
    default:
        break;
    }
    line->setResultLong(1);
    return true;
}

bool guielem_getElementAsLong(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sGEP)", {"*", "*,*"}, answer))
        return answer;
    CGuiElement* e = widget(object, context, line);
    if (!e)
        return false;
    int32_t result = 0;
    switch (ScriptArgLong(line, 0)) {
    case GEP_VALUE:
        if (auto* s = as<km::CSliderWidget>(e, km::kGuiSlider))
            result = s->iValue;
        break;
    case GEP_SELECTED:
        if (auto* list = as<km::CListBoxWidget>(e, km::kGuiListBox))
            result = list->iSelectedRow;
        else if (auto* drop = as<km::CDropDownListWidget>(e, km::kGuiDropDownList))
            result = drop->iSelected;
        break;
    case GEP_CHECKED:
        if (auto* c = as<km::CCheckBoxWidget>(e, km::kGuiCheckBox))
            result = c->bChecked ? 1 : 0;
        break;
    case GEP_COUNT:
        if (auto* list = as<km::CListBoxWidget>(e, km::kGuiListBox))
            result = list->guiWidget_getRowCount(0);
        else if (auto* drop = as<km::CDropDownListWidget>(e, km::kGuiDropDownList))
            result = static_cast<int32_t>(drop->items.size());
        break;
    case GEP_VISIBLE:
        result = e->bVisible ? 1 : 0;
        break;
    default:
        break;
    }
    line->setResultLong(result);
    return true;
}

bool guielem_setGfxElementAsLong(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sString,sGEP,sValue, [sSubValue])", {"*,*,*", "*,*,*,*"},
                           answer))
        return answer;
    CGuiElement* e = widget(object, context, line);
    km::GuiGfxElement* g = e ? gfxElement(e, ScriptArgText(line, 0), context, line) : nullptr;
    if (!g)
        return false;
    const int32_t code = ScriptArgLong(line, 1);
    const int32_t sub = argOr(line, 3, 0);
    if (code == GFXP_STRETCH) {
        const float value = ScriptArgFloat(line, 2);
        if (isImage(*g) && (sub == 0 || sub == 1)) {
            writeGfx(*g, code, sub, 0, value);
            log_printf(sub == 0 ? "SX: %f -> %f" : "SY: %f -> %f", static_cast<double>(value),
                       static_cast<double>(value));
        }
    } else {
        const int32_t value = ScriptArgLong(line, 2);
        writeGfx(*g, code, sub, value, static_cast<float>(value));
    }
    line->setResultLong(1);
    return true;
}

bool guielem_getGfxElementAsLong(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sString,sGEP[,sSubValue])", {"*,*", "*,*,*"}, answer))
        return answer;
    CGuiElement* e = widget(object, context, line);
    km::GuiGfxElement* g = e ? gfxElement(e, ScriptArgText(line, 0), context, line) : nullptr;
    if (!g)
        return false;
    const int32_t code = ScriptArgLong(line, 1);
    const int32_t sub = argOr(line, 2, 0);
    int32_t result = 0;
    float value = 0.0f;
    if (code == GFXP_VISIBLE)
        result = g->bEnabled ? 1 : 0;
    else if (code == GFXP_COLOR && sub >= 0 && sub <= 3)
        result = static_cast<int32_t>(g->color.colors[sub]);
    else if (code == GFXP_EXTENTS && g->iKind == km::kGfxRect && sub >= 0 && sub <= 3)
        result = g->extents[sub];
    else if (readGfx(*g, code, sub, value))
        result = truncated(value);
    line->setResultLong(result);
    return true;
}

bool guielem_setGfxElementAsFloat(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sString,sGEP,fValue, [sSubValue])", {"*,*,*", "*,*,*,*"},
                           answer))
        return answer;
    CGuiElement* e = widget(object, context, line);
    km::GuiGfxElement* g = e ? gfxElement(e, ScriptArgText(line, 0), context, line) : nullptr;
    if (!g)
        return false;
    const int32_t code = ScriptArgLong(line, 1);
    const float value = ScriptArgFloat(line, 2);
    // Visibility is an integer property only.
    if (code != GFXP_VISIBLE) {
        const int32_t whole = code == GFXP_REPEAT ? (value != 0.0f ? 1 : 0) : truncated(value);
        writeGfx(*g, code, argOr(line, 3, 0), whole, value);
    }
    line->setResultLong(1);
    return true;
}

bool guielem_getGfxElementAsFloat(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sString,sGEP[,sSubValue])", {"*,*", "*,*,*"}, answer))
        return answer;
    CGuiElement* e = widget(object, context, line);
    km::GuiGfxElement* g = e ? gfxElement(e, ScriptArgText(line, 0), context, line) : nullptr;
    if (!g)
        return false;
    float value = 0.0f;
    if (!readGfx(*g, ScriptArgLong(line, 1), argOr(line, 2, 0), value))
        value = 0.0f;
    line->setResultFloat(value);
    return true;
}

bool guielem_addElement(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(strName[,column[,failIfExists]])",
                           {"string", "string,*", "string,*,*"}, answer))
        return answer;
    CGuiElement* e = widget(object, context, line);
    if (!e)
        return false;
    const char* text = ScriptArgText(line, 0);
    if (!text) {
        line->set("%s: no text given", GameScriptCallName(context, line));
        return false;
    }
    int32_t result = 0;
    if (auto* list = as<km::CListBoxWidget>(e, km::kGuiListBox)) {
        const int32_t column = argOr(line, 1, 0);
        result = list->guiWidget_addCell(column < 0 ? 0 : column, text, argOr(line, 2, 0) != 0);
    } else if (auto* drop = as<km::CDropDownListWidget>(e, km::kGuiDropDownList)) {
        result = drop->guiWidget_addItem(text);
    }
    line->setResultLong(result);
    return true;
}

bool guielem_removeElement(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(index)", {"*"}, answer))
        return answer;
    CGuiElement* e = widget(object, context, line);
    if (!e)
        return false;
    const int32_t index = ScriptArgLong(line, 0);
    if (index < 0) {
        line->set("%s: negative index %d", GameScriptCallName(context, line), index);
        return false;
    }
    if (auto* list = as<km::CListBoxWidget>(e, km::kGuiListBox))
        list->guiWidget_removeRow(index);
    else if (auto* drop = as<km::CDropDownListWidget>(e, km::kGuiDropDownList))
        drop->guiWidget_removeItem(index);
    line->setResultLong(1);
    return true;
}

bool guielem_clear(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "", {nullptr}, answer))
        return answer;
    CGuiElement* e = widget(object, context, line);
    if (!e)
        return false;
    if (auto* box = as<km::CInputBoxWidget>(e, km::kGuiInputBox))
        box->setText("");
    else if (auto* list = as<km::CListBoxWidget>(e, km::kGuiListBox))
        list->guiWidget_clearRows();
    else if (auto* drop = as<km::CDropDownListWidget>(e, km::kGuiDropDownList))
        drop->guiWidget_clearItems();
    line->setResultLong(1);
    return true;
}

bool guielem_getChildrenCount(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sInteger)", {"*"}, answer))
        return answer;
    CGuiElement* e = widget(object, context, line);
    if (!e)
        return false;
    auto* panel = as<km::CGuiPanel>(e, km::kGuiPanel);
    if (!panel) {
        line->set("%s: the guielem is not a panel", GameScriptCallName(context, line));
        return false;
    }
    line->setResultLong(static_cast<int32_t>(panel->children.size()));
    return true;
}

bool guielem_getChildren(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sInteger)", {"*"}, answer))
        return answer;
    CGuiElement* e = widget(object, context, line);
    if (!e)
        return false;
    auto* panel = as<km::CGuiPanel>(e, km::kGuiPanel);
    if (!panel) {
        line->set("%s: the guielem is not a panel", GameScriptCallName(context, line));
        return false;
    }
    const int32_t index = ScriptArgLong(line, 0);
    CGuiElement* child = index >= 0 && index <= std::numeric_limits<int16_t>::max()
                             ? km::guiWidget_getChild(static_cast<int16_t>(index), panel)
                             : nullptr;
    line->setResultLong(GuiElemHandleOf(child));
    return true;
}

bool gsf_guielem_get(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(elementName)", {"string"}, answer))
        return answer;
    if (!needManager(context, line))
        return false;
    line->setResultLong(GuiElemHandleOf(g_gui.pCurrentManager->findPanel(ScriptArgText(line, 0))));
    return true;
}

bool gsf_guielem_enableTooltips(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sBoolean)", {"*"}, answer))
        return answer;
    if (!needManager(context, line))
        return false;
    g_gui.bTooltipsEnabled = ScriptArgLong(line, 0) != 0;
    line->setResultLong(1);
    return true;
}

bool gsf_guielem_showPanel(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sString)", {"string"}, answer))
        return answer;
    if (!needManager(context, line))
        return false;
    line->setResultLong(g_gui.pCurrentManager->showPanel(ScriptArgText(line, 0)) ? 1 : 0);
    return true;
}

bool gsf_guielem_hidePanel(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sString)", {"string"}, answer))
        return answer;
    if (!needManager(context, line))
        return false;
    g_gui.pCurrentManager->hidePanel(ScriptArgText(line, 0));
    line->setResultLong(1);
    return true;
}

bool gsf_guielem_swapPanels(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sString,sString)", {"string,string"}, answer))
        return answer;
    if (!needManager(context, line))
        return false;
    g_gui.pCurrentManager->hidePanel(ScriptArgText(line, 0));
    g_gui.pCurrentManager->showPanel(ScriptArgText(line, 1));
    line->setResultLong(1);
    return true;
}

bool gsf_guielem_playSfx(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(soundId)", {"*"}, answer))
        return answer;
    if (!needManager(context, line))
        return false;
    GetEventDispatcher().postInts(EVENT_GUI_SOUND, ScriptArgLong(line, 0), 0, 0);
    line->setResultLong(1);
    return true;
}
