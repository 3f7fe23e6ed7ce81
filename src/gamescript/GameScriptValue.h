// The common form of the game's script classes: member tables, factories, typed copies,
// placeholders of classes not built yet, and text members served as string values.
#pragma once
#include "gamescript/GameScriptBinding.h"
#include "zaririvo_lib/ScriptClassTable.h"
#include "zaririvo_lib/ScriptValue.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Fills a class record's member table: names in index order, optional float flags (1 = float
// member) and member classes (SCRIPT_NONE = plain number; the string class for text members).
void GameScriptDefineMembers(CScriptClassInfo* info, std::initializer_list<const char*> names,
                             const uint8_t* floatFlags = nullptr, const int32_t* memberClasses = nullptr);

// A script number naming an item data base row; one outside 16 bits names row 0 (no row) instead
// of wrapping onto another.
inline int16_t ScriptTypeRow(int32_t value)
{
    return value >= INT16_MIN && value <= INT16_MAX ? static_cast<int16_t>(value) : 0;
}

// The class index of "string" in every game context (the library registers it at a fixed place);
// text members name it as their class.
int32_t GameScriptStringClass();
void SetGameScriptStringClass(int32_t classIndex);

// The factory of a class whose values need nothing from the class record.
template <class T>
CScriptValue* GameScriptFactory(const char*, CScriptClassTable*, CScriptClassInfo*, int32_t)
{
    return new T();
}

// A value of more than one word. It never travels as a number: getValue answers 0 (as arrays
// do), setValue of a number is refused, and "=" from a value of the same class copies the data
// (copyData) and leaves the header (reference count, flags, class index) as it is.
template <class Derived> class CGameScriptCompound : public CScriptValue
{
public:
    int32_t getValue() const override { return 0; }
    bool setValue(int32_t) override { return false; }
    bool assignFrom(CScriptValue* source) override
    {
        auto* other = source ? dynamic_cast<Derived*>(source->getReferencedVar()) : nullptr;
        if (!other)
            return false;
        if (other != this)
            static_cast<Derived*>(this)->copyData(*other);
        return true;
    }
};

// A value of a class whose family is not built yet: it carries the class name, has no members
// and refuses every write with "<class>: not built yet (<family>)", so that declarations compile
// and nothing pretends to work.
class CGameScriptPlaceholder : public CScriptValue
{
public:
    CGameScriptPlaceholder(const char* className, GameFamily family)
        : m_className(className), m_family(family)
    {
    }

    const char* getClassName() const override { return m_className; }
    bool setValue(int32_t) override { return refuse(); }
    bool setFloatValue(float) override { return refuse(); }
    bool setText(const char*) override { return refuse(); }
    bool assignFrom(CScriptValue*) override { return refuse(); }
    bool setMemberValue(int32_t, int32_t) override { return refuse(); }
    bool setMemberFloatValue(int32_t, float) override { return refuse(); }

private:
    bool refuse() const;

    const char* m_className;
    GameFamily m_family;
};

// What a class with text members offers them through: the text field of a member (null when the
// member holds none) with its size in bytes, and the write of a new text (false: read-only).
class CGameScriptTextOwner
{
public:
    virtual ~CGameScriptTextOwner() = default;
    virtual const char* textMemberField(int32_t member, size_t& fieldSize) const = 0;
    virtual bool setTextMember(int32_t member, const char* text) = 0;
};

// A string value bound to one text member of its owner: reads never run past the field, writes
// go to the owner (which refuses read-only members). The owner keeps it and hands it out from
// getMemberVar.
class CGameScriptTextMember : public CScriptValue
{
public:
    CGameScriptTextMember(CGameScriptTextOwner& owner, int32_t member);

    const char* getClassName() const override { return "string"; }
    bool isString() const override { return true; }
    int32_t getValue() const override;
    bool setValue(int32_t) override;
    const char* getText() const override;
    bool setText(const char* text) override;
    bool assignFrom(CScriptValue* source) override;

private:
    CGameScriptTextOwner& m_owner;
    int32_t m_member;
    mutable std::string m_copy;
};

// The bound text values of an owner's text members, made on first use.
class CGameScriptTextMembers
{
public:
    CScriptValue* get(CGameScriptTextOwner& owner, int32_t member);

private:
    std::vector<std::unique_ptr<CGameScriptTextMember>> m_members;
};
