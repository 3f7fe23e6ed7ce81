// Fuzz target: the text data bases. Any text parses or fails; whatever was parsed answers every
// query inside its tables; an overlay never adds items or columns, an append keeps the columns.
#include "FuzzScratch.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/textItemDb.h"
#include "kmgen_lib/textItemDbWriter.h"

#include <algorithm>
#include <cstring>

using km::CTextItemDb;
using km::CTextItemDbWriter;

namespace {

void IgnoreRaise(const km::_string&, bool) {}

std::string Baseline()
{
    CTextItemDbWriter writer(5);
    writer.setText(0, 0, "zero");
    writer.setText(0, 1, "line one\nline two");
    writer.setList(0, 2, {"a", "b", CTextItemDbWriter::reference(2, 0), CTextItemDbWriter::reference(4, 1)});
    writer.setList(0, 4, {"x", CTextItemDbWriter::reference(2, 2), "z"});
    writer.setText(2, 3, "@not a reference");
    writer.setList(3, 1, {CTextItemDbWriter::reference(1, 1), "self"});
    std::string text;
    if (!writer.build(text))
        KmFuzzFail(__FILE__, __LINE__, writer.getErrorText());
    return text;
}

// Every cell of the tables, as a fingerprint; the reads themselves are what the sanitizer checks.
std::string Fingerprint(const CTextItemDb& db)
{
    std::string out;
    const int rows = std::min<int>(db.getRowCount(), 256);
    const int columns = std::min<int>(db.getColumnCount(), 64);
    for (int r = -1; r <= rows; ++r)
        for (int c = -1; c <= columns; ++c) {
            const char* text = db.getStringStrided(static_cast<int16_t>(r), static_cast<int16_t>(c), 0, 1, 0);
            if (text) {
                KM_FUZZ_CHECK(std::strlen(text) < 65536u);
                out += text;
            }
            out += '|';
        }
    return out;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.push_back(Baseline());
    seeds.push_back("cols;4\nitem;0\n0;text\n1;@0:0\n2;a;b;c\nitem;2\n3;\\n\n");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    km::_exception::setErrorHook(IgnoreRaise);
    static const std::string baseline = Baseline();
    const std::string good = kmfuzz::Write("good.txt", reinterpret_cast<const uint8_t*>(baseline.data()), baseline.size());
    const std::string bad = kmfuzz::Write("input.txt", data, size);
    const bool convert = size % 2 == 0;
    {
        CTextItemDb db;
        db.parseTextFile(bad.c_str(), convert);
        Fingerprint(db);
    }
    {
        CTextItemDb db;
        KM_FUZZ_CHECK(db.parseTextFile(good.c_str(), convert));
        const int16_t rows = db.getRowCount();
        const int16_t columns = db.getColumnCount();
        // An overlay replaces texts only, whether it reads to its end or stops at an error.
        db.parseTextFile_overwriteExisting(bad.c_str(), convert);
        KM_FUZZ_CHECK(db.getRowCount() == rows && db.getColumnCount() == columns);
        Fingerprint(db);
        // Appending keeps the present items and the column count.
        db.parseTextFile_append(bad.c_str(), convert);
        KM_FUZZ_CHECK(db.getRowCount() >= rows && db.getColumnCount() == columns);
        Fingerprint(db);
    }
    km::_exception::setErrorHook(nullptr);
    return 0;
}
