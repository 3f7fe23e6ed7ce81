// Arrays: element creation, the thread rule of indexing, resizing, copies, saved records, members.
#include "zaririvo_lib/ScriptArray.h"

#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptClassTable.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptParam.h"
#include "zaririvo_lib/ScriptReference.h"
#include "zaririvo_lib/ScriptThread.h"
#include "kmgen_lib/csb.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The smallest saved element record: a class name, identity, flags, count and two marks.
constexpr int64_t MIN_ELEMENT_RECORD = 2 + CScriptValue::MIN_SAVED_RECORD;
// The read buffer in load has one byte more, for the terminator.
constexpr int32_t MAX_CLASS_NAME = 1023;

} // namespace

// The factory decides whether the array can hold anything: with no table, an unknown element class
// or a class without a factory, the element class becomes SCRIPT_NONE and adding an element raises
// an error. fixedName is kept as a pointer, so the text must outlive the array.
CScriptArray::CScriptArray(CScriptClassTable* table, int32_t elementClass, int32_t arrayClass,
                           const char* fixedName)
    : m_elementClass(elementClass), m_arrayClass(arrayClass), m_table(table), m_fixedName(fixedName)
{
    setKind(KIND_ARRAY);
    m_elements.reserve(RESERVED);
    CScriptClassInfo* info = elementInfo();
    m_elementFactory = info ? info->factory : nullptr;
    if (!m_elementFactory)
        m_elementClass = SCRIPT_NONE;
}

// The array holds one claim on each element and gives it up through release, not delete, because a
// script reference may hold the element as well.
CScriptArray::~CScriptArray()
{
    for (CScriptValue* element : m_elements)
        element->release();
}

// The general factory: the element class comes from the array's own class info, which is why that
// info has to be filled in before an array of the class is created.
CScriptValue* CScriptArray::create(const char*, CScriptClassTable* table, CScriptClassInfo* info,
                                   int32_t classIndex)
{
    return new CScriptArray(table, info ? info->elementClass : SCRIPT_NONE, classIndex, nullptr);
}

// Finds its element class by name instead of through the class info, and gives the array the fixed
// name under which the integer find is registered.
CScriptValue* CScriptArray::createInt(const char*, CScriptClassTable* table, CScriptClassInfo*,
                                      int32_t classIndex)
{
    return new CScriptArray(table, table ? table->find("int") : SCRIPT_NONE, classIndex, "array.int");
}

CScriptValue* CScriptArray::createString(const char*, CScriptClassTable* table, CScriptClassInfo*,
                                         int32_t classIndex)
{
    return new CScriptArray(table, table ? table->find("string") : SCRIPT_NONE, classIndex, "array.string");
}

bool CScriptArray::describeMembers(CScriptClassInfo* info)
{
    if (!info)
        return false;
    // The position in this list is the member's number: size is member 0, the one setMemberValue
    // and getMemberValue answer to.
    static const char* const names[] = {"size"};
    info->members = std::make_unique<CScriptMemberInfo>();
    CScriptMemberInfo::init(nullptr, names, info->members.get(), 1, nullptr);
    return true;
}

bool CScriptArray::getClassInfo(CScriptClassInfo* info)
{
    return describeMembers(info);
}

// The fixed name comes first, then the class table's name, then plain "array". A name from the
// table is a pointer into the class info and is good only as long as that entry stands.
const char* CScriptArray::getClassName() const
{
    if (m_fixedName)
        return m_fixedName;
    CScriptClassInfo* info = m_table ? m_table->get(m_arrayClass) : nullptr;
    return info ? info->name.c_str() : "array";
}

CScriptClassInfo* CScriptArray::elementInfo() const
{
    return m_table ? m_table->get(m_elementClass) : nullptr;
}

// The checked access for scripts: while a thread runs, an index outside the array raises a script
// error and gives null, so callers must test the result.
CScriptValue* CScriptArray::getArrayElement(int32_t index)
{
    // While compiling no thread runs, and the compiler only asks for an element's kind.
    if (!g_pCurrentThread || !g_pCurrentThread->pContext)
        return m_elements.empty() ? nullptr : m_elements.front();
    if (CScriptValue* element = elementAt(index))
        return element;
    ScriptRaiseError("accessing out-of-bounds element: %d", index);
    return nullptr;
}

