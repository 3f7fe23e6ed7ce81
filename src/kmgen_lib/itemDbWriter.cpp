// Writer of item data base files: names, shared class maps and the cells of every row.
#include "kmgen_lib/itemDbWriter.h"

#include "kmgen_lib/csb.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"

#include <string_view>

namespace km {

// Turns rows of typed cells into the binary image of an item data base and puts that image on
// disk. The factories tag a value with its cell type, addRow collects rows, and build checks all
// names and cells before it writes any of them. ImageWriter narrows lengths and counts to 16 bits
// without a check of its own, so it may run only after checkText and checkValue have passed. The
// image holds the two counts, row names, column names, class maps and finally the cells, an order
// that must stay in step with the reader.
ItemDbValue ItemDbValue::Int(int32_t value)
{
    ItemDbValue v;
    v.type = idb::kInt;
    v.intValue = value;
    return v;
}

ItemDbValue ItemDbValue::Float(float value)
{
    ItemDbValue v;
    v.type = idb::kFloat;
    v.floatValue = value;
    return v;
}

ItemDbValue ItemDbValue::String(std::string text)
{
    ItemDbValue v;
    v.type = idb::kString;
    v.text = std::move(text);
    return v;
}

ItemDbValue ItemDbValue::List(std::vector<ItemDbValue> elements)
{
    ItemDbValue v;
    v.type = idb::kList;
    v.elements = std::move(elements);
    return v;
}

ItemDbValue ItemDbValue::IntHook(int16_t id, float firstFactor, float secondFactor)
{
    ItemDbValue v;
    v.type = idb::kIntHook;
    v.hookId = id;
    v.firstFactor = firstFactor;
    v.secondFactor = secondFactor;
    return v;
}

ItemDbValue ItemDbValue::FloatHook(int16_t id, float firstFactor, float secondFactor)
{
    // Both hook kinds carry an id and two factors, so only the type byte tells them apart in the
    // file.
    ItemDbValue v = IntHook(id, firstFactor, secondFactor);
    v.type = idb::kFloatHook;
    return v;
}

ItemDbValue ItemDbValue::Random(std::vector<int32_t> values)
{
    ItemDbValue v;
    v.type = idb::kRandom;
    v.values = std::move(values);
    return v;
}

ItemDbValue ItemDbValue::OwnerRandom(std::vector<int32_t> values)
{
    // Same payload as a plain random cell; the type alone changes how the pick is made.
    ItemDbValue v = Random(std::move(values));
    v.type = idb::kOwnerRandom;
    return v;
}

namespace {

// Counts and class numbers go out as signed 16-bit values, so 32767 is the largest that fits.
constexpr size_t kMaxCount = INT16_MAX;

class ImageWriter
{
public:
    explicit ImageWriter(csb& out) : out(out) {}

    // The length counts the terminating zero, which is written too.
    void text(const std::string& s)
    {
        // "abc" gives the length 4 and then four bytes, the last one zero. checkText has kept the
        // sum at 16384 or less, so the cast loses nothing.
        out.writeShort(static_cast<int16_t>(s.size() + 1));
        out.writeBlock(s.c_str(), static_cast<int32_t>(s.size() + 1));
    }

    // A list calls this method again for its elements, so an element carries its own type byte
    // just as a top-level cell does.
    void cell(const ItemDbValue& v)
    {
        out.writeChar(v.type);
        switch (v.type) {
        case idb::kInt:
            out.writeLong(v.intValue);
            break;
        case idb::kFloat:
            out.writeFloat(v.floatValue);
            break;
        case idb::kString:
            text(v.text);
            break;
        case idb::kList:
            out.writeShort(static_cast<int16_t>(v.elements.size()));
            for (const ItemDbValue& e : v.elements)
                cell(e);
            break;
        case idb::kIntHook:
        case idb::kFloatHook:
            out.writeShort(v.hookId).writeFloat(v.firstFactor).writeFloat(v.secondFactor);
            break;
        case idb::kRandom:
        case idb::kOwnerRandom:
            out.writeShort(static_cast<int16_t>(v.values.size()));
            for (int32_t x : v.values)
                out.writeLong(x);
            break;
        }
    }

