// The text data bases: line treatment, the base, overwrite and append parses, references.
#include "kmgen_lib/textItemDb.h"

#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_string.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace km {

// ---- references

namespace {

// A reference may point at another reference; a chain longer than this is a loop in the file.
constexpr int kMaxReferenceChain = 16;
// Counts the references being followed at this moment, across all data bases. Follow alone changes
// it, and it is back at 0 once the outermost read has returned.
int g_referenceDepth = 0;

} // namespace

// Resolves a reference for the length of one call. If the target is a reference as well, its
// method builds another Follow while this one is alive, so the depth grows with the chain. At the
// limit target stays null and the callers fall back to 0, null or false, which ends a loop such as
// two cells that point at each other.
class CItemDbRefCell::Follow
{
public:
    explicit Follow(const CItemDbRefCell& ref)
    {
        if (!ref.db || g_referenceDepth >= kMaxReferenceChain)
            return;
        ++g_referenceDepth;
        entered = true;
        target = ref.db->getSubCell(ref.row, ref.column, static_cast<int16_t>(ref.element));
    }
    ~Follow()
    {
        // Only a Follow that raised the counter lowers it; one refused at the limit must leave it
        // alone.
        if (entered)
            --g_referenceDepth;
    }
    Follow(const Follow&) = delete;
    Follow& operator=(const Follow&) = delete;

    CItemDbCell* target = nullptr;

private:
    bool entered = false;
};

// The target is looked up again on every read, so a cell that was overwritten later is seen at
// once. The index applies to the target itself; the element of the referenced list was already
// picked by Follow.
int32_t CItemDbRefCell::getInt(int16_t index) const
{
    Follow f(*this);
    return f.target ? f.target->getInt(index) : 0;
}

float CItemDbRefCell::getFloat(int16_t index) const
{
    Follow f(*this);
    return f.target ? f.target->getFloat(index) : 0.0f;
}

const char* CItemDbRefCell::getString(int16_t index) const
{
    Follow f(*this);
    return f.target ? f.target->getString(index) : nullptr;
}

int CItemDbRefCell::getCount() const
{
    Follow f(*this);
    return f.target ? f.target->getCount() : 0;
}

bool CItemDbRefCell::containsInt(int32_t value) const
{
    Follow f(*this);
    return f.target && f.target->containsInt(value);
}

bool CItemDbRefCell::containsFloat(float value) const
{
    Follow f(*this);
    return f.target && f.target->containsFloat(value);
}

bool CItemDbRefCell::isList() const
{
    Follow f(*this);
    return f.target && f.target->isList();
}

// Edits pass through as well: they change the cell the reference points at, not the reference, and
// do nothing when it cannot be resolved.
void CItemDbRefCell::deleteElement(int16_t index)
{
    Follow f(*this);
    if (f.target)
        f.target->deleteElement(index);
}

CItemDbCell* CItemDbRefCell::getElement(int16_t index) const
{
    Follow f(*this);
    return f.target ? f.target->getElement(index) : nullptr;
}

void CItemDbRefCell::setElement(int16_t index, CItemDbCell* cell)
{
    Follow f(*this);
    if (f.target)
        f.target->setElement(index, cell);
}

// ---- the parser

namespace {

// Size of one read including the closing zero.
constexpr int kLineBufferSize = 16384;
// Longest reference accepted, counted after the "@".
constexpr int kMaxReferenceText = 255;
const char* const kSource = "textItemDb";

struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr openTextFile(const char* fileName)
{
    // A null name and a failed open both give an empty pointer, for which the closer is not
    // called.
    return FilePtr(fileName ? std::fopen(platform::NativePath(fileName).c_str(), "r") : nullptr);
}

// A decimal number in the 32-bit range, as the "+12" and "-3" of the files; false when it is none.
bool toNumber(const char* text, long& value)
{
    // strtol sets errno on overflow but never clears it, so an older error would otherwise look
    // like a bad number.
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    // Text after the digits is accepted: "12:3" gives 12, which makeElement relies on to read the
    // part before the colon.
    return errno == 0 && end != text;
}

// The leading number of a text, 0 when there is none (reference parts are read this leniently).
long leadingNumber(const char* text)
{
    long value = 0;
    return toNumber(text, value) ? value : 0;
}

// An empty first field counts as a number, so blank lines and lines that start with ";" go to the
// property methods instead of being reported as unknown commands.
bool isIntegerField(const _string& field)
{
    return field.length() == 0 || field.isInteger();
}

} // namespace

