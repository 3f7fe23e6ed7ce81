// Reading a large menu file: 5,000 widgets in 200 panels with classes, gfx elements and two includes.
#include "gui/GuiGrammarFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

// 200 panels of 25 widgets make the 5,000 widgets; the widgets inside the classes come on top of
// that.
constexpr int kPanels = 200;
constexpr int kWidgetsPerPanel = 25;

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete on return. Binary mode keeps the line ends exactly as they are in the string.
void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Writes GUI/bench.txt with its two includes below a fresh folder and returns that folder.
std::filesystem::path writeMenu()
{
    // An unset and an empty TMPDIR are treated alike, and both fall back to /tmp.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kmguibench.XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
    // afterwards and root has to be built after this call. Without a folder there is nothing to
    // measure, hence the abort.
    if (!::mkdtemp(pattern.data()))
        std::abort();
    const std::filesystem::path root = pattern;
    std::filesystem::create_directories(root / "GUI");

    std::string resources;
    for (int i = 0; i < 40; ++i)
        resources += "img pic" + std::to_string(i) + " { file GUI\\pic" + std::to_string(i) + ".tga }\n";
    // The dialog class below names this picture in its gfxElements, so the resources have to be
    // included ahead of it.
    resources += "hugeimg back { file GUI\\back tilesize 128 resdepend }\n";
    writeFile(root / "GUI/resources.txt", resources);

    // Defines the colours grad and dim before they are used: dim by the fonts in this same file
    // and by the panel backgrounds, grad by the frame of bigButton.
    std::string looks = "color grad red #00FF00 #0000FF\ncolor dim #80808080\n";
    for (int i = 0; i < 8; ++i)
        looks += "font f" + std::to_string(i) + " { id " + std::to_string(i) +
                 " color #FFFFFF colorGreyed dim shadow 1 outline 0 fx fxAlphaNormal }\n";
    writeFile(root / "GUI/looks.txt", looks);

    // The includes come first, one with a bare path and one with a quoted path, so both spellings
    // are read and the names they define exist before the classes use them.
    std::string main = "// generated\n#include GUI\\resources.txt\n#include \"GUI\\looks.txt\"\n";
    main += "button bigButton { size 200 40 position center 10%\n"
            "  caption \"Big\" font f1 tooltip \"a\\nb\"\n"
            "  gfxElements { pic0 normal { position 0 0 } }\n"
            "  gfxElements @1 { pic1 hover { position 0 0 fx fxAddSource } rect frame { size 200 40 color "
            "grad } }\n"
            "  onMouseClick() { menu::select(1); if (a) { b(); } }\n"
            "}\n"
            "listbox sessions { size 400 300 position 10 10\n  column Name 60%\n  column Players 40%\n}\n";
    // A class that itself contains an instance of another class, so using dialog also brings in
    // bigButton.
    main += "panelclass dialog { size 400 300 position center center\n"
            "  gfxElements { back wall { repeat movement 1 0 } }\n"
            "  bigButton ok { position 10 250 caption OK }\n"
            "}\n";
    for (int p = 0; p < kPanels; ++p) {
        const std::string n = std::to_string(p);
        // Every tenth panel, 20 in all, is an instance of dialog and states no size, as the class
        // already gives 400 by 300. The other 180 are plain panels with a size of their own.
        main += (p % 10 == 0 ? "dialog panel" : "panel panel") + n +
                (p % 10 == 0 ? " { position 0 0\n" : " { size 100% 100% position 0 0\n");
        main += "  gfxElements { rect bg" + n + " { size 10 10 color dim filled } }\n";
        for (int w = 0; w < kWidgetsPerPanel; ++w) {
            const std::string id = n + "_" + std::to_string(w);
            // 25 widgets over five kinds give five of each per panel, 1,000 of each in the file.
            // Panel and widget number together make the name unique: widget 3 of panel 12 is the
            // input box i12_3.
            switch (w % 5) {
            case 0:
                main += "  bigButton b" + id + " { position " + std::to_string(w * 10) +
                        " 20 caption \"Button " + id + "\" onMouseEnter() { snd::play(3); } }\n";
                break;
            case 1:
                main += "  label l" + id + " { size 100 20 position 10 " + std::to_string(w * 20) +
                        " caption \"Label " + id + "\" align left vcenter font f2 }\n";
                break;
            case 2:
                main += "  sessions s" + id + " {\n    item \"Game " + id +
                        "\"\n    item \"4\" 1\n    selected\n  }\n";
                break;
            case 3:
                main += "  inputbox i" + id +
                        " { size 200 20 position 10 10 text \"name\" maxlen 16 "
                        "gfxElements @4 { pic2 cursor { stretch 1.5 1 } } }\n";
                break;
            default:
                main += "  dropdownlist d" + id +
                        " { size 200 20 position 10 10 item low item high selected "
                        "maxheight 80 }\n";
                break;
            }
        }
        main += "}\n";
    }
    writeFile(root / "GUI/bench.txt", main);
    return root;
}

void BM_ParseLargeMenu(benchmark::State& state)
{
    // Written once before the timed loop, so creating the files isn't measured.
    const std::filesystem::path root = writeMenu();
    std::error_code ec;
    const std::filesystem::path previous = std::filesystem::current_path(ec);
    // The grammar file and its includes are named by relative paths, so the fresh folder has to be
    // the working directory while parsing.
    std::filesystem::current_path(root, ec);
    for (auto _ : state) {
        // A new object per iteration starts with empty tables; loading the text and parsing it are
        // therefore both part of the time.
        km::GuiGrammarFile grammar("GUI\\bench.txt");
        if (!grammar.isLoaded() || !grammar.parse())
            state.SkipWithError(grammar.errorText_get().c_str());
        benchmark::DoNotOptimize(grammar.tables_get().panels().size());
    }
    // The old directory is restored first, so the process no longer stands in the folder that the
    // next line deletes. The error_code overloads report failure through ec and don't throw.
    std::filesystem::current_path(previous, ec);
    std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_ParseLargeMenu)->Unit(benchmark::kMillisecond);

} // namespace