    csb& out;
};

} // namespace

CItemDbWriter::CItemDbWriter(std::vector<std::string> columnNames) : columnNames(std::move(columnNames)) {}

// Nothing is checked here; bad names, columns and values come to light in build. Row numbers start
// at 0 and follow the order of the calls, which is also the order of the rows in the file.
int CItemDbWriter::addRow(std::string name, std::map<int, ItemDbValue> cells)
{
    rows.push_back(Row{std::move(name), std::move(cells)});
    return static_cast<int>(rows.size()) - 1;
}

bool CItemDbWriter::checkText(const std::string& text, int maxBytes, const char* what)
{
    // The terminating zero uses up one byte of the limit: with 1024, a name of 1023 characters
    // passes and one of 1024 fails.
    if (text.size() + 1 > static_cast<size_t>(maxBytes)) {
        errorText.set("CItemDbWriter::build; %s of %zu characters, at most %d...", what, text.size(),
                      maxBytes - 1);
        return false;
    }
    // The text is written with its full length, but anything that reads it as a C string would
    // stop at an inner zero.
    if (text.find('\0') != std::string::npos) {
        errorText.set("CItemDbWriter::build; %s holds a zero byte...", what);
        return false;
    }
    return true;
}

// A row's own cell comes in at depth 0 and each list passes depth + 1 to its elements. With a
// limit of 64, lists may sit at depths 0 to 63. The first failure ends the walk, and errorText
// then holds its reason.
bool CItemDbWriter::checkValue(const ItemDbValue& value, int depth)
{
    switch (value.type) {
    case idb::kString:
        return checkText(value.text, idb::kMaxStringBytes, "string cell");
    case idb::kList:
        if (depth >= idb::kMaxListDepth || value.elements.size() > kMaxCount) {
            errorText.set("CItemDbWriter::build; list too deep or too long...");
            return false;
        }
        for (const ItemDbValue& e : value.elements)
            if (!checkValue(e, depth + 1))
                return false;
        return true;
    case idb::kRandom:
    case idb::kOwnerRandom:
        if (value.values.size() > kMaxCount) {
            errorText.set("CItemDbWriter::build; random cell of %zu values...", value.values.size());
            return false;
        }
        return true;
    case idb::kInt:
    case idb::kFloat:
    case idb::kIntHook:
    case idb::kFloatHook:
        return true;
    }
    // Reached only when type holds a number outside the enum. ImageWriter::cell has no case for
    // that and would write a type byte with nothing behind it.
    errorText.set("CItemDbWriter::build; unknown cell type %d...", value.type);
    return false;
}

// The image is assigned as the very last step, so a failed build leaves the caller's vector as it
// was.
bool CItemDbWriter::build(std::vector<uint8_t>& image)
{
    const size_t columns = columnNames.size();
    if (columns > kMaxCount || rows.size() > kMaxCount) {
        errorText.set("CItemDbWriter::build; %zu columns, %zu rows...", columns, rows.size());
        return false;
    }
    for (const std::string& name : columnNames)
        if (!checkText(name, idb::kMaxNameBytes, "column name"))
            return false;
    // Rows with the same columns share a class; a class map gives each column its cell index.
    std::map<std::vector<int>, int> classOf;
    std::vector<std::vector<int>> classes;
    std::vector<int> rowClass;
    for (const Row& row : rows) {
        if (!checkText(row.name, idb::kMaxNameBytes, "row name"))
            return false;
        // The row's cells are ordered by column, so this list comes out ascending and two rows
        // with the same columns give equal keys.
        std::vector<int> present;
        for (const auto& [column, value] : row.cells) {
            if (column < 0 || static_cast<size_t>(column) >= columns) {
                errorText.set("CItemDbWriter::build; row '%s': column %d of %zu...", row.name.c_str(), column,
                              columns);
                return false;
            }
            if (!checkValue(value, 0))
                return false;
            present.push_back(column);
        }
        // emplace keeps an existing entry, so a repeated column set yields the number of its first
        // row's class. Rows with columns {0,2}, {1}, {0,2} get classes 0, 1, 0.
        auto [it, added] = classOf.emplace(present, static_cast<int>(classes.size()));
        if (added)
            classes.push_back(present);
        rowClass.push_back(it->second);
    }
    if (classes.size() > kMaxCount) {
        errorText.set("CItemDbWriter::build; %zu classes...", classes.size());
        return false;
    }

    csb buffer(4096);
    ImageWriter out(buffer);
    buffer.writeShort(static_cast<int16_t>(columns)).writeShort(static_cast<int16_t>(rows.size()));
    for (const Row& row : rows) {
        buffer.writeChar(0);
        out.text(row.name);
    }
    for (const std::string& name : columnNames) {
        buffer.writeChar(0);
        out.text(name);
    }
    buffer.writeShort(static_cast<int16_t>(classes.size()));
    for (const std::vector<int>& present : classes) {
        // Columns without a cell stay at -1. For three columns and a class of {0,2} the map is 0,
        // -1, 1.
        std::vector<int16_t> map(columns, -1);
        for (size_t i = 0; i < present.size(); ++i)
            map[present[i]] = static_cast<int16_t>(i);
        for (int16_t index : map)
            buffer.writeShort(index);
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        buffer.writeShort(static_cast<int16_t>(rowClass[r]))
            .writeShort(static_cast<int16_t>(rows[r].cells.size()));
        // Cells go out in ascending column order, the same order that numbered them in the class
        // map; any other order would pair columns with the wrong cells.
        for (const auto& [column, value] : rows[r].cells)
            out.cell(value);
    }
    image.assign(buffer.getBuffer(), buffer.getBuffer() + buffer.getPos());
    return true;
}

bool CItemDbWriter::write(const char* fileName)
{
    std::vector<uint8_t> image;
    // build has already set the reason, and the target file has not been touched.
    if (!build(image))
        return false;
    const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
    if (!platform::ReplaceFileAtomically(platform::NativePath(fileName), bytes)) {
        errorText.set("CItemDbWriter::write; can't write '%s'...", fileName);
        return false;
    }
    return true;
}

} // namespace km