// Reads a text file line by line and turns it into cells. In a base parse the properties of the
// current item gather in workMap and workCells, and finishItem moves them into the tables when the
// next item starts or the file ends. An overwrite parse uses neither: it swaps cells in the tables
// directly. One Parser serves one file, as its column count, current item and line number are
// never reset.
class CTextItemDb::Parser
{
public:
    Parser(CTextItemDb& db, const char* function, bool convert) : db(db), function(function), convert(convert)
    {
    }

    bool parseBase(std::FILE* file);
    bool parseOverwrite(std::FILE* file);

private:
    enum class Step {
        Next, // go on with the next line
        Stop, // an error ended the parse
    };

    bool readLine(std::FILE* file);
    void splitLine();

    Step baseCommand();
    Step itemCommand();
    Step colsCommand();
    Step baseProperty();
    Step overwriteProperty();
    bool finishItem();

    // Builds the cell of a property line: a text, or a list of texts and references.
    std::unique_ptr<CItemDbCell> makeValueCell(int16_t itemNumber);
    CItemDbCell* makeElement(int16_t itemNumber, _string& value);
    void convertValue(_string& value) const;
    bool propertyNumber(long& p);

    // Raises the message; returns only when no km try is open.
    void report(int sourceLine, const char* fmt, ...) KM_PRINTF(3, 4);
    // Lets a caller report and end the parse in one return, for the case that report comes back.
    Step stop(int sourceLine, const char* message)
    {
        report(sourceLine, "%s", message);
        return Step::Stop;
    }

    CTextItemDb& db;
    const char* function;
    bool convert;

    char buffer[kLineBufferSize];
    int lineNumber = 0;
    _string line;
    // Holds at least one entry after splitLine, so fields[0] can be read without a check.
    std::vector<_string> fields;

    // Stays -1 until a cols command has run; from then on workMap exists.
    int columns = -1;
    // Stays -1 until the first item command; property lines before it are skipped.
    long item = -1;
    // Index into workCells for each property, -1 where the current item has none.
    std::unique_ptr<int16_t[]> workMap;
    // Owns the cells of the current item until finishItem hands them to a row.
    std::vector<std::unique_ptr<CItemDbCell>> workCells;
};

void CTextItemDb::Parser::report(int sourceLine, const char* fmt, ...)
{
    // The extra 64 bytes leave room for the fixed words around a full line quoted in a message.
    char message[kLineBufferSize + 64];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    _string text;
    // Names two places: the spot in the parser that found the error, and the file and line being
    // read.
    text.format("%s(%d) %s:\n%s(%d): %s", kSource, sourceLine, function, db.fileName.c_str(), lineNumber,
                message);
    _exception::raise(text);
}

// One read of at most 16383 characters, handled as one line: its line feed (and the carriage
// return of a Windows line end) goes, then everything from "//" on, then blanks and tabs at both ends.
bool CTextItemDb::Parser::readLine(std::FILE* file)
{
    if (!std::fgets(buffer, sizeof buffer, file))
        return false;
    // Counts reads, so a line too long for the buffer counts more than once.
    ++lineNumber;
    size_t n = platform::StripLineEndCR(buffer, std::strlen(buffer));
    if (n > 0 && buffer[n - 1] == '\n')
        buffer[--n] = 0;
    // The cut happens before the fields are split, so no value can contain "//".
    if (char* comment = std::strstr(buffer, "//"))
        *comment = 0;
    line.assign(buffer);
    // Trimming comes after the cut so that blanks in front of a comment go as well.
    line.trim(" \t");
    splitLine();
    return true;
}

void CTextItemDb::Parser::splitLine()
{
    line.split(";", fields, false);
    if (fields.empty())
        fields.emplace_back("");
}

void CTextItemDb::Parser::convertValue(_string& value) const
{
    // Turns the two characters backslash and n into one line feed, if the caller asked for it.
    if (convert)
        value.replaceAll("\\n", "\n");
}

bool CTextItemDb::Parser::propertyNumber(long& p)
{
    // An empty field, or a lone sign, reads as property 0.
    if (!toNumber(fields[0].c_str(), p))
        p = 0;
    // The range check also makes the later casts of p to int16_t lossless.
    return p >= 0 && p < db.tables.columnCount;
}

