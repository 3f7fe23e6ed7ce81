// Integer blocks of up to three dimensions: size checks, the index rule and the saved record.
#include "zaririvo_lib/ScriptDimArray.h"

#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptNumbers.h"
#include "zaririvo_lib/ScriptReference.h"
#include "kmgen_lib/csb.h"

#include <algorithm>
#include <cstring>
#include <new>

// Backs a script object holding one flat block of 32-bit integers reached by one to three indices.
// Script calls arrive by two routes: the member functions read a call line's arguments, the direct
// routines take argument words already evaluated, and both end in the same element methods, where
// position() turns indices into an offset or -1. Sizes given to init or read by load pass
// checkSizes before memory is taken for them. While the dimension count is 0, position() refuses
// every index.
CScriptValue* CScriptDimArray::create(const char*, CScriptClassTable*, CScriptClassInfo*, int32_t)
{
    return new CScriptDimArray;
}

bool CScriptDimArray::checkSizes(int16_t dims, const int32_t* sizes, int64_t& count)
{
    count = 1;
    if (dims < 1 || dims > 3) {
        ScriptRaiseError("dimarray::init; %d dimensions, 1 to 3 expected...", dims);
        return false;
    }
    for (int16_t d = 0; d < dims; ++d) {
        if (sizes[d] <= 0) {
            ScriptRaiseError("dimarray::init; size %d of dimension %d is not above 0...", sizes[d], d + 1);
            return false;
        }
        count *= sizes[d];
        // Tested after each factor, not once at the end, so the product cannot overflow: a count
        // that passed is at most 536870911, and that times the largest 32-bit size times 4 still
        // fits 64 bits.
        if (count * 4 > MAX_BYTES) {
            ScriptRaiseError("dimarray::init; the sizes give more than %lld bytes...",
                             static_cast<long long>(MAX_BYTES));
            return false;
        }
    }
    return true;
}

bool CScriptDimArray::init(int16_t dims, const int32_t* sizes)
{
    // The old contents go first, so a refused call leaves an empty array and not the previous one.
    clear();
    int64_t count = 0;
    if (!sizes || !checkSizes(dims, sizes, count))
        return false;
    try {
        m_data.assign(static_cast<size_t>(count), 0);
    } catch (const std::bad_alloc&) {
        ScriptRaiseError("dimarray::init; no memory for %lld elements...", static_cast<long long>(count));
        return false;
    }
    // Dimensions and sizes are set only once the block exists, because the element methods index
    // m_data by them without looking at its length.
    m_dims = dims;
    for (int16_t d = 0; d < dims; ++d)
        m_size[d] = sizes[d];
    return true;
}

void CScriptDimArray::clear()
{
    m_data.clear();
    // Emptying a vector keeps its capacity; this asks for the memory to be given back as well.
    m_data.shrink_to_fit();
    m_dims = 0;
    m_size[0] = m_size[1] = m_size[2] = 0;
}

void CScriptDimArray::zero()
{
    // Unlike clear(), this keeps the sizes and the block, so the array stays usable.
    std::fill(m_data.begin(), m_data.end(), 0);
}

void CScriptDimArray::fill(uint8_t byte)
{
    // The byte lands in all four bytes of an element: 1 makes each element 0x01010101 (16843009),
    // 0xFF makes it -1.
    if (!m_data.empty())
        std::memset(m_data.data(), byte, m_data.size() * sizeof(int32_t));
}

int32_t CScriptDimArray::getSize(int32_t dimension) const
{
    return (dimension >= 0 && dimension < m_dims) ? m_size[dimension] : 0;
}

namespace {

// 1 <= index < size.
inline bool addressed(int32_t index, int32_t size)
{
    // One unsigned comparison covers both ends, since 0 and negative indices wrap to huge numbers.
    // With size 5, index 4 gives 3 < 4 and passes, 5 gives 4 < 4 and fails, 0 gives 4294967295 and
    // fails. A size of 1 offers no index at all. The size must be above 0, which holds for the
    // dimensions that are in use.
    return static_cast<uint32_t>(index) - 1u < static_cast<uint32_t>(size) - 1u;
}

} // namespace

int64_t CScriptDimArray::position(int32_t i, int32_t j, int32_t k) const
{
    switch (m_dims) {
    case 1:
        return addressed(i, m_size[0]) && j == -1 && k == -1 ? i : -1;
    case 2:
        return addressed(i, m_size[0]) && addressed(j, m_size[1]) && k == -1 ? i + static_cast<int64_t>(j) * m_size[0]
                                                                             : -1;
    case 3:
        // The first index runs fastest. With sizes 4, 3 and 5, element (1, 2, 3) lies at 1 + (2 +
        // 3 * 3) * 4 = 45 of 60.
        return addressed(i, m_size[0]) && addressed(j, m_size[1]) && addressed(k, m_size[2])
                   ? i + (j + static_cast<int64_t>(k) * m_size[1]) * m_size[0]
                   : -1;
    default:
        return -1;
    }
}

