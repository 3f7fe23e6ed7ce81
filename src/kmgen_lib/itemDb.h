// The item data base: rows by numbered columns of typed cells, read from "tkdb.idb".
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_string.h"

namespace km {

class CItemDb;

// Counts the changes of what any data base holds (loads, clears, cells set or released, list
// elements replaced). A reader that keeps cell addresses or cell kinds between calls keeps the count
// it saw and looks again once the count moved.
inline std::atomic<uint64_t> g_itemDbEdits{0};
inline uint64_t ItemDbEditCount()
{
    return g_itemDbEdits.load(std::memory_order_relaxed);
}
inline void NoteItemDbEdit()
{
    g_itemDbEdits.fetch_add(1, std::memory_order_relaxed);
}

// A value of the data base. Every getter answers the neutral value (0, 0.0, null, false) where a
// kind holds nothing, so lookups never fail loudly.
class CItemDbCell
{
public:
    virtual ~CItemDbCell() = default;
    virtual int32_t getInt(int16_t /*index*/) const { return 0; }
    virtual float getFloat(int16_t /*index*/) const { return 0.0f; }
    virtual const char* getString(int16_t /*index*/) const { return nullptr; }
    virtual int getCount() const { return 0; }
    virtual bool containsInt(int32_t /*value*/) const { return false; }
    virtual bool containsFloat(float /*value*/) const { return false; }
    virtual bool isList() const { return false; }
    virtual void deleteElement(int16_t /*index*/) {}
    virtual CItemDbCell* getElement(int16_t /*index*/) const { return nullptr; }
    virtual void setElement(int16_t /*index*/, CItemDbCell* /*cell*/) {}

    // A value from the range [element 0, element 1) of a two-value cell; element 0 otherwise.
    static int32_t getRandomInt(const CItemDbCell* cell);
    static float getRandomFloat(const CItemDbCell* cell);
};

// Kind 0.
class CItemDbIntCell : public CItemDbCell
{
public:
    explicit CItemDbIntCell(int32_t value) : value(value) {}
    // The value without a virtual call; it never changes while the cell lives.
    int32_t constant() const { return value; }
    int32_t getInt(int16_t index) const override;
    float getFloat(int16_t index) const override;
    int getCount() const override { return 1; }
    bool containsInt(int32_t v) const override;
    bool containsFloat(float f) const override;

private:
    int32_t value;
};

// Kind 1.
class CItemDbFloatCell : public CItemDbCell
{
public:
    explicit CItemDbFloatCell(float value) : value(value) {}
    // The value without a virtual call; it never changes while the cell lives.
    float constant() const { return value; }
    int32_t getInt(int16_t index) const override;
    float getFloat(int16_t index) const override;
    int getCount() const override { return 1; }
    bool containsInt(int32_t v) const override;
    bool containsFloat(float f) const override;

private:
    float value;
};

// Kind 2.
class CItemDbStringCell : public CItemDbCell
{
public:
    explicit CItemDbStringCell(std::string text) : text(std::move(text)) {}
    const char* getString(int16_t index) const override;
    int getCount() const override { return 1; }

private:
    std::string text;
};

// Kind 3: owns its elements; a place may be empty.
class CItemDbListCell : public CItemDbCell
{
public:
    explicit CItemDbListCell(int16_t count);
    ~CItemDbListCell() override;
    CItemDbListCell(const CItemDbListCell&) = delete;
    CItemDbListCell& operator=(const CItemDbListCell&) = delete;

    int32_t getInt(int16_t index) const override;
    float getFloat(int16_t index) const override;
    const char* getString(int16_t index) const override;
    int getCount() const override { return static_cast<int>(elements.size()); }
    bool containsInt(int32_t v) const override;
    bool containsFloat(float f) const override;
    bool isList() const override { return true; }
    void deleteElement(int16_t index) override;
    CItemDbCell* getElement(int16_t index) const override;
    // Does not release a cell already in the place: callers release it first.
    void setElement(int16_t index, CItemDbCell* cell) override;
    // The places themselves (empty ones null); their number never changes.
    const std::vector<CItemDbCell*>& places() const { return elements; }

private:
    std::vector<CItemDbCell*> elements;
};

// Kinds 4 and 5: a value asked of the owner's hook for an id, optionally scaled by a factor drawn
// between two bounds on every read.
class CItemDbHookCellBase : public CItemDbCell
{
public:
    CItemDbHookCellBase(const CItemDb* owner, int16_t id, float firstFactor, float secondFactor);
    int getCount() const override { return 1; }
    int16_t getId() const { return id; }

protected:
    float drawFactor() const;

