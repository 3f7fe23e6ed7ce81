// The text data bases: the item data base filled from ';'-separated text files.
#pragma once
#include "kmgen_lib/itemDb.h"

#include <cstdint>

namespace km {

// A list element that stands for an element of another property of the same item. The target is
// looked up on every read, so it sees texts that a later overwrite put there.
class CItemDbRefCell : public CItemDbCell
{
public:
    CItemDbRefCell(const CItemDb* db, int16_t row, int16_t column, uint16_t element)
        : db(db), row(row), column(column), element(element)
    {
    }
    int32_t getInt(int16_t index) const override;
    float getFloat(int16_t index) const override;
    const char* getString(int16_t index) const override;
    int getCount() const override;
    bool containsInt(int32_t value) const override;
    bool containsFloat(float value) const override;
    bool isList() const override;
    void deleteElement(int16_t index) override;
    CItemDbCell* getElement(int16_t index) const override;
    void setElement(int16_t index, CItemDbCell* cell) override;

private:
    class Follow;

    const CItemDb* db;
    int16_t row;
    int16_t column;
    uint16_t element;
};

class CTextItemDb : public CItemDb
{
public:
    CTextItemDb() = default;
    ~CTextItemDb() override = default;

    // Reads a base file ("cols" line, then items). Unless in append mode the data base is emptied
    // first. True at the end of the file; false when it cannot be opened or an error stopped it.
    // convertNewlines turns every two-character sequence "\n" into a line feed.
    bool parseTextFile(const char* fileName, bool convertNewlines);
    // Replaces texts that the data base already holds; never adds an item or a property.
    bool parseTextFile_overwriteExisting(const char* fileName, bool convertNewlines);
    // Adds the items of a file to the present ones, keeping the present column count.
    bool parseTextFile_append(const char* fileName, bool convertNewlines);

    bool isAppendMode() const { return appendMode; }

private:
    class Parser;

    bool appendMode = false;
};

} // namespace km
