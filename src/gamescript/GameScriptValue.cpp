// Common form of the game's script classes: member tables, placeholders and text members.
#include "gamescript/GameScriptValue.h"

#include "zaririvo_lib/ScriptCommon.h"

#include <cstring>

namespace {

// Stays SCRIPT_NONE until SetGameScriptStringClass is called. A text member reads it once, in its
// constructor, so the class has to be set before the first text member is made.
int32_t s_stringClass = SCRIPT_NONE;

} // namespace

void GameScriptDefineMembers(CScriptClassInfo* info, std::initializer_list<const char*> names,
                             const uint8_t* floatFlags, const int32_t* memberClasses)
{
    // A null class record is passed over silently, so the caller gets no sign that no table was
    // made.
    if (!info)
        return;
    info->members = std::make_unique<CScriptMemberInfo>();
    // Only the number of names is handed on, so a non-null floatFlags or memberClasses needs an
    // entry for every name, in the same order.
    std::vector<const char*> list(names);
    CScriptMemberInfo::init(memberClasses, list.data(), info->members.get(),
                            static_cast<int16_t>(list.size()), floatFlags);
}

int32_t GameScriptStringClass()
{
    return s_stringClass;
}

void SetGameScriptStringClass(int32_t classIndex)
{
    s_stringClass = classIndex;
}

bool CGameScriptPlaceholder::refuse() const
{
    ScriptRaiseError("%s: not built yet (%s)", m_className, GameFamilyName(m_family));
    return false;
}

CGameScriptTextMember::CGameScriptTextMember(CGameScriptTextOwner& owner, int32_t member)
    : m_owner(owner), m_member(member)
{
    setClassIndex(GameScriptStringClass());
}

// Copies the field so that the result is terminated even when the field is not: a full field of 8
// bytes gives 8 characters. The pointer belongs to m_copy and holds only until the next getText on
// this member.
const char* CGameScriptTextMember::getText() const
{
    size_t size = 0;
    const char* field = m_owner.textMemberField(m_member, size);
    if (!field)
        return nullptr;
    m_copy.assign(field, strnlen(field, size));
    return m_copy.c_str();
}

int32_t CGameScriptTextMember::getValue() const
{
    // Tells whether a text is held, not whether it has characters: an empty field still answers 1.
    return getText() ? 1 : 0;
}

bool CGameScriptTextMember::setValue(int32_t)
{
    // A number never becomes a text, as for every string value.
    return false;
}

bool CGameScriptTextMember::setText(const char* text)
{
    return m_owner.setTextMember(m_member, text);
}

bool CGameScriptTextMember::assignFrom(CScriptValue* source)
{
    if (!source)
        return false;
    CScriptValue* from = source->getReferencedVar();
    // A source that is not a string goes through setValue, which refuses it, so the assignment
    // fails and the owner is not touched.
    if (!from->isString())
        return setValue(from->getValue());
    const char* text = from->getText();
    // The source may be this member itself: hand over a copy.
    std::string copy = text ? text : "";
    // Null is passed on as null and not as "", so the owner can tell a missing text from an empty
    // one.
    return setText(text ? copy.c_str() : nullptr);
}

CScriptValue* CGameScriptTextMembers::get(CGameScriptTextOwner& owner, int32_t member)
{
    if (member < 0)
        return nullptr;
    // Asking for member 5 first makes six slots, five of them null. Growing moves only the
    // unique_ptrs, so values handed out earlier stay where they are.
    if (static_cast<size_t>(member) >= m_members.size())
        m_members.resize(static_cast<size_t>(member) + 1);
    // The owner is bound when the value is made and not looked at again, so one collection must
    // serve one owner.
    if (!m_members[member])
        m_members[member] = std::make_unique<CGameScriptTextMember>(owner, member);
    return m_members[member].get();
}