    const CItemDb* owner;
    int16_t id;
    float firstFactor;
    float secondFactor;
    bool scaled;
};

// Kind 4.
class CItemDbIntHookCell : public CItemDbHookCellBase
{
public:
    using CItemDbHookCellBase::CItemDbHookCellBase;
    int32_t getInt(int16_t index) const override;
    float getFloat(int16_t index) const override;
    bool containsInt(int32_t v) const override;
    bool containsFloat(float f) const override;

private:
    int32_t compute() const;
};

// Kind 5.
class CItemDbFloatHookCell : public CItemDbHookCellBase
{
public:
    using CItemDbHookCellBase::CItemDbHookCellBase;
    int32_t getInt(int16_t index) const override;
    float getFloat(int16_t index) const override;
    bool containsInt(int32_t v) const override;
    bool containsFloat(float f) const override;

private:
    float compute() const;
};

// Kinds 6 and 7: every read picks one of the values. With an owner (kind 7) the pick follows the
// owner's random hook, so that all machines of a network game pick the same value.
class CItemDbRandomCell : public CItemDbCell
{
public:
    explicit CItemDbRandomCell(std::vector<int32_t> values, const CItemDb* owner = nullptr)
        : values(std::move(values)), owner(owner)
    {
    }
    int32_t getInt(int16_t index) const override;
    float getFloat(int16_t index) const override;
    int getCount() const override { return 1; }
    const std::vector<int32_t>& getValues() const { return values; }
    bool hasOwner() const { return owner != nullptr; }

private:
    int32_t pick() const;

    std::vector<int32_t> values;
    const CItemDb* owner;
};

// Converts toward zero; values a 32-bit integer cannot hold give 0x80000000, as the x86 conversion
// the data was made for does.
int32_t TruncToInt(float value);

class CItemDb
{
public:
    using IntValueHook = int32_t (*)(int16_t id);
    using FloatValueHook = float (*)(int16_t id);
    using RandomHook = uint32_t (*)();

    CItemDb();
    virtual ~CItemDb();
    CItemDb(const CItemDb&) = delete;
    CItemDb& operator=(const CItemDb&) = delete;

    // Reads the file (null: the file loaded last) into a new set of tables and takes it only when
    // the whole file is consistent; otherwise the previous contents stay and the reason is kept.
    bool load(const char* fileName);
    const char* getErrorText() const { return errorText.get(); }
    const char* getFileName() const { return fileName.c_str(); }
    void clear();

    void setIntValueHook(IntValueHook hook) { intValueHook = hook; }
    void setFloatValueHook(FloatValueHook hook) { floatValueHook = hook; }
    void setRandomHook(RandomHook hook) { randomHook = hook; }
    IntValueHook getIntValueHook() const { return intValueHook; }
    FloatValueHook getFloatValueHook() const { return floatValueHook; }
    RandomHook getRandomHook() const { return randomHook; }

    // The place of the cell pointer of (row, column) in the row record; null when the row or the
    // column is absent. A few loads and no search: this is on every per-object path of the game.
    // A text data base appended onto tables read from a file replaces the class maps of its items,
    // which other rows may share: a map entry is therefore checked against the row's own cells.
    CItemDbCell** getCellSlot(int16_t row, int16_t column) const
    {
        if (static_cast<uint16_t>(row) >= tables.rows.size())
            return nullptr;
        Row* record = tables.rows[static_cast<uint16_t>(row)].get();
        if (!record || static_cast<uint16_t>(column) >= static_cast<uint16_t>(tables.columnCount))
            return nullptr;
        const int16_t* map = tables.classMaps[record->classIndex].get();
        const int16_t index = map ? map[static_cast<uint16_t>(column)] : -1;
        return index < 0 || index >= record->cellCount ? nullptr : &record->cells()[index];
    }
    CItemDbCell* getCell(int16_t row, int16_t column) const
    {
        CItemDbCell** slot = getCellSlot(row, column);
        return slot ? *slot : nullptr;
    }

    int32_t getInt(int16_t row, int16_t column, int16_t index = 0) const
    {
        const CItemDbCell* cell = getCell(row, column);
        return cell ? cell->getInt(index) : 0;
    }
    float getFloat(int16_t row, int16_t column, int16_t index = 0) const;
    // "" when missing; getStringOrNull answers null instead.
    const char* getString(int16_t row, int16_t column, int16_t index = 0) const;
    const char* getStringOrNull(int16_t row, int16_t column, int16_t index = 0) const;
    int getCount(int16_t row, int16_t column) const;