CItemDbCell* CTextItemDb::Parser::makeElement(int16_t itemNumber, _string& value)
{
    convertValue(value);
    // An empty value has the closing zero here and becomes an empty text cell.
    if (value.c_str()[0] != '@')
        return new CItemDbStringCell(value.c_str());
    // "@c:i": element i of the list in property c of the same item.
    const char* reference = value.c_str() + 1;
    const char* colon = std::strchr(reference, ':');
    // "@3:1" gives column 3 and element 1, and "@:2" gives column 0; "@3" without a colon is
    // refused.
    const long column = leadingNumber(reference);
    const long element = colon ? leadingNumber(colon + 1) : 0;
    if (!colon || std::strlen(reference) > kMaxReferenceText || column < 0 ||
        column >= db.tables.columnCount || element < 0 || element > INT16_MAX) {
        report(__LINE__, "invalid reference expression...");
        // If report returns, the list gets a null element at this place and the parse goes on.
        return nullptr;
    }
    // The reference stores numbers, not a pointer, so it may name a property that comes later in
    // the item.
    return new CItemDbRefCell(&db, itemNumber, static_cast<int16_t>(column), static_cast<uint16_t>(element));
}

std::unique_ptr<CItemDbCell> CTextItemDb::Parser::makeValueCell(int16_t itemNumber)
{
    // Callers have made sure of at least two fields, so m is 1 or more.
    const size_t m = fields.size() - 1;
    if (m == 1) {
        // A single value is always a plain text, even when it starts with "@".
        convertValue(fields[1]);
        return std::make_unique<CItemDbStringCell>(fields[1].c_str());
    }
    // A read has at most 16383 characters, which allows no more than 16383 values, so the count
    // fits.
    auto list = std::make_unique<CItemDbListCell>(static_cast<int16_t>(m));
    for (size_t k = 0; k < m; ++k)
        list->setElement(static_cast<int16_t>(k), makeElement(itemNumber, fields[k + 1]));
    return list;
}

CTextItemDb::Parser::Step CTextItemDb::Parser::itemCommand()
{
    long n = -1;
    if (fields.size() != 2 || !fields[1].isInteger() || !toNumber(fields[1].c_str(), n) || n < 0 ||
        n > INT16_MAX)
        return stop(__LINE__, "error in item command");
    // The previous item is stored under its old number, so this must come before item, workMap and
    // workCells change.
    if (!finishItem())
        return Step::Stop;
    item = n;
    std::fill_n(workMap.get(), columns, int16_t(-1));
    workCells.clear();
    Tables& t = db.tables;
    // Grows only, so items may come in any order. If item 5 comes first, six rows exist and 0 to 4
    // stay empty.
    if (t.rows.size() <= static_cast<size_t>(n))
        t.rows.resize(n + 1);
    // Kept at least as long as the item number needs, because finishItem indexes both vectors with
    // it.
    if (t.classMaps.size() <= static_cast<size_t>(n))
        t.classMaps.resize(n + 1);
    t.rowCount = static_cast<int16_t>(t.rows.size());
    return Step::Next;
}

CTextItemDb::Parser::Step CTextItemDb::Parser::colsCommand()
{
    if (columns >= 0)
        return stop(__LINE__, "cols already defined");
    if (db.appendMode) {
        columns = db.tables.columnCount; // the file's own count is not used
    } else {
        long n = -1;
        if (fields.size() != 2 || !fields[1].isInteger() || !toNumber(fields[1].c_str(), n) || n < 0 ||
            n > INT16_MAX)
            return stop(__LINE__, "error in cols command");
        columns = static_cast<int>(n);
        db.tables.columnCount = static_cast<int16_t>(n);
    }
    // The entries start at 0, not -1. That does no harm because itemCommand fills them before the
    // first property can be taken.
    workMap = std::make_unique<int16_t[]>(columns > 0 ? columns : 1);
    workCells.clear();
    return Step::Next;
}

CTextItemDb::Parser::Step CTextItemDb::Parser::baseCommand()
{
    if (fields[0].isEqual("item", false)) {
        // Without cols there is no workMap for itemCommand to fill.
        if (columns < 0)
            return stop(__LINE__, "no initial cols - command found");
        return itemCommand();
    }
    if (fields[0].isEqual("cols", false))
        return colsCommand();
    // An unknown command does not stop the parse by itself; if report returns, the line is
    // skipped.
    report(__LINE__, "invalid line found:\n '%s'", line.c_str());
    return Step::Next;
}

CTextItemDb::Parser::Step CTextItemDb::Parser::baseProperty()
{
    // Skips blank lines, lines with a number and no value, and properties ahead of the first item.
    if (item < 0 || fields.size() < 2)
        return Step::Next;
    long p;
    if (!propertyNumber(p) || p >= columns)
        return stop(__LINE__, "property no out of range");
    // Within one item a property may be given once; replacing a value is left to the overwrite
    // parse.
    if (workMap[p] >= 0)
        return stop(__LINE__, "property no already set");
    std::unique_ptr<CItemDbCell> cell = makeValueCell(static_cast<int16_t>(item));
    // Cells are numbered in file order: property 4 followed by property 1 gives workMap[4] = 0 and
    // workMap[1] = 1.
    workMap[p] = static_cast<int16_t>(workCells.size());
    workCells.push_back(std::move(cell));
    return Step::Next;
}