int32_t CScriptDimArray::getElement(int32_t i, int32_t j, int32_t k) const
{
    const int64_t pos = position(i, j, k);
    return pos < 0 ? 0 : m_data[static_cast<size_t>(pos)];
}

bool CScriptDimArray::setElement(int32_t value, int32_t i, int32_t j, int32_t k)
{
    const int64_t pos = position(i, j, k);
    if (pos < 0)
        return false;
    m_data[static_cast<size_t>(pos)] = value;
    return true;
}

bool CScriptDimArray::addElement(int32_t value, int32_t i, int32_t j, int32_t k)
{
    const int64_t pos = position(i, j, k);
    if (pos < 0)
        return false;
    int32_t& cell = m_data[static_cast<size_t>(pos)];
    cell = ScriptAdd(cell, value);
    return true;
}

bool CScriptDimArray::assignFrom(CScriptValue* source)
{
    // The source may be a reference, so the value it designates is what gets cast; one of another
    // class leaves this array as it was. The elements are copied, so later writes to one array do
    // not show in the other.
    auto* other = dynamic_cast<CScriptDimArray*>(ScriptDesignatedValue(source));
    if (!other)
        return false;
    if (other != this) {
        m_dims = other->m_dims;
        std::copy(other->m_size, other->m_size + 3, m_size);
        m_data = other->m_data;
    }
    return true;
}

bool CScriptDimArray::save(km::_datastream& stream) const
{
    // The record is the dimension count, all three sizes, then the elements in block order, index
    // 0 cells included. No element count is written: load works it out from the sizes, so the two
    // must change together.
    stream.writeShort(m_dims);
    for (int32_t size : m_size)
        stream.writeLong(size);
    for (int32_t cell : m_data)
        stream.writeLong(cell);
    return true;
}

bool CScriptDimArray::load(km::_datastream& stream)
{
    clear();
    int16_t dims = 0;
    int32_t sizes[3] = {0, 0, 0};
    if (!stream.readShort(dims) || !stream.readLong(sizes[0]) || !stream.readLong(sizes[1]) ||
        !stream.readLong(sizes[2]))
        return false;
    // An array that was never initialised saves no elements.
    if (dims == 0)
        return true;
    int64_t count = 0;
    if (!checkSizes(dims, sizes, count))
        return false;
    const int64_t left = static_cast<int64_t>(stream.getCapacity()) - stream.getPos();
    // Compared before allocating, so a header cannot claim more memory than the stream has data
    // for: sizes 100 and 100 need 40000 bytes to be left.
    if (count * 4 > left) {
        ScriptRaiseError("dimarray::load; %lld bytes of elements, %lld left...",
                         static_cast<long long>(count * 4), static_cast<long long>(left));
        return false;
    }
    // Read into a local block first; a read that fails halfway returns with the array still empty
    // from the clear() above.
    std::vector<int32_t> data(static_cast<size_t>(count));
    for (int32_t& cell : data) {
        if (!stream.readLong(cell))
            return false;
    }
    m_data = std::move(data);
    m_dims = dims;
    // Sizes behind the dimension count are taken as read; position() and getSize() do not look at
    // them.
    std::copy(sizes, sizes + 3, m_size);
    return true;
}

