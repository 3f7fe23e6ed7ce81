// Fuzz target: the grammar-file tokenizer under the GUI mark-up and the other text formats,
// with an include beside the main file. Every request stays inside the text, a reading error is
// a report with a text, and the walk ends.
#include "FuzzScratch.h"
#include "kmgen_lib/GrammarFile.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/textItemDb.h"
#include "platform/DebugOutput.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

using km::CGrammarFile;

namespace {

void IgnoreRaise(const km::_string&, bool) {}

// The input's own bytes choose the requests, so the fuzzer steers the walk as well.
void Walk(CGrammarFile& g, const uint8_t* data, size_t size)
{
    const int32_t limit = g.size_get() + 16;
    for (int32_t step = 0; step < limit; ++step) {
        const uint8_t choice = size ? data[static_cast<size_t>(step) % size] : 0;
        try {
            switch (choice % 8) {
            case 0:
                g.requestString(true);
                break;
            case 1:
                g.requestInteger(true);
                break;
            case 2:
                g.requestFloat(true);
                break;
            case 3:
                g.requestHexColor(true);
                break;
            case 4:
                g.findSymbol(choice & 8 ? "}" : "name");
                break;
            case 5:
                g.ungetToken();
                break;
            default:
                if (!g.nextToken())
                    return;
                break;
            }
        } catch (const km::ParseException& e) {
            KM_FUZZ_CHECK(e.text.length() > 0);
        }
        KM_FUZZ_CHECK(g.position_get() <= g.size_get());
        int32_t line = 0;
        g.mapLineToSource(g.tokenPlace_get().line, g.tokenPlace_get().start, line);
    }
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.emplace_back("frame { name \"a b\", 12, 3.5 #FF00AA }\n#include \"data\\inc.txt\"\n"
                       "/* comment */ list { 1, 2 } // end\n");
    seeds.emplace_back("#include data\\inc.txt\nname @3 -7 3.5e2 #11223344 \"text\" ;");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        // No "GUI" folder in the scratch folder, so reading errors are not written to a report file.
        const std::string folder = kmfuzz::ScratchFolder();
        std::filesystem::create_directories(folder + "/data");
        const std::string include = "included tokens\n{ inner }\n";
        kmfuzz::Write("data/inc.txt", reinterpret_cast<const uint8_t*>(include.data()), include.size());
        platform::SetCurrentFolder(folder);
        platform::SetMessageBoxCallback([](const platform::BoxRequest&) { return platform::BoxAnswer::Yes; });
        platform::SetDebugOutputSink([](const char*) {});
        static km::CTextItemDb texts;
        km::GuiTextDb = &texts;
        return true;
    }();
    (void)ready;
    if (size > 65536)
        return 0;
    km::_exception::setErrorHook(IgnoreRaise);
    kmfuzz::Write("data/main.txt", data, size);
    for (int nested : {0, 1}) {
        CGrammarFile g;
        if (g.open("data\\main.txt", nested))
            Walk(g, data, size);
    }
    km::_exception::setErrorHook(nullptr);
    return 0;
}