// Puts the current item in its place, replacing what was there; an item without a property
// leaves its place empty.
bool CTextItemDb::Parser::finishItem()
{
    if (item < 0)
        return true;
    Tables& t = db.tables;
    // In append mode this removes an item that was there before.
    if (workCells.empty()) {
        t.rows[item].reset();
        t.classMaps[item].reset();
        return true;
    }
    auto map = std::make_unique<int16_t[]>(columns);
    // A copy is stored because workMap is used again for the next item.
    std::copy_n(workMap.get(), columns, map.get());
    RowPtr row = makeRow(static_cast<int16_t>(item), static_cast<int16_t>(workCells.size()));
    // release passes the cells to the row, so the clear below drops only null pointers.
    for (size_t i = 0; i < workCells.size(); ++i)
        row->cells()[i] = workCells[i].release();
    workCells.clear();
    t.classMaps[item] = std::move(map);
    t.rows[item] = std::move(row);
    return true;
}

bool CTextItemDb::Parser::parseBase(std::FILE* file)
{
    while (readLine(file)) {
        const Step step = isIntegerField(fields[0]) ? baseProperty() : baseCommand();
        if (step == Step::Stop)
            return false;
    }
    // The last item has no item command after it to store it. After an error this is not reached,
    // so the unfinished item is dropped while earlier ones stay.
    finishItem();
    db.tables.rowCount = static_cast<int16_t>(db.tables.rows.size());
    return true;
}

CTextItemDb::Parser::Step CTextItemDb::Parser::overwriteProperty()
{
    if (item < 0 || fields.size() < 2)
        return Step::Next;
    long p;
    CItemDbCell** slot = nullptr;
    if (propertyNumber(p))
        slot = db.getCellSlot(static_cast<int16_t>(item), static_cast<int16_t>(p));
    // Overwriting never adds a property: the slot must exist and hold a cell, so class maps and
    // row sizes stay as they are.
    if (!slot || !*slot)
        return stop(__LINE__, "property no doesnot exist, yet => can't be overwritten...");
    // The new cell is built before the old one is deleted, so an error raised on the way leaves
    // the old value in place.
    std::unique_ptr<CItemDbCell> cell = makeValueCell(static_cast<int16_t>(item));
    delete *slot;
    *slot = cell.release();
    return Step::Next;
}

bool CTextItemDb::Parser::parseOverwrite(std::FILE* file)
{
    while (readLine(file)) {
        Step step = Step::Next;
        if (isIntegerField(fields[0])) {
            // Changes take effect line by line; those made before an error stay.
            step = overwriteProperty();
        } else if (fields[0].isEqual("item", false)) {
            long n = -1;
            if (fields.size() != 2 || !fields[1].isInteger() || !toNumber(fields[1].c_str(), n) || n < 0 ||
                n > INT16_MAX)
                step = stop(__LINE__, "error in item command");
            else
                item = n;
        }
        if (step == Step::Stop)
            return false;
    }
    return true;
}

// ---- CTextItemDb

bool CTextItemDb::parseTextFile(const char* name, bool convertNewlines)
{
    // Clearing comes before the file is opened, so a missing file leaves the data base empty.
    if (!appendMode)
        clear();
    fileName.assign(name);
    FilePtr file = openTextFile(name);
    if (!file)
        return false;
    Parser parser(*this, "CTextItemDb::parseTextFile", convertNewlines);
    const bool parsed = parser.parseBase(file.get());
    // Also done when the parse returns false, since items may already have changed and views of
    // the old cells must be given up.
    NoteItemDbEdit();
    return parsed;
}

bool CTextItemDb::parseTextFile_overwriteExisting(const char* name, bool convertNewlines)
{
    fileName.assign(name);
    FilePtr file = openTextFile(name);
    if (!file)
        return false;
    Parser parser(*this, "CTextItemDb::parseTextFile_overwriteExisting", convertNewlines);
    const bool parsed = parser.parseOverwrite(file.get());
    NoteItemDbEdit();
    return parsed;
}

bool CTextItemDb::parseTextFile_append(const char* name, bool convertNewlines)
{
    // With the flag set, parseTextFile keeps the existing rows and colsCommand keeps the existing
    // column count. An item number already in use is replaced.
    appendMode = true;
    struct Reset
    {
        bool& flag;
        // Runs on every way out, a thrown exception included, so a later plain parse clears the
        // data base again.
        ~Reset() { flag = false; }
    } reset{appendMode};
    return parseTextFile(name, convertNewlines);
}

} // namespace km
