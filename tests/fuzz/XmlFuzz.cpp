// Fuzz target: the mark-up tag reader, walked tag after tag as the frame mark-up walks it. Every
// answer is a refusal (-1) or a count that moves forward and stays inside the text, and no tree
// read is nested deeper than the reader allows.
#include "FuzzTarget.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/xml.h"

#include <string>

using km::xmlTag;

namespace {

void IgnoreRaise(const km::_string&, bool) {}

int Depth(const xmlTag& tag)
{
    int deepest = 0;
    for (int i = 0; i < tag.child_count(); ++i) {
        const int d = Depth(*tag.child_get(i));
        deepest = d > deepest ? d : deepest;
    }
    return deepest + 1;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.emplace_back("<a>text<b/>more</a><c/>");
    seeds.emplace_back("lead <SFH w=\"3\" h='4'><cf>x</CF><cf>y</cf></sfh> tail");
    seeds.emplace_back("<frame name=\"main\">\n  line one  \n\n  <img src=\"a.tga\"/>\n</frame>");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    km::_exception::setErrorHook(IgnoreRaise);
    const std::string text(reinterpret_cast<const char*>(data), size); // the reader wants a NUL end
    for (const bool tidy : {false, true}) {
        const char* p = text.c_str();
        const char* end = p + std::char_traits<char>::length(p);
        while (*p) {
            xmlTag tag;
            const int used = tag.parseNextTag(p, tidy);
            if (used < 0)
                break;
            KM_FUZZ_CHECK(used > 0 && used <= end - p);
            KM_FUZZ_CHECK(Depth(tag) <= xmlTag::kMaxNesting + 1);
            for (int i = 0; i < tag.attrib_count(); ++i)
                KM_FUZZ_CHECK(tag.attrib_find(tag.attrib_at(i)->name.c_str()) <= i);
            p += used;
        }
    }
    km::_exception::setErrorHook(nullptr);
    return 0;
}
