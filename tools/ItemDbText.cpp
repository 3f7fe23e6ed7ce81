// The item data base's text form: a line parser that fills the item data base writer.
#include "tools/ItemDbText.h"

#include "tools/DemoCanvas.h"
#include "tools/TextFields.h"
#include "platform/FileReplace.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <vector>

namespace demo {

namespace {

using km::ItemDbValue;

// Turns the text form of a table into a writer object and then into a binary file. BuildItemDbFile
// reads the text and passes it to ParseItemDbText, which receives the split lines one by one
// through ForEachFieldLine and collects column names, rows and cells in local containers. Value
// and MixedValue convert single fields. Nothing reaches the writer until the whole text has parsed
// and the weapon references have been checked, and the output file is written only after the
// writer has built its image. This limit caps columns, rows and the values of a cell.
constexpr int64_t kMaxCount = 32767;
// The column whose value is the row of the type's weapon (its shot).
constexpr int64_t kWeaponColumn = 3;

// One value of a cell by its kind; false with the reason.
bool Value(char kind, const std::string& text, ItemDbValue& out, std::string& reason)
{
    switch (kind) {
    case 'i': {
        int64_t v = 0;
        // Values up to 0xFFFFFFFF keep their 32-bit pattern.
        if (!ParseInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<uint32_t>::max(), v)) {
            reason = "'" + text + "' is no 32-bit integer";
            return false;
        }
        // The cast goes through uint32_t so that 4294967295 becomes -1 while negative input keeps
        // its value.
        out = ItemDbValue::Int(static_cast<int32_t>(static_cast<uint32_t>(v)));
        return true;
    }
    case 'f': {
        char* end = nullptr;
        const float f = std::strtof(text.c_str(), &end);
        // An empty text leaves *end at the terminator and would pass as 0; isfinite turns away
        // inf, nan and overflow such as 1e50.
        if (text.empty() || *end || !std::isfinite(f)) {
            reason = "'" + text + "' is no float";
            return false;
        }
        out = ItemDbValue::Float(f);
        return true;
    }
    default:
        out = ItemDbValue::String(text);
        return true;
    }
}

// One value of a mixed list: "<kind>:<value>", or "<kind>:<value>,<value>..." for a nested list
// of that kind (texts are never split).
bool MixedValue(const std::string& text, ItemDbValue& out, std::string& reason)
{
    if (text.size() < 2 || text[1] != ':' || std::string("ifs").find(text[0]) == std::string::npos) {
        reason = "'" + text + "' is no <kind>:<value> with the kind i, f or s";
        return false;
    }
    const char kind = text[0];
    const std::string rest = text.substr(2);
    // i:5 becomes a plain integer and s:a,b stays one text; f:1,2.5 goes on to the split and
    // becomes a list of two floats.
    if (kind == 's' || rest.find(',') == std::string::npos)
        return Value(kind, rest, out, reason);
    std::vector<ItemDbValue> elements;
    size_t start = 0;
    for (;;) {
        const size_t comma = rest.find(',', start);
        ItemDbValue element;
        if (!Value(kind, rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start), element,
                   reason))
            return false;
        elements.push_back(std::move(element));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    out = ItemDbValue::List(std::move(elements));
    return true;
}

// A row's place in the vector is its number. Rows skipped in the text stay default-made, and their
// empty name marks them as absent in the weapon check.
struct Row
{
    std::string name;
    std::map<int, ItemDbValue> cells;
};

} // namespace