    // Elements of nested lists: the last index is the element index of the innermost list.
    CItemDbCell* getSubCell(int16_t row, int16_t column, int16_t i) const;
    CItemDbCell* getSubCell(int16_t row, int16_t column, int16_t i, int16_t j) const;
    CItemDbCell* getSubCell(int16_t row, int16_t column, int16_t i, int16_t j, int16_t k) const;
    int32_t getInt(int16_t row, int16_t column, int16_t i, int16_t j) const;
    int32_t getInt(int16_t row, int16_t column, int16_t i, int16_t j, int16_t k) const;
    float getFloat(int16_t row, int16_t column, int16_t i, int16_t j) const;
    float getFloat(int16_t row, int16_t column, int16_t i, int16_t j, int16_t k) const;

    // One list cell read as records of `stride` fields: element record * stride + offset.
    int32_t getIntStrided(int16_t row, int16_t column, int16_t record, int16_t stride, int16_t offset) const;
    float getFloatStrided(int16_t row, int16_t column, int16_t record, int16_t stride, int16_t offset) const;
    const char* getStringStrided(int16_t row, int16_t column, int16_t record, int16_t stride,
                                 int16_t offset) const;
    const char* getStringOrNullStrided(int16_t row, int16_t column, int16_t record, int16_t stride,
                                       int16_t offset) const;

    int32_t getRandomInt(int16_t row, int16_t column) const;
    float getRandomFloat(int16_t row, int16_t column) const;
    int32_t getRandomInt(int16_t row, int16_t column, int16_t i) const;
    int32_t getRandomInt(int16_t row, int16_t column, int16_t i, int16_t j) const;
    int32_t getRandomInt(int16_t row, int16_t column, int16_t i, int16_t j, int16_t k) const;
    float getRandomFloat(int16_t row, int16_t column, int16_t i) const;
    float getRandomFloat(int16_t row, int16_t column, int16_t i, int16_t j) const;
    float getRandomFloat(int16_t row, int16_t column, int16_t i, int16_t j, int16_t k) const;

    // -1 when absent.
    int16_t findInList(int16_t row, int16_t column, int32_t value) const;
    int16_t findInListStrided(int16_t row, int16_t column, int16_t offset, int16_t stride,
                              int32_t value) const;

    // A list loses element `index`; any other cell is deleted and its place emptied.
    void releaseCell(int16_t row, int16_t column, int16_t index);
    // Stores the cell (into the list when the present cell is one). A cell already in a place is
    // not released. False when there is no place: the cell then stays the caller's.
    bool setCell(int16_t row, int16_t column, int16_t index, CItemDbCell* cell);
    bool hasRow(int16_t row) const;

    int16_t getRowCount() const { return tables.rowCount; }
    int16_t getColumnCount() const { return tables.columnCount; }
    // Null for a row or column without a name.
    const char* getRowName(int16_t row) const;
    const char* getColumnName(int16_t column) const;

protected:
    // A row record: class, cell count and the cell pointers in one heap block.
    struct alignas(alignof(CItemDbCell*)) Row
    {
        int16_t classIndex;
        int16_t cellCount;
        CItemDbCell** cells() { return reinterpret_cast<CItemDbCell**>(this + 1); }
        const CItemDbCell* const* cells() const
        {
            return reinterpret_cast<const CItemDbCell* const*>(this + 1);
        }
    };
    struct RowDeleter
    {
        void operator()(Row* row) const;
    };
    using RowPtr = std::unique_ptr<Row, RowDeleter>;
    using ClassMap = std::unique_ptr<int16_t[]>;
    // A record with empty places; deleting it deletes the cells in them.
    static RowPtr makeRow(int16_t classIndex, int16_t cellCount);

    struct Tables
    {
        int16_t rowCount = 0;
        int16_t columnCount = 0;
        std::vector<_string> rowNames;
        std::vector<_string> columnNames;
        std::vector<ClassMap> classMaps; // columnCount entries each, -1 where a column is absent
        std::vector<RowPtr> rows;        // indexed by row; null: a row without cells
    };

    Tables tables;
    _string fileName{_string::kDefaultGrowStep};
    _errorText errorText;
    IntValueHook intValueHook = nullptr;
    FloatValueHook floatValueHook = nullptr;
    RandomHook randomHook = nullptr;

private:
    bool parse(const uint8_t* data, size_t size, Tables& out);
};

} // namespace km