// Makes an element without adding it. The element class's info goes along to the factory, so in an
// array of arrays the inner array learns its own element class from it.
CScriptValue* CScriptArray::doElementCreation()
{
    if (!m_elementFactory)
        return nullptr;
    CScriptValue* element = m_elementFactory(nullptr, m_table, elementInfo(), m_elementClass);
    if (element)
        element->setClassIndex(m_elementClass);
    return element;
}

// Appends one fresh element and returns it for the caller to fill. On failure the error is already
// raised and the array is unchanged.
CScriptValue* CScriptArray::addArrayElement()
{
    CScriptValue* element = doElementCreation();
    if (!element) {
        ScriptRaiseError("%s; elements of this class cannot be created...", getClassName());
        return nullptr;
    }
    m_elements.push_back(element);
    return element;
}

bool CScriptArray::deleteArrayElement(int32_t index)
{
    CScriptValue* element = elementAt(index);
    if (!element) {
        ScriptRaiseError("accessing out-of-bounds element: %d", index);
        return false;
    }
    // Taken out of the list before it is released, so the array no longer points to it at that
    // moment. Later elements move down by one: deleting index 1 of 3 turns index 2 into index 1.
    m_elements.erase(m_elements.begin() + index);
    element->release();
    return true;
}

void CScriptArray::clear()
{
    // The elements are moved to a local list first, so the array is already empty while they are
    // released. The swap also gives away the reserved storage, hence the new reserve.
    std::vector<CScriptValue*> old;
    old.swap(m_elements);
    m_elements.reserve(RESERVED);
    for (CScriptValue* element : old)
        element->release();
}

// Shrinks from the end, so the elements that stay keep their indices, and grows with fresh
// elements. From 2 elements, resize(4) adds two; resize(-3) removes both and then raises the
// error.
void CScriptArray::resize(int32_t count)
{
    while (getCount() > std::max(count, 0))
        deleteArrayElement(getCount() - 1);
    // A negative size empties the array and is reported like the index it asks for.
    if (count < 0) {
        ScriptRaiseError("accessing out-of-bounds element: %d", -1);
        return;
    }
    while (getCount() < count) {
        // The error has been raised by then; the elements added so far stay, so the array may end
        // up shorter than asked.
        if (!addArrayElement())
            return;
    }
}

// Assigning to size resizes the array. True means that the member exists, not that the resize
// reached the wanted count.
bool CScriptArray::setMemberValue(int32_t member, int32_t value)
{
    if (member != 0)
        return false;
    resize(value);
    return true;
}

int32_t CScriptArray::getMemberValue(int32_t member) const
{
    return member == 0 ? getCount() : 0;
}

// Compares the class table entries rather than the index numbers. Two arrays without a known
// element class both give null and so count as the same.
bool CScriptArray::sameElementClass(const CScriptArray& other) const
{
    return elementInfo() == other.elementInfo();
}

bool CScriptArray::assignFrom(CScriptValue* source)
{
    auto* other = dynamic_cast<CScriptArray*>(ScriptDesignatedValue(source));
    if (!other)
        return false;
    // Without this test, assigning an array to itself would clear the very elements it is about to
    // copy.
    if (other == this)
        return true;
    clear();
    return append(other);
}

bool CScriptArray::append(CScriptArray* source)
{
    if (!source)
        return false;
    if (!sameElementClass(*source)) {
        ScriptRaiseError("array type mismatch: %s != %s...", getClassName(), source->getClassName());
        return false;
    }
    // The count is fixed before the loop, and the source element is fetched anew by index after
    // each addition. Appending an array to itself therefore ends after doubling it: {1, 2} becomes
    // {1, 2, 1, 2}.
    const int32_t count = source->getCount();
    for (int32_t i = 0; i < count; ++i) {
        CScriptValue* element = addArrayElement();
        if (!element)
            return false;
        element->assignFrom(source->m_elements[static_cast<size_t>(i)]);
    }
    return true;
}

bool CScriptArray::swap(int32_t first, int32_t second)
{
    CScriptValue* a = getArrayElement(first);
    CScriptValue* b = getArrayElement(second);
    if (!a) {
        ScriptRaiseError("out of boundaries-error in parameter 0: cannot access element %d...", first);
        return false;
    }
    if (!b) {
        ScriptRaiseError("out of boundaries-error in parameter 1: cannot access element %d...", second);
        return false;
    }
    // The values move, the element variables stay: references to an element see its new value.
    CScriptValue* temp = m_table ? m_table->createValue(m_elementClass, nullptr) : nullptr;
    if (!temp) {
        ScriptRaiseError("%s; no temporary element for swap...", getClassName());
        return false;
    }
    // Three copies through the temporary: with a = 1 and b = 2, temp takes 2, b takes 1 and a
    // takes 2. With equal indices the value comes out unchanged.
    temp->assignFrom(b);
    b->assignFrom(a);
    a->assignFrom(temp);
    temp->release();
    return true;
}

