// Class table: registration, lookups through the parent contexts, member queries, inheritance.
#include "zaririvo_lib/ScriptClassTable.h"

#include "zaririvo_lib/ScriptTableOwner.h"
#include "zaririvo_lib/ScriptValue.h"

#include <cstring>

// Keeps the classes of a context and resolves them by name or index, in its own records first and
// then through the parent contexts. A class index is the table's base plus the record's position,
// so inheritFrom has to set the base before indices are handed out that should follow the
// parent's. Lookups by name ignore case and yield such an index; the member queries turn an index
// back into a record and read its member list, answering with a neutral value when either is
// absent. createValue runs the record's factory.
void CScriptMemberInfo::init(const int32_t* memberClasses, const char* const* names, CScriptMemberInfo* info,
                             int16_t count, const uint8_t* floatFlags)
{
    if (!info)
        return;
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    info->m_names.clear();
    // A null name becomes an empty one instead of being skipped, so names, classes and float flags
    // keep matching positions.
    for (size_t i = 0; i < n; ++i)
        info->m_names.emplace_back(names && names[i] ? names[i] : "");
    info->m_classes.clear();
    if (memberClasses)
        info->m_classes.assign(memberClasses, memberClasses + n);
    info->m_floatFlags.clear();
    if (floatFlags)
        info->m_floatFlags.assign(floatFlags, floatFlags + n);
}

const char* CScriptMemberInfo::getName(int32_t pos) const
{
    if (pos < 0 || pos >= getCount())
        return nullptr;
    return m_names[pos].c_str();
}

int32_t CScriptMemberInfo::getClass(int32_t pos) const
{
    // Tested against the class list's own size, because that list may be empty while the names are
    // filled.
    if (pos < 0 || pos >= static_cast<int32_t>(m_classes.size()))
        return SCRIPT_NONE;
    return m_classes[pos];
}

bool CScriptMemberInfo::isFloat(int32_t pos) const
{
    if (pos < 0 || pos >= static_cast<int32_t>(m_floatFlags.size()))
        return false;
    return m_floatFlags[pos] != 0;
}

int32_t CScriptMemberInfo::find(const char* name) const
{
    if (!name)
        return SCRIPT_NONE;
    for (int32_t i = 0; i < getCount(); ++i) {
        if (ScriptStrICmp(m_names[i].c_str(), name) == 0)
            return i;
    }
    return SCRIPT_NONE;
}

CScriptClassTable::CScriptClassTable(CScriptTableOwner* owner) : m_owner(owner)
{
    m_records.reserve(RESERVED_RECORDS);
}

CScriptClassTable::~CScriptClassTable() = default;

CScriptClassTable* CScriptClassTable::parentTable() const
{
    CScriptTableOwner* parent = m_owner ? m_owner->getParentOwner() : nullptr;
    return parent ? parent->getClassTable() : nullptr;
}

bool CScriptClassTable::add(const char* name, ScriptMemberCallback memberCallback, ScriptValueFactory factory,
                            uint32_t flags)
{
    // The search includes the parents, so a class cannot hide one of theirs.
    if (!name || find(name) != SCRIPT_NONE)
        return false;
    auto record = std::make_unique<CScriptClassInfo>();
    record->name = name;
    record->factory = factory;
    record->flags = flags;
    // Runs before the record joins the table: a lookup of the new name from inside the callback
    // does not find it. The callback's result is not used.
    if (memberCallback)
        memberCallback(record.get());
    m_records.push_back(std::move(record));
    return true;
}

bool CScriptClassTable::addArrayClass(const char* name, ScriptMemberCallback memberCallback,
                                      ScriptValueFactory factory, int32_t elementClass)
{
    if (!add(name, memberCallback, factory, CScriptClassInfo::FLAG_ARRAY))
        return false;
    // A successful add has just appended its record, so the last one is the array class.
    m_records.back()->elementClass = elementClass;
    return true;
}

