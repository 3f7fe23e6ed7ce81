// The item data base: cell kinds, lookups and the reader of "tkdb.idb".
#include "kmgen_lib/itemDb.h"

#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/csb.h"
#include "kmgen_lib/itemDbFormat.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace km {

// The lower bound -2147483904 is the next float below -2^31, so the strict comparison still
// accepts -2^31 itself, while 2^31 is refused. NaN fails both comparisons and takes the same exit.
// Without this test the cast would be undefined for such values.
int32_t TruncToInt(float value)
{
    if (!(value > -2147483904.0f && value < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// ---- cells

int32_t CItemDbCell::getRandomInt(const CItemDbCell* cell)
{
    // A null cell is accepted on purpose: the data base lookups pass on whatever getCell or
    // getSubCell found.
    if (!cell)
        return 0;
    const int32_t a = cell->getInt(0);
    if (cell->getCount() <= 1)
        return a;
    // Elements 0 and 1 are read separately, so if they are hook or random cells each bound is
    // itself drawn anew on this call.
    const int32_t b = cell->getInt(1);
    // Equal bounds must leave here, as a span of 0 would divide by zero below.
    if (b == a)
        return a;
    // The remainder takes the sign of the draw, so the result runs from a upward over |b - a| values.
    const int64_t span = static_cast<int64_t>(b) - a;
    // With a = 5 and b = 8 the span is 3, and a draw of 7 gives 7 % 3 = 1, so 6. With a = 10 and b
    // = 7 a draw of 5 gives 5 % -3 = 2, so 12. The 64-bit span and the unsigned addition keep
    // extreme bounds from overflowing a signed integer.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(ProjectRand() % span));
}

float CItemDbCell::getRandomFloat(const CItemDbCell* cell)
{
    if (!cell)
        return 0.0f;
    const float a = cell->getFloat(0);
    if (cell->getCount() <= 1)
        return a;
    const float b = cell->getFloat(1);
    if (b == a)
        return a;
    // The draw is cut to steps of 1/999, and a remainder of 999 reaches b. From 2 to 4 a remainder
    // of 333 gives 2 + 2 * 333 / 999, about 2.67.
    return a + (b - a) * static_cast<float>(ProjectRand() % 1000) / 999.0f;
}

int32_t CItemDbIntCell::getInt(int16_t index) const
{
    // A scalar acts as a list of one: index 0 is the value, and another index gives the neutral
    // value.
    return index == 0 ? value : 0;
}

float CItemDbIntCell::getFloat(int16_t index) const
{
    return index == 0 ? static_cast<float>(value) : 0.0f;
}

bool CItemDbIntCell::containsInt(int32_t v) const
{
    return value == v;
}

// The argument is truncated before the comparison, so a cell holding 3 contains 3.9.
bool CItemDbIntCell::containsFloat(float f) const
{
    return value == TruncToInt(f);
}

int32_t CItemDbFloatCell::getInt(int16_t index) const
{
    return index == 0 ? TruncToInt(value) : 0;
}

float CItemDbFloatCell::getFloat(int16_t index) const
{
    return index == 0 ? value : 0.0f;
}

// The stored value is truncated, so a cell holding 2.9 contains 2. The float hook cell compares
// differently.
bool CItemDbFloatCell::containsInt(int32_t v) const
{
    return TruncToInt(value) == v;
}

bool CItemDbFloatCell::containsFloat(float f) const
{
    return value == f;
}

// The pointer leads into the cell's own text, so it ends with the cell. Numeric reads of a string
// cell fall to the base class and give 0.
const char* CItemDbStringCell::getString(int16_t index) const
{
    return index == 0 ? text.c_str() : nullptr;
}

// Places start out null, and a negative count makes an empty list.
CItemDbListCell::CItemDbListCell(int16_t count) : elements(count > 0 ? count : 0, nullptr) {}

// Deleting a list deletes its elements, and through them any nested lists.
CItemDbListCell::~CItemDbListCell()
{
    for (CItemDbCell* cell : elements)
        delete cell;
}

CItemDbCell* CItemDbListCell::getElement(int16_t index) const
{
    // A negative index becomes at least 32768 as an unsigned value. The size comes from an int16_t
    // and cannot exceed 32767, so one comparison refuses both ends.
    return static_cast<uint16_t>(index) < elements.size() ? elements[static_cast<uint16_t>(index)] : nullptr;
}

// An element that is itself a list answers with its own first element: for [[5, 6], 9] index 0
// gives 5. An empty place gives 0.
int32_t CItemDbListCell::getInt(int16_t index) const
{
    const CItemDbCell* cell = getElement(index);
    return cell ? cell->getInt(0) : 0;
}

float CItemDbListCell::getFloat(int16_t index) const
{
    const CItemDbCell* cell = getElement(index);
    return cell ? cell->getFloat(0) : 0.0f;
}

const char* CItemDbListCell::getString(int16_t index) const
{
    const CItemDbCell* cell = getElement(index);
    return cell ? cell->getString(0) : nullptr;
}

// Nested lists are searched too, since the element's own containsInt is asked. Hook elements call
// their hook for this test, while random and string elements keep the base answer of false.
bool CItemDbListCell::containsInt(int32_t v) const
{
    for (const CItemDbCell* cell : elements)
        if (cell && cell->containsInt(v))
            return true;
    return false;
}

bool CItemDbListCell::containsFloat(float f) const
{
    for (const CItemDbCell* cell : elements)
        if (cell && cell->containsFloat(f))
            return true;
    return false;
}

void CItemDbListCell::deleteElement(int16_t index)
{
    if (static_cast<uint16_t>(index) >= elements.size())
        return;
    delete elements[static_cast<uint16_t>(index)];
    // The place stays as null and the list does not shrink, so the other elements keep their
    // indexes and strided records stay aligned.
    elements[static_cast<uint16_t>(index)] = nullptr;
    NoteItemDbEdit();
}

// An index out of range stores nothing, but the edit count moves all the same. setCell checks the
// index first, so that it can tell its caller who owns the cell.
void CItemDbListCell::setElement(int16_t index, CItemDbCell* cell)
{
    if (static_cast<uint16_t>(index) < elements.size())
        elements[static_cast<uint16_t>(index)] = cell;
    NoteItemDbEdit();
}

// The flag is worked out once. With both factors at 1 the hook's value is returned untouched: no
// random number is drawn, and an int does not pass through float, which would turn 16777217 into
// 16777216.
CItemDbHookCellBase::CItemDbHookCellBase(const CItemDb* owner, int16_t id, float firstFactor,
                                         float secondFactor)
    : owner(owner), id(id), firstFactor(firstFactor), secondFactor(secondFactor),
      scaled(!(firstFactor == 1.0f && secondFactor == 1.0f))
{
}

float CItemDbHookCellBase::drawFactor() const
{
    // Equal bounds give a fixed factor without using up a number of the project's random sequence.
    if (firstFactor == secondFactor)
        return firstFactor;
    const float r = static_cast<float>(ProjectRand() % 1000);
    // Remainders 0 to 999 over 999 reach both bounds: from 0.5 to 1.5, 0 gives 0.5 and 999 gives
    // 1.5.
    return firstFactor + (secondFactor - firstFactor) * (r / 999.0f);
}

int32_t CItemDbIntHookCell::compute() const
{
    // The hook is looked up at each read, so it may be set or changed after the file was loaded.
    // Without an owner or a hook the cell reads as 0.
    const CItemDb::IntValueHook hook = owner ? owner->getIntValueHook() : nullptr;
    if (!hook)
        return 0;
    const int32_t value = hook(id);
    if (!scaled)
        return value;
    // The product is truncated toward zero: a hook value of 5 with both factors 0.5 gives 2.5, so
    // 2.
    return TruncToInt(static_cast<float>(value) * drawFactor());
}

int32_t CItemDbIntHookCell::getInt(int16_t index) const
{
    return index == 0 ? compute() : 0;
}

float CItemDbIntHookCell::getFloat(int16_t index) const
{
    return index == 0 ? static_cast<float>(compute()) : 0.0f;
}

// Each test calls the hook and may draw a new factor, so it can disagree with a getInt just before
// it. A caller that needs one consistent value must read it once and keep it.
bool CItemDbIntHookCell::containsInt(int32_t v) const
{
    return compute() == v;
}

bool CItemDbIntHookCell::containsFloat(float f) const
{
    return compute() == TruncToInt(f);
}

float CItemDbFloatHookCell::compute() const
{
    const CItemDb::FloatValueHook hook = owner ? owner->getFloatValueHook() : nullptr;
    if (!hook)
        return 0.0f;
    const float value = hook(id);
    if (!scaled)
        return value;
    return value * drawFactor();
}

int32_t CItemDbFloatHookCell::getInt(int16_t index) const
{
    return index == 0 ? TruncToInt(compute()) : 0;
}

float CItemDbFloatHookCell::getFloat(int16_t index) const
{
    return index == 0 ? compute() : 0.0f;
}

// Here the integer is converted to float and nothing is truncated: a computed 2.9 does not contain
// 2, unlike in the plain float cell.
bool CItemDbFloatHookCell::containsInt(int32_t v) const
{
    return compute() == static_cast<float>(v);
}

bool CItemDbFloatHookCell::containsFloat(float f) const
{
    return compute() == f;
}

int32_t CItemDbRandomCell::pick() const
{
    // An empty value list is allowed by the file reader and must leave here, before the remainder
    // by its size.
    if (values.empty())
        return 0;
    uint32_t n;
    // A cell whose owner has no random hook set draws from ProjectRand like a cell without an
    // owner.
    const CItemDb::RandomHook hook = owner ? owner->getRandomHook() : nullptr;
    if (hook)
        n = hook();
    else
        n = static_cast<uint32_t>(ProjectRand());
    // The draw is unsigned, so the remainder is a valid index: with the values {4, 8, 15} a draw
    // of 7 gives index 1, so 8.
    return values[n % values.size()];
}

// The index is ignored, so any index picks a value, whereas getFloat answers 0 for an index other
// than 0.
int32_t CItemDbRandomCell::getInt(int16_t) const
{
    return pick();
}

float CItemDbRandomCell::getFloat(int16_t index) const
{
    return index == 0 ? static_cast<float>(pick()) : 0.0f;
}

// ---- the data base

void CItemDb::RowDeleter::operator()(Row* row) const
{
    // The cells go first, because their count and their pointers lie in the block that is freed
    // below. The block was allocated with an explicit alignment, so it must be freed with the same
    // one.
    CItemDbCell** cells = row->cells();
    for (int i = 0; i < row->cellCount; ++i)
        delete cells[i];
    row->~Row();
    ::operator delete(row, std::align_val_t(alignof(Row)));
}

// The header and its pointers share one allocation: with 8-byte pointers a row of 3 cells takes 8
// + 24 = 32 bytes. The alignment of Row makes the pointer array start right behind the header.
CItemDb::RowPtr CItemDb::makeRow(int16_t classIndex, int16_t cellCount)
{
    const int count = cellCount > 0 ? cellCount : 0;
    void* block = ::operator new(sizeof(Row) + count * sizeof(CItemDbCell*), std::align_val_t(alignof(Row)));
    Row* row = new (block) Row{classIndex, static_cast<int16_t>(count)};
    // The places must be null from the start, as RowDeleter deletes each of them even when a load
    // stops halfway through the row.
    std::uninitialized_value_construct_n(row->cells(), count);
    return RowPtr(row);
}

CItemDb::CItemDb() = default;

CItemDb::~CItemDb()
{
    // This runs before the tables are destroyed, so readers that keep cell addresses see the count
    // move.
    NoteItemDbEdit();
}

// Assigning empty tables deletes the rows and their cells, so pointers obtained earlier become
// invalid. The file name, the hooks and the error text stay.
void CItemDb::clear()
{
    tables = Tables{};
    NoteItemDbEdit();
}

float CItemDb::getFloat(int16_t row, int16_t column, int16_t index) const
{
    const CItemDbCell* cell = getCell(row, column);
    return cell ? cell->getFloat(index) : 0.0f;
}

const char* CItemDb::getStringOrNull(int16_t row, int16_t column, int16_t index) const
{
    const CItemDbCell* cell = getCell(row, column);
    return cell ? cell->getString(index) : nullptr;
}

// Covers a missing cell as well as a cell that holds no text, such as an int cell.
const char* CItemDb::getString(int16_t row, int16_t column, int16_t index) const
{
    const char* text = getStringOrNull(row, column, index);
    return text ? text : "";
}

// A present scalar counts 1, whatever its kind. An empty place and an absent column both count 0.
int CItemDb::getCount(int16_t row, int16_t column) const
{
    const CItemDbCell* cell = getCell(row, column);
    return cell ? cell->getCount() : 0;
}

// The cell stays owned by the data base. A scalar has no elements and answers null, so the deeper
// overloads, which build on this one, end with null when the nesting is shallower than asked.
CItemDbCell* CItemDb::getSubCell(int16_t row, int16_t column, int16_t i) const
{
    const CItemDbCell* cell = getCell(row, column);
    return cell ? cell->getElement(i) : nullptr;
}

CItemDbCell* CItemDb::getSubCell(int16_t row, int16_t column, int16_t i, int16_t j) const
{
    const CItemDbCell* cell = getSubCell(row, column, i);
    return cell ? cell->getElement(j) : nullptr;
}

CItemDbCell* CItemDb::getSubCell(int16_t row, int16_t column, int16_t i, int16_t j, int16_t k) const
{
    const CItemDbCell* cell = getSubCell(row, column, i, j);
    return cell ? cell->getElement(k) : nullptr;
}

// Index i selects an element of the cell and j a value inside that element: for [[1, 4], [10,
// 20]], i = 1 and j = 0 give 10.
int32_t CItemDb::getInt(int16_t row, int16_t column, int16_t i, int16_t j) const
{
    const CItemDbCell* cell = getSubCell(row, column, i);
    return cell ? cell->getInt(j) : 0;
}

int32_t CItemDb::getInt(int16_t row, int16_t column, int16_t i, int16_t j, int16_t k) const
{
    const CItemDbCell* cell = getSubCell(row, column, i, j);
    return cell ? cell->getInt(k) : 0;
}

float CItemDb::getFloat(int16_t row, int16_t column, int16_t i, int16_t j) const
{
    const CItemDbCell* cell = getSubCell(row, column, i);
    return cell ? cell->getFloat(j) : 0.0f;
}

float CItemDb::getFloat(int16_t row, int16_t column, int16_t i, int16_t j, int16_t k) const
{
    const CItemDbCell* cell = getSubCell(row, column, i, j);
    return cell ? cell->getFloat(k) : 0.0f;
}

namespace {

int16_t stridedIndex(int16_t record, int16_t stride, int16_t offset)
{
    // Record 2 with stride 4 and offset 1 is element 9. The sum is formed as int and then
    // narrowed, so it has to stay within 32767 to name the intended element.
    return static_cast<int16_t>(record * stride + offset);
}

} // namespace

int32_t CItemDb::getIntStrided(int16_t row, int16_t column, int16_t record, int16_t stride,
                               int16_t offset) const
{
    return getInt(row, column, stridedIndex(record, stride, offset));
}

float CItemDb::getFloatStrided(int16_t row, int16_t column, int16_t record, int16_t stride,
                               int16_t offset) const
{
    return getFloat(row, column, stridedIndex(record, stride, offset));
}

const char* CItemDb::getStringStrided(int16_t row, int16_t column, int16_t record, int16_t stride,
                                      int16_t offset) const
{
    return getString(row, column, stridedIndex(record, stride, offset));
}

const char* CItemDb::getStringOrNullStrided(int16_t row, int16_t column, int16_t record, int16_t stride,
                                            int16_t offset) const
{
    return getStringOrNull(row, column, stridedIndex(record, stride, offset));
}

int32_t CItemDb::getRandomInt(int16_t row, int16_t column) const
{
    return CItemDbCell::getRandomInt(getCell(row, column));
}

float CItemDb::getRandomFloat(int16_t row, int16_t column) const
{
    return CItemDbCell::getRandomFloat(getCell(row, column));
}

// The two bounds are taken from element i instead of from the cell itself: for [[1, 4], [10, 20]]
// and i = 1 the result lies in 10 to 19 for a draw that is not negative. The overloads with j and
// k look one and two levels deeper.
int32_t CItemDb::getRandomInt(int16_t row, int16_t column, int16_t i) const
{
    return CItemDbCell::getRandomInt(getSubCell(row, column, i));
}

int32_t CItemDb::getRandomInt(int16_t row, int16_t column, int16_t i, int16_t j) const
{
    return CItemDbCell::getRandomInt(getSubCell(row, column, i, j));
}

int32_t CItemDb::getRandomInt(int16_t row, int16_t column, int16_t i, int16_t j, int16_t k) const
{
    return CItemDbCell::getRandomInt(getSubCell(row, column, i, j, k));
}

float CItemDb::getRandomFloat(int16_t row, int16_t column, int16_t i) const
{
    return CItemDbCell::getRandomFloat(getSubCell(row, column, i));
}

float CItemDb::getRandomFloat(int16_t row, int16_t column, int16_t i, int16_t j) const
{
    return CItemDbCell::getRandomFloat(getSubCell(row, column, i, j));
}

float CItemDb::getRandomFloat(int16_t row, int16_t column, int16_t i, int16_t j, int16_t k) const
{
    return CItemDbCell::getRandomFloat(getSubCell(row, column, i, j, k));
}

// Returns the first match. An empty place reads as 0, so a search for 0 also finds emptied places.
// The loop bound keeps the index within int16_t.
int16_t CItemDb::findInList(int16_t row, int16_t column, int32_t value) const
{
    // The count is read again on every step, as a hook may change what the cell holds.
    for (int i = 0; i < 32768; ++i) {
        if (i >= getCount(row, column))
            return -1;
        if (getInt(row, column, static_cast<int16_t>(i)) == value)
            return static_cast<int16_t>(i);
    }
    return -1;
}

// The offset comes before the stride here, the reverse of the strided getters. Both have the same
// type, so the compiler does not notice a swap.
int16_t CItemDb::findInListStrided(int16_t row, int16_t column, int16_t offset, int16_t stride,
                                   int32_t value) const
{
    if (stride <= 0)
        return -1;
    // Incomplete records at the end are not searched: 10 elements with stride 4 make 2 records.
    const int records = getCount(row, column) / stride;
    for (int r = 0; r < records; ++r)
        if (getInt(row, column, static_cast<int16_t>(offset + r * stride)) == value)
            return static_cast<int16_t>(r);
    // A match above returns the record number, not the element index, ready to be passed to the
    // strided getters.
    return -1;
}

void CItemDb::releaseCell(int16_t row, int16_t column, int16_t index)
{
    CItemDbCell** slot = getCellSlot(row, column);
    if (!slot || !*slot)
        return;
    NoteItemDbEdit();
    // For a list the index picks the element and the list itself stays. For other cells the index
    // plays no part.
    if ((*slot)->isList()) {
        (*slot)->deleteElement(index);
        return;
    }
    delete *slot;
    *slot = nullptr;
}

bool CItemDb::setCell(int16_t row, int16_t column, int16_t index, CItemDbCell* cell)
{
    CItemDbCell** slot = getCellSlot(row, column);
    if (!slot)
        return false;
    NoteItemDbEdit();
    if (*slot && (*slot)->isList()) {
        // The range is checked here because setElement reports nothing. After false the caller
        // still owns the cell; after true the data base does.
        if (index < 0 || index >= (*slot)->getCount())
            return false;
        (*slot)->setElement(index, cell);
        return true;
    }
    *slot = cell;
    // A plain place takes the cell whatever the index. To replace a cell without losing the old
    // one, call releaseCell first.
    return true;
}

// True means the row has places for cells, even if they have been emptied. A null row and a row
// read with 0 cells both answer false.
bool CItemDb::hasRow(int16_t row) const
{
    if (static_cast<uint16_t>(row) >= tables.rows.size())
        return false;
    const Row* record = tables.rows[static_cast<uint16_t>(row)].get();
    return record && record->cellCount > 0;
}

const char* CItemDb::getRowName(int16_t row) const
{
    if (static_cast<uint16_t>(row) >= tables.rowNames.size())
        return nullptr;
    return tables.rowNames[static_cast<uint16_t>(row)].c_str();
}

const char* CItemDb::getColumnName(int16_t column) const
{
    if (static_cast<uint16_t>(column) >= tables.columnNames.size())
        return nullptr;
    return tables.columnNames[static_cast<uint16_t>(column)].c_str();
}

// ---- reading "tkdb.idb"

namespace {

// Reads over the file image. Each read first checks that its bytes are there, so a damaged file
// ends the load with a reason instead of raising from inside the buffer.
class ImageReader
{
public:
    // The buffer counts in 32 bits, which is why readWholeFile refuses larger images.
    ImageReader(const uint8_t* data, size_t size) : in(data, static_cast<int32_t>(size)) {}

    size_t offset() const { return static_cast<size_t>(in.getPos()); }
    size_t remaining() const { return static_cast<size_t>(in.getCapacity() - in.getPos()); }

    bool readInt8(int8_t& value) { return in.fits(1) && in.readChar(value); }
    bool readInt16(int16_t& value) { return in.fits(2) && in.readShort(value); }
    bool readInt32(int32_t& value) { return in.fits(4) && in.readLong(value); }
    bool readFloat(float& value) { return in.fits(4) && in.readFloat(value); }
    // Returns a pointer into the image without copying, so the bytes must be used while the image
    // lives. On a shortage nothing is consumed.
    const uint8_t* take(size_t n)
    {
        if (remaining() < n)
            return nullptr;
        const uint8_t* at = in.getCursor();
        in.skip(static_cast<int32_t>(n));
        return at;
    }

private:
    csb in;
};

// The smallest cell in the file: a type byte and an empty count or length.
constexpr size_t kMinCellBytes = 3;

// Turns the image into cells with one forward-moving reader, so calls must follow the order of the
// file. A failing read stores its reason and returns false or null, which callers pass straight
// up. The reader is public because CItemDb::parse reads the row headers itself.
class IdbParser
{
public:
    IdbParser(const CItemDb* owner, const uint8_t* data, size_t size) : owner(owner), in(data, size) {}

    const std::string& reason() const { return why; }

    bool count(int16_t& n, const char* what)
    {
        if (!in.readInt16(n))
            return fail("%s missing", what);
        // Later size checks cast the count to size_t, where a negative number would become huge.
        if (n < 0)
            n = 0; // a count of 0 or less means no entries
        return true;
    }

    // A length-prefixed text whose length counts its terminating zero byte.
    bool text(std::string& out, int maxBytes, const char* what)
    {
        int16_t n;
        if (!in.readInt16(n))
            return fail("%s: length missing", what);
        if (n <= 0) {
            out.clear();
            return true;
        }
        if (n > maxBytes)
            return fail("%s: length %d above %d", what, n, maxBytes);
        const uint8_t* bytes = in.take(static_cast<size_t>(n));
        if (!bytes)
            return fail("%s: %d bytes of text, %zu left", what, n, in.remaining());
        // The text ends at the first zero byte, but the full length has been consumed. "abc" is
        // stored with length 4, and bytes after an earlier zero are skipped.
        const void* end = std::memchr(bytes, 0, static_cast<size_t>(n));
        if (!end)
            return fail("%s: text without its terminating zero", what);
        out.assign(reinterpret_cast<const char*>(bytes), static_cast<const uint8_t*>(end) - bytes);
        return true;
    }

    bool names(std::vector<_string>& out, int16_t n, const char* what)
    {
        // Each name takes at least its unused byte and its length.
        if (static_cast<size_t>(n) * 3 > in.remaining())
            return fail("%d %s do not fit in %zu bytes", n, what, in.remaining());
        // Resized only after the check above, so a damaged count cannot cause a large allocation.
        out.resize(n);
        std::string name;
        for (_string& slot : out) {
            int8_t unused;
            // The byte's value is dropped, but it has to be read to reach the length behind it.
            if (!in.readInt8(unused))
                return fail("%s truncated", what);
            if (!text(name, idb::kMaxNameBytes, what))
                return false;
            slot.assign(name.c_str());
        }
        return true;
    }

    bool classMap(std::unique_ptr<int16_t[]>& out, int16_t columns)
    {
        // One check covers the whole map, which is why the reads in the loop below are not tested.
        if (static_cast<size_t>(columns) * 2 > in.remaining())
            return fail("class map of %d columns truncated", columns);
        out = std::make_unique<int16_t[]>(columns > 0 ? columns : 1);
        for (int c = 0; c < columns; ++c) {
            in.readInt16(out[c]);
            // -1 marks an absent column. The upper limit depends on the cell count of each row
            // using the class, so parse checks it there.
            if (out[c] < -1)
                return fail("class map entry %d for column %d", out[c], c);
        }
        return true;
    }

    // Reads the type byte and then the payload of that kind. Lists come back here through list()
    // for each element, with a depth one higher. Null means failure, with the reason already
    // stored.
    std::unique_ptr<CItemDbCell> cell(int depth)
    {
        // Taken before the type byte is read, so the message for an unknown type gives the start
        // of the cell.
        const size_t at = in.offset();
        int8_t type;
        if (!in.readInt8(type))
            return failCell("cell truncated");
        switch (type) {
        case idb::kInt: {
            int32_t value;
            return in.readInt32(value) ? std::make_unique<CItemDbIntCell>(value)
                                       : failCell("int cell truncated");
        }
        case idb::kFloat: {
            float value;
            return in.readFloat(value) ? std::make_unique<CItemDbFloatCell>(value)
                                       : failCell("float cell truncated");
        }
        case idb::kString: {
            std::string value;
            if (!text(value, idb::kMaxStringBytes, "string cell"))
                return nullptr;
            return std::make_unique<CItemDbStringCell>(std::move(value));
        }
        case idb::kList:
            return list(depth);
        case idb::kIntHook:
        // Both hook kinds share one layout: a 2-byte id and two 4-byte factors.
        case idb::kFloatHook: {
            int16_t id;
            float first, second;
            if (!in.readInt16(id) || !in.readFloat(first) || !in.readFloat(second))
                return failCell("hook cell truncated");
            if (type == idb::kIntHook)
                return std::make_unique<CItemDbIntHookCell>(owner, id, first, second);
            return std::make_unique<CItemDbFloatHookCell>(owner, id, first, second);
        }
        case idb::kRandom:
        case idb::kOwnerRandom: {
            int16_t m;
            if (!count(m, "random cell count"))
                return nullptr;
            // Each value takes 4 bytes. Checking before the vector is made bounds its size and
            // lets the reads below go untested.
            if (static_cast<size_t>(m) * 4 > in.remaining())
                return failCell("random cell of %d values truncated", m);
            std::vector<int32_t> values(m);
            for (int32_t& v : values)
                in.readInt32(v);
            // Passing the owner is what separates the two kinds: without it the cell draws from
            // ProjectRand.
            return std::make_unique<CItemDbRandomCell>(std::move(values),
                                                       type == idb::kOwnerRandom ? owner : nullptr);
        }
        default:
            // The length of an unknown kind cannot be told, so there is no way to skip it and the
            // load ends.
            return failCell("unknown cell type %d at offset %zu", type, at);
        }
    }

    // Returns false so that a caller can fail and return in one statement. A later call replaces
    // the earlier reason, and text beyond 255 characters is cut.
    template <class... A> bool fail(const char* format, A... args)
    {
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, format, args...);
        why = buffer;
        return false;
    }

private:
    std::unique_ptr<CItemDbCell> list(int depth)
    {
        // Bounds the recursion between cell() and list(). Depth starts at 0, so a limit of 2 would
        // allow a list inside a list and refuse a third level.
        if (depth >= idb::kMaxListDepth)
            return failCell("lists nested deeper than %d", idb::kMaxListDepth);
        int16_t m;
        if (!count(m, "list count"))
            return nullptr;
        // A list of 100 cells needs at least 300 more bytes, so an impossible count is refused
        // before its places are allocated.
        if (static_cast<size_t>(m) * kMinCellBytes > in.remaining())
            return failCell("list of %d cells truncated", m);
        auto cells = std::make_unique<CItemDbListCell>(m);
        for (int16_t i = 0; i < m; ++i) {
            std::unique_ptr<CItemDbCell> element = cell(depth + 1);
            // Leaving here destroys the list, and with it the elements read so far.
            if (!element)
                return nullptr;
            cells->setElement(i, element.release());
        }
        return cells;
    }

    template <class... A> std::unique_ptr<CItemDbCell> failCell(const char* format, A... args)
    {
        fail(format, args...);
        return nullptr;
    }

    const CItemDb* owner;
    std::string why;

public:
    ImageReader in;
};

} // namespace

namespace {

// The whole file; images beyond what a 32-bit serial buffer addresses are refused.
bool readWholeFile(const char* name, std::string& out)
{
    return platform::ReadWholeFile(platform::NativePath(name), out) && out.size() < INT32_MAX;
}

} // namespace

bool CItemDb::load(const char* name)
{
    // The name is stored before the file is opened, so a later load with null retries this name
    // even if the present load fails.
    if (name)
        fileName.assign(name);
    std::string image;
    if (!readWholeFile(fileName.c_str(), image)) {
        errorText.set("CItemDb::load; can't open '%s'...", fileName.c_str());
        return false;
    }
    // Parsed into new tables and swapped in only when the whole file is consistent, so a damaged
    // file leaves the previous contents readable.
    Tables fresh;
    if (!parse(reinterpret_cast<const uint8_t*>(image.data()), image.size(), fresh))
        return false;
    // The old tables are now in fresh and are deleted on return, after the edit count has moved.
    // Cell pointers from before the load are then invalid.
    std::swap(tables, fresh);
    NoteItemDbEdit();
    errorText.clear();
    return true;
}

bool CItemDb::parse(const uint8_t* data, size_t size, Tables& out)
{
    // Hook cells keep this data base as their owner rather than the tables, so the swap in load
    // does not disturb them.
    IdbParser p(this, data, size);
    auto failed = [&] {
        errorText.set("CItemDb::load; '%s': %s...", fileName.c_str(), p.reason().c_str());
        return false;
    };
    int16_t columns, rowTotal, classTotal;
    if (!p.count(columns, "column count") || !p.count(rowTotal, "row count"))
        return failed();
    out.columnCount = columns;
    out.rowCount = rowTotal;
    if (!p.names(out.rowNames, rowTotal, "row names") || !p.names(out.columnNames, columns, "column names"))
        return failed();
    if (!p.count(classTotal, "class count"))
        return failed();
    out.classMaps.resize(classTotal);
    for (ClassMap& map : out.classMaps)
        if (!p.classMap(map, columns))
            return failed();
    // A row takes at least 4 bytes, its class index and its cell count, so 10 rows need 40.
    if (static_cast<size_t>(rowTotal) * 4 > p.in.remaining()) {
        p.fail("%d rows do not fit in %zu bytes", rowTotal, p.in.remaining());
        return failed();
    }
    out.rows.resize(rowTotal);
    for (int r = 0; r < rowTotal; ++r) {
        int16_t classIndex, cellCount;
        if (!p.in.readInt16(classIndex) || !p.count(cellCount, "cell count")) {
            // Replaces the reason count() may have stored, so that the message names the row.
            p.fail("row %d truncated", r);
            return failed();
        }
        // getCellSlot indexes the class maps with this number without checking it again, so it
        // must be valid here.
        if (classIndex < 0 || classIndex >= classTotal) {
            p.fail("row %d: class %d, the file has %d", r, classIndex, classTotal);
            return failed();
        }
        const int16_t* map = out.classMaps[classIndex].get();
        // Rows of one class share a map but have their own cell counts, so the map is checked for
        // each row. The map {0, -1, 2} fits a row of 3 cells but fails at column 2 for a row of 2;
        // -1 passes.
        for (int c = 0; c < columns; ++c)
            if (map[c] >= cellCount) {
                p.fail("row %d: column %d maps to cell %d of %d", r, c, map[c], cellCount);
                return failed();
            }
        if (static_cast<size_t>(cellCount) * kMinCellBytes > p.in.remaining()) {
            p.fail("row %d: %d cells truncated", r, cellCount);
            return failed();
        }
        out.rows[r] = makeRow(classIndex, cellCount);
        for (int i = 0; i < cellCount; ++i) {
            std::unique_ptr<CItemDbCell> cell = p.cell(0);
            if (!cell)
                return failed();
            // Each cell is handed to the row as soon as it is read, so if a later one fails,
            // deleting the tables also frees it.
            out.rows[r]->cells()[i] = cell.release();
        }
    }
    return true;
}

} // namespace km