// Writes element class, array class and count, then a class name and a record for each element;
// load reads the same order, so the two must change together.
bool CScriptArray::save(km::_datastream& stream) const
{
    CScriptSaveIdentities numbering;
    stream.writeLong(m_elementClass);
    stream.writeLong(m_arrayClass);
    stream.writeLong(getCount());
    bool ok = true;
    for (CScriptValue* element : m_elements) {
        stream.writeString(element->getClassName());
        // saveRecord stands on the left so that it still runs after an earlier element has failed;
        // the other way round, the rest of the records would be left out although the count
        // promises them.
        ok = element->saveRecord(stream) && ok;
    }
    return ok;
}

bool CScriptArray::load(km::_datastream& stream)
{
    clear();
    int32_t elementClass = 0;
    int32_t arrayClass = 0;
    int32_t count = 0;
    if (!stream.readLong(elementClass) || !stream.readLong(arrayClass) || !stream.readLong(count))
        return false;
    // The saved classes replace the ones given at construction, so the factory has to be looked up
    // again or later additions would create elements of the old class.
    m_elementClass = elementClass;
    m_arrayClass = arrayClass;
    CScriptClassInfo* info = elementInfo();
    m_elementFactory = info ? info->factory : nullptr;
    const int64_t left = static_cast<int64_t>(stream.getCapacity()) - stream.getPos();
    // Tested before anything is created, so a damaged count cannot start a huge loop. The product
    // is formed in 64 bits, so a large count does not wrap round and slip below the bytes left.
    if (count < 0 || count * MIN_ELEMENT_RECORD > left) {
        ScriptRaiseError("%s::load; %d elements do not fit the %lld bytes left...", getClassName(), count,
                         static_cast<long long>(left));
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        char className[MAX_CLASS_NAME + 1];
        if (!stream.readStringTo(className))
            return false;
        // Each element is created from its saved class name, not through the array's element
        // factory.
        const int32_t index = m_table ? m_table->find(className) : SCRIPT_NONE;
        CScriptValue* element = m_table ? m_table->createValue(index, "") : nullptr;
        if (!element) {
            ScriptRaiseError("%s::load; element %d of unknown class '%s'...", getClassName(), i, className);
            return false;
        }
        // Added before its record is read, so that the array owns the element and releases it
        // later even when reading fails.
        m_elements.push_back(element);
        if (!element->loadRecord(stream))
            return false;
    }
    return true;
}

namespace {

// Gives null when the object is not an array; the member functions below test for that before
// using it.
CScriptArray* asArray(CScriptValue* object)
{
    return ScriptValueAs<CScriptArray>(object);
}

// When the prelude returns false, the call is settled and its answer is handed on without touching
// the array; the other member functions begin the same way. The new element is created first and
// then takes the argument's value.
bool memberAdd(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, nullptr, {"*"}, answer))
        return answer;
    CScriptValue* element = object ? object->addArrayElement() : nullptr;
    if (element)
        ScriptAssignParam(element, line->getParam(0));
    line->setResultLong(0);
    return true;
}

bool memberDelete(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, nullptr, {"*"}, answer))
        return answer;
    const int32_t index = ScriptArgLong(line, 0);
    if (object && object->deleteArrayElement(index))
        line->setResultLong(1);
    else
        ScriptRaiseError("out of boundaries-error: cannot access element %d...", index);
    return true;
}

bool memberSwap(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, nullptr, {"*,*"}, answer))
        return answer;
    CScriptArray* array = asArray(object);
    const auto first = static_cast<int16_t>(ScriptArgLong(line, 0));
    const auto second = static_cast<int16_t>(ScriptArgLong(line, 1));
    if (array && array->swap(first, second))
        line->setResultLong(1);
    return true;
}

bool memberClear(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, nullptr, {""}, answer))
        return answer;
    if (CScriptArray* array = asArray(object))
        array->clear();
    return true;
}