int32_t CScriptClassTable::findOwn(const char* name) const
{
    for (size_t i = 0; i < m_records.size(); ++i) {
        if (ScriptStrICmp(m_records[i]->name.c_str(), name) == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t CScriptClassTable::find(const char* name) const
{
    if (!name)
        return SCRIPT_NONE;
    int32_t pos = findOwn(name);
    if (pos >= 0)
        return m_base + pos;
    CScriptClassTable* parent = parentTable();
    return parent ? parent->find(name) : SCRIPT_NONE;
}

// Walks towards the root until a table's base is not above the index. With a parent of base 0 and
// 12 records and a child of base 12 and 3 records, index 5 passes the child and gives the parent's
// record 5, while 15 is refused at once.
CScriptClassInfo* CScriptClassTable::getInherited(int32_t index) const
{
    // Taken as unsigned, so negative indices and "none" fall out here.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_base) + m_records.size())
        return nullptr;
    for (const CScriptClassTable* table = this; table; table = table->parentTable()) {
        if (table->m_base <= index) {
            size_t pos = static_cast<size_t>(index - table->m_base);
            // The position can lie past the end when the parent has fewer records than at the time
            // the child was numbered.
            return pos < table->m_records.size() ? table->m_records[pos].get() : nullptr;
        }
    }
    return nullptr;
}

CScriptValue* CScriptClassTable::createValue(int32_t index, const char* initText)
{
    CScriptClassInfo* info = get(index);
    if (!info || !info->factory)
        return nullptr;
    CScriptValue* value = info->factory(initText, this, info, index);
    if (value)
        value->setClassIndex(index);
    return value;
}

ScriptValueFactory CScriptClassTable::getFactory(const char* name) const
{
    CScriptClassInfo* info = get(find(name));
    return info ? info->factory : nullptr;
}

int32_t CScriptClassTable::getElementClass(int32_t index) const
{
    CScriptClassInfo* info = get(index);
    return info ? info->elementClass : SCRIPT_NONE;
}

int32_t CScriptClassTable::findElementClass(const char* arrayClassName) const
{
    CScriptClassInfo* info = get(find(arrayClassName));
    // The prefix "array." takes six characters, so a shorter name has no element part; "array.int"
    // leaves "int" for the lookup below.
    if (!info || !(info->flags & CScriptClassInfo::FLAG_ARRAY) || info->name.size() < 6)
        return SCRIPT_NONE;
    return find(info->name.c_str() + 6);
}

int32_t CScriptClassTable::getMemberCount(int32_t index) const
{
    CScriptClassInfo* info = get(index);
    return (info && info->members) ? info->members->getCount() : 0;
}

const char* CScriptClassTable::getMemberName(int32_t index, int32_t pos) const
{
    CScriptClassInfo* info = get(index);
    return (info && info->members) ? info->members->getName(pos) : nullptr;
}

int32_t CScriptClassTable::getMemberClass(int32_t index, int32_t pos) const
{
    CScriptClassInfo* info = get(index);
    return (info && info->members) ? info->members->getClass(pos) : SCRIPT_NONE;
}

bool CScriptClassTable::isMemberFloat(int32_t index, int32_t pos) const
{
    CScriptClassInfo* info = get(index);
    return info && info->members && info->members->isFloat(pos);
}

int32_t CScriptClassTable::findMember(int32_t index, const char* memberName) const
{
    CScriptClassInfo* info = get(index);
    return (info && info->members) ? info->members->find(memberName) : SCRIPT_NONE;
}

// Without a parent table the base returns to 0 and the records stay. A compiled owner is left
// untouched, since renumbering would change the class indices its code was compiled with.
void CScriptClassTable::inheritFrom(CScriptTableOwner* parent)
{
    if (m_owner && m_owner->isCompiled())
        return;
    CScriptClassTable* parentClasses = parent ? parent->getClassTable() : nullptr;
    if (!parentClasses) {
        m_base = 0;
        return;
    }
    m_base = parentClasses->m_base + parentClasses->getCount();
    // The position advances only past a kept record, as erasing moves the next one into the same
    // place. Each removal also lowers the index of the own classes behind it.
    for (size_t i = 0; i < m_records.size();) {
        if (parentClasses->find(m_records[i]->name.c_str()) != SCRIPT_NONE)
            m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

// Stops at the first record from the end without the script flag, so the classes in front of it
// keep their indices.
void CScriptClassTable::removeScriptClasses()
{
    while (!m_records.empty() && (m_records.back()->flags & CScriptClassInfo::FLAG_SCRIPT))
        m_records.pop_back();
}

void CScriptClassTable::clear()
{
    m_records.clear();
}