namespace {

CScriptDimArray* asDimArray(CScriptValue* object)
{
    return ScriptValueAs<CScriptDimArray>(object);
}

// The indices of a call from its argument first on; the missing ones are -1.
void indices(CScriptLine* line, int32_t first, int32_t (&index)[3])
{
    // For setValue with arguments (7, 2, 3) and first = 1 this gives 2, 3 and -1, which position()
    // accepts for two dimensions only.
    for (int32_t d = 0; d < 3; ++d)
        index[d] = line->getParamCount() > first + d ? ScriptArgLong(line, first + d) : -1;
}

bool memberInit(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(dim1[,dim2[,dim3]])", {"*", "*,*", "*,*,*"}, answer))
        return answer;
    // The result stays 0 whether or not the sizes are taken; a refusal shows through the error
    // that init raises.
    line->setResultLong(0);
    CScriptDimArray* array = asDimArray(object);
    if (!array)
        return true;
    int32_t sizes[3];
    indices(line, 0, sizes);
    // The argument count is the dimension count: (10, 20) passes 2 with sizes 10, 20 and -1, and
    // init does not look at the -1.
    array->init(static_cast<int16_t>(line->getParamCount()), sizes);
    return true;
}

bool memberGetValue(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(dim1[,dim2[,dim3]])", {"*", "*,*", "*,*,*"}, answer))
        return answer;
    CScriptDimArray* array = asDimArray(object);
    int32_t index[3];
    indices(line, 0, index);
    line->setResultLong(array ? array->getElement(index[0], index[1], index[2]) : 0);
    return true;
}

// setValue and addValue read their indices first, then the value.
bool memberSetValue(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(iVal,dim1[,dim2[,dim3]])", {"*,*", "*,*,*", "*,*,*,*"},
                             answer))
        return answer;
    if (CScriptDimArray* array = asDimArray(object)) {
        int32_t index[3];
        indices(line, 1, index);
        // The answer of setElement is dropped, so indices that address nothing do not fail the
        // script's call.
        array->setElement(ScriptArgLong(line, 0), index[0], index[1], index[2]);
    }
    return true;
}

bool memberAddValue(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(iVal,dim1[,dim2[,dim3]])", {"*,*", "*,*,*", "*,*,*,*"},
                             answer))
        return answer;
    if (CScriptDimArray* array = asDimArray(object)) {
        int32_t index[3];
        indices(line, 1, index);
        array->addElement(ScriptArgLong(line, 0), index[0], index[1], index[2]);
    }
    return true;
}

// The same members run directly by compiled calls, the arguments in the order read: the indices,
// then (setValue, addValue) the value; the indices of unused dimensions are -1.
bool takesDimArray(CScriptValue* object)
{
    return asDimArray(object) != nullptr;
}

int32_t argAt(const uint32_t* args, int32_t count, int32_t i)
{
    // Callers with a trailing value pass the count without it, so the value is not mistaken for an
    // index.
    return i < count ? static_cast<int32_t>(args[i]) : -1;
}

int32_t directGetValue(CScriptValue* object, const uint32_t* args, int32_t count)
{
    return static_cast<CScriptDimArray*>(object)->getElement(argAt(args, count, 0), argAt(args, count, 1),
                                                             argAt(args, count, 2));
}

int32_t directSetValue(CScriptValue* object, const uint32_t* args, int32_t count)
{
    // The value comes last here, unlike in the script's own argument order: setValue(7, 2, 3)
    // arrives as 2, 3, 7, so the value is args[2] and the third index becomes -1.
    const int32_t indices = count - 1;
    static_cast<CScriptDimArray*>(object)->setElement(static_cast<int32_t>(args[indices]),
                                                      argAt(args, indices, 0), argAt(args, indices, 1),
                                                      argAt(args, indices, 2));
    return 0;
}

int32_t directAddValue(CScriptValue* object, const uint32_t* args, int32_t count)
{
    const int32_t indices = count - 1;
    static_cast<CScriptDimArray*>(object)->addElement(static_cast<int32_t>(args[indices]),
                                                      argAt(args, indices, 0), argAt(args, indices, 1),
                                                      argAt(args, indices, 2));
    return 0;
}

// Each record keeps the object test beside a routine that casts without one. It is registered
// together with the member function of the same name, so a change to one route must be made in the
// other too.
constexpr CScriptIntMember kGetValue{takesDimArray, &typeid(CScriptDimArray), directGetValue, 0b1110, 0};
constexpr CScriptIntMember kSetValue{takesDimArray, &typeid(CScriptDimArray), directSetValue, 0b11100, 1};
constexpr CScriptIntMember kAddValue{takesDimArray, &typeid(CScriptDimArray), directAddValue, 0b11100, 1};

bool memberZero(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    if (CScriptDimArray* array = asDimArray(object))
        array->zero();
    return true;
}

} // namespace

bool CScriptDimArray::registerMembers(CScriptFunctionTable& functions)
{
    CScriptDimArray prototype;
    // Taken before adding, so that it marks where this class's members begin in the table.
    const int32_t first = functions.getCount();
    if (!ScriptAddMembers(functions, prototype,
                          {{"init", memberInit},
                           {"getValue", memberGetValue, &kGetValue},
                           {"setValue", memberSetValue, &kSetValue},
                           {"addValue", memberAddValue, &kAddValue},
                           {"zero", memberZero}}))
        return false;
    // Each member only works on the array and its arguments.
    functions.markInLineLoop(first);
    return true;
}