// Replaces the contents with the arguments in their order; with no arguments the array is left
// empty. The first element that cannot be created ends the filling.
bool memberFill(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "([expression,...])", {nullptr}, answer))
        return answer;
    CScriptArray* array = asArray(object);
    if (!array)
        return true;
    array->clear();
    for (int32_t i = 0; i < line->getParamCount(); ++i) {
        CScriptValue* element = array->addArrayElement();
        if (!element)
            break;
        ScriptAssignParam(element, line->getParam(i));
    }
    return true;
}

bool memberAppend(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, nullptr, {"*"}, answer))
        return answer;
    // The result is 0 in every case, set before the checks; a failed append shows itself only
    // through the raised error.
    line->setResultLong(0);
    CScriptArray* array = asArray(object);
    if (!array)
        return true;
    CScriptArray* source = asArray(ScriptArgVariable(line, 0));
    if (!source) {
        ScriptRaiseError("%s.append; the argument is not an array...", array->getClassName());
        return true;
    }
    array->append(source);
    return true;
}

// Prototypes that only lend their class names to member registrations.
const CScriptArray& intPrototype()
{
    static const CScriptArray prototype(nullptr, SCRIPT_NONE, SCRIPT_NONE, "array.int");
    return prototype;
}

const CScriptArray& stringPrototype()
{
    static const CScriptArray prototype(nullptr, SCRIPT_NONE, SCRIPT_NONE, "array.string");
    return prototype;
}

} // namespace

const CScriptArrayMembers& CScriptArray::memberFunctions()
{
    // Filled by position, so the order here has to follow the order of the fields in
    // CScriptArrayMembers.
    static const CScriptArrayMembers members = {memberAdd,   memberDelete, memberSwap,
                                                memberClear, memberFill,   memberAppend};
    return members;
}

// Gives the index of the first equal element, or -1. In {5, 7, 7} a search for 7 gives 1, as the
// loop stops once found is no longer negative.
bool CScriptArray::findInt(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(int)", {"*"}, answer))
        return answer;
    int32_t found = -1;
    if (CScriptArray* array = asArray(object)) {
        const int32_t wanted = ScriptArgLong(line, 0);
        for (int32_t i = 0; i < array->getCount() && found < 0; ++i) {
            if (array->elementAt(i)->getValue() == wanted)
                found = i;
        }
    }
    line->setResultLong(found);
    return true;
}

bool CScriptArray::findString(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(string[,bCaseSensitive = false])", {"*", "*,*"}, answer))
        return answer;
    int32_t found = -1;
    const char* wanted = ScriptArgText(line, 0);
    // The second argument is read only when it was passed; without it the comparison ignores case.
    const bool caseSensitive = line->getParamCount() > 1 && ScriptArgLong(line, 1) != 0;
    CScriptArray* array = asArray(object);
    for (int32_t i = 0; array && wanted && i < array->getCount() && found < 0; ++i) {
        const char* text = array->elementAt(i)->getText();
        // Both comparisons give 0 for equal texts. An element without text is passed over, and
        // without a text to look for the answer stays -1.
        if (text && (caseSensitive ? std::strcmp(text, wanted) : ScriptStrICmp(text, wanted)) == 0)
            found = i;
    }
    line->setResultLong(found);
    return true;
}

// Registers an array class for each listed element class the table already knows; the others are
// skipped, so the element classes have to be registered first.
void CScriptArray::registerLibraryArrays(CScriptContext& context)
{
    static const char* const elementClasses[] = {"int", "string", "bool",         "float",    "thread",
                                                 "pfc", "file",   "serialbuffer", "keyvalue", "timer"};
    for (const char* element : elementClasses) {
        const int32_t elementClass = context.classTable.find(element);
        if (elementClass == SCRIPT_NONE)
            continue;
        const std::string name = std::string("array.") + element;
        ScriptValueFactory factory = create;
        // These two need their own factories because their fixed names tie them to the find
        // functions added below, one comparing numbers and the other texts.
        if (std::strcmp(element, "int") == 0)
            factory = createInt;
        else if (std::strcmp(element, "string") == 0)
            factory = createString;
        context.registerArrayClass(elementClass, factory, name.c_str(), describeMembers, memberFunctions());
    }
    context.functionTable.addMember("find", &intPrototype(), findInt, false);
    context.functionTable.addMember("find", &stringPrototype(), findString, false);
}
