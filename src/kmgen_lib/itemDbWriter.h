// Writer of item data base files ("tkdb.idb") in the layout CItemDb::load reads.
#pragma once
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/itemDbFormat.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace km {

// One cell to write, of any of the eight kinds.
struct ItemDbValue
{
    idb::CellType type = idb::kInt;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    std::string text;
    int16_t hookId = 0;
    float firstFactor = 1.0f;
    float secondFactor = 1.0f;
    std::vector<int32_t> values;       // random cells
    std::vector<ItemDbValue> elements; // lists

    static ItemDbValue Int(int32_t value);
    static ItemDbValue Float(float value);
    static ItemDbValue String(std::string text);
    static ItemDbValue List(std::vector<ItemDbValue> elements);
    static ItemDbValue IntHook(int16_t id, float firstFactor = 1.0f, float secondFactor = 1.0f);
    static ItemDbValue FloatHook(int16_t id, float firstFactor = 1.0f, float secondFactor = 1.0f);
    static ItemDbValue Random(std::vector<int32_t> values);
    // Picked through the data base owner's random hook.
    static ItemDbValue OwnerRandom(std::vector<int32_t> values);
};

class CItemDbWriter
{
public:
    explicit CItemDbWriter(std::vector<std::string> columnNames);

    // Adds a row with its cells by column number and returns the row number. Rows that have the
    // same columns share one class map.
    int addRow(std::string name, std::map<int, ItemDbValue> cells);

    // The file image; false with a reason when a count, length or number does not fit the format.
    bool build(std::vector<uint8_t>& image);
    // Writes beside the target and renames over it, so a failed write never leaves half a file.
    bool write(const char* fileName);
    const char* getErrorText() const { return errorText.get(); }

private:
    struct Row
    {
        std::string name;
        std::map<int, ItemDbValue> cells;
    };

    bool checkValue(const ItemDbValue& value, int depth);
    bool checkText(const std::string& text, int maxBytes, const char* what);

    std::vector<std::string> columnNames;
    std::vector<Row> rows;
    _errorText errorText;
};

} // namespace km