std::unique_ptr<km::CItemDbWriter> ParseItemDbText(const std::string& text, const std::string& label,
                                                   std::string* error)
{
    int64_t columns = -1;
    std::map<int, std::string> columnNames;
    std::vector<Row> rows;
    bool inRow = false;
    // Cells that name another row (a weapon), with the line that gives them, checked at the end.
    struct RowReference
    {
        int line;
        size_t row;
        int64_t target;
    };
    std::vector<RowReference> references;
    // The function returns an empty string to go on or a reason to stop. f holds at least one
    // field, so f[0] can be read before the size is checked.
    const bool parsed = ForEachFieldLine(text, label, error, [&](const std::vector<std::string>& f, int line) -> std::string {
        int64_t n = 0;
        if (f[0] == "cols") {
            if (columns >= 0)
                return "'cols' given twice";
            if (f.size() != 2 || !ParseInteger(f[1], 1, kMaxCount, n))
                return "expected cols;<count> with a count of 1 to " + std::to_string(kMaxCount);
            columns = n;
            return {};
        }
        // The bounds of col and cell lines depend on the count, so cols has to come first.
        if (columns < 0)
            return "the file must begin with cols;<count>";
        if (f[0] == "col") {
            if (f.size() != 3 || !ParseInteger(f[1], 0, columns - 1, n))
                return "expected col;<column>;<name> with a column below " + std::to_string(columns);
            // A column named twice keeps the later name.
            columnNames[static_cast<int>(n)] = f[2];
        } else if (f[0] == "row") {
            if (f.size() != 3 || !ParseInteger(f[1], 0, kMaxCount - 1, n))
                return "expected row;<row>;<name> with a row of 0 to " + std::to_string(kMaxCount - 1);
            // Refuses both a repeat and a step back. With no rows yet n cannot be below 0, so the
            // message never computes 0 - 1.
            if (n < static_cast<int64_t>(rows.size()))
                return "row " + f[1] + " does not come after row " + std::to_string(rows.size() - 1);
            // Fills gaps with blank rows: row 5 after row 2 adds 3 and 4 as well.
            rows.resize(static_cast<size_t>(n) + 1);
            rows.back().name = f[2];
            inRow = true;
        } else {
            if (!ParseInteger(f[0], 0, columns - 1, n))
                return "expected cols, col, row or a column below " + std::to_string(columns) + ", found '" + f[0] +
                       "'";
            if (!inRow)
                return "a cell before the first row";
            if (f.size() < 3 || f[1].size() != 1 || std::string("ifsm").find(f[1][0]) == std::string::npos)
                return "expected <column>;<kind>;<value>... with the kind i, f, s or m";
            if (f.size() - 2 > static_cast<size_t>(kMaxCount))
                return "more than " + std::to_string(kMaxCount) + " values";
            std::vector<ItemDbValue> values(f.size() - 2);
            std::string reason;
            for (size_t i = 2; i < f.size(); ++i)
                if (!(f[1][0] == 'm' ? MixedValue(f[i], values[i - 2], reason) : Value(f[1][0], f[i], values[i - 2], reason)))
                    return reason;
            // Only a single nonzero value of kind i counts as a reference; 0 names no row. The
            // target may stand further down in the text, so it is only noted here.
            if (n == kWeaponColumn && f[1] == "i" && values.size() == 1 && values[0].intValue != 0)
                references.push_back({line, rows.size() - 1, values[0].intValue});
            std::map<int, ItemDbValue>& cells = rows.back().cells;
            // One value is stored bare, several as a list, so the fields m;i:1,2 give the same
            // two-element list as i;1;2. emplace leaves an earlier cell in place and reports the
            // duplicate.
            if (!cells.emplace(static_cast<int>(n), values.size() == 1 ? values[0] : ItemDbValue::List(values)).second)
                return "column " + f[0] + " given twice in row " + std::to_string(rows.size() - 1);
        }
        return {};
    });
    if (!parsed)
        return nullptr;
    for (const RowReference& r : references)
        if (r.target < 0 || r.target >= static_cast<int64_t>(rows.size()) ||
            rows[static_cast<size_t>(r.target)].name.empty()) {
            if (error)
                *error = label + ":" + std::to_string(r.line) + ": row " + std::to_string(r.row) +
                         " names row " + std::to_string(r.target) + " as its weapon, which the file does not have";
            return nullptr;
        }
    // Only a text with nothing but blank and comment lines gets here, as any other line before
    // cols has already failed.
    if (columns < 0) {
        if (error)
            *error = label + ": no cols;<count> line";
        return nullptr;
    }
    std::vector<std::string> names(static_cast<size_t>(columns));
    for (int64_t c = 0; c < columns; ++c)
        names[static_cast<size_t>(c)] = columnNames.count(static_cast<int>(c)) ? columnNames[static_cast<int>(c)]
                                                                                : "c" + std::to_string(c);
    auto writer = std::make_unique<km::CItemDbWriter>(std::move(names));
    // addRow is given no row number, so the blank rows are passed too and keep the later ones in
    // their places.
    for (Row& row : rows)
        writer->addRow(std::move(row.name), std::move(row.cells));
    return writer;
}

bool BuildItemDbFile(const std::string& textPath, const std::string& outPath, std::string* error)
{
    std::string text;
    if (!platform::ReadWholeFile(textPath, text)) {
        if (error)
            *error = "cannot read '" + textPath + "'";
        return false;
    }
    std::unique_ptr<km::CItemDbWriter> writer = ParseItemDbText(text, textPath, error);
    if (!writer)
        return false;
    std::vector<uint8_t> image;
    if (!writer->build(image)) {
        if (error)
            *error = textPath + ": " + writer->getErrorText();
        return false;
    }
    return WriteFileAtomically(outPath, image, error);
}

} // namespace demo
