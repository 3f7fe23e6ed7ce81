// The demo installation run by the real game: headless to its main menu and out again, the
// dedicated server until Ctrl+C, music and GUI sounds on the silent output, damaged files that
// stop with a clear error; under an X server the menu in a window, a screenshot and real clicks.
#include "support/ChildRunner.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kDemo = KM_DEMO_DIR;
constexpr const char* kLastExitLine = "Updating logs()...";
constexpr int kMusicSlot = 3000;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The game of an installation folder as a child process, with its environment changes; its
// standard output and error read through one pipe.
class Game : public testsupport::ChildRunner
{
public:
    Game(const std::string& folder, std::vector<std::string> args, std::map<std::string, std::string> env,
         std::vector<std::string> unset = {})
        : ChildRunner(folder + "/Tarvok", std::move(args), {std::move(env), std::move(unset)})
    {
    }
};

std::string LogOf(const std::string& folder)
{
    return testsupport::ReadFile(folder + "/TKLog.txt");
}

bool LogEndsWithExitLine(const std::string& log)
{
    std::string trimmed = log;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r'))
        trimmed.pop_back();
    const std::string last = trimmed.substr(trimmed.rfind('\n') == std::string::npos ? 0 : trimmed.rfind('\n') + 1);
    return last == kLastExitLine;
}

// "(i) sound: the null output mixed F frames, N not silent, peak P" of the last output closed: N,
// or -1 without the line.
long long NonSilentFrames(const std::string& text)
{
    const std::string key = "frames, ";
    const size_t line = text.rfind("(i) sound: the null output mixed ");
    if (line == std::string::npos)
        return -1;
    const size_t at = text.find(key, line);
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + key.size());
}

// The peak of the same line, or -1 without it.
int OutputPeak(const std::string& text)
{
    const std::string key = ", peak ";
    const size_t line = text.rfind("(i) sound: the null output mixed ");
    const size_t at = line == std::string::npos ? std::string::npos : text.find(key, line);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

bool DemoBuilt()
{
    return fs::exists(kDemo + "/Tarvok") && fs::exists(kDemo + "/tkdb.idb") &&
           fs::exists(kDemo + "/GUI/main_menu.txt");
}

// A copy of the installation to damage or to add a script to; the program is linked when the
// file system allows it, so a copy stays cheap.
std::string CopyDemo(const testsupport::TempDir& dir, bool withVideos)
{
    const std::string target = dir / "demo";
    for (auto it = fs::recursive_directory_iterator(kDemo); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = fs::relative(it->path(), kDemo);
        const std::string name = relative.generic_string();
        // The intro videos lie in "video"; "video-settings*.txt" are settings every copy keeps.
        const bool video = name == "video" || name.rfind("video/", 0) == 0;
        if (name.rfind("TK", 0) == 0 || (!withVideos && video))
            continue;
        const fs::path out = fs::path(target) / relative;
        if (it->is_directory()) {
            fs::create_directories(out);
            continue;
        }
        fs::create_directories(out.parent_path());
        std::error_code ec;
        if (name == "Tarvok")
            fs::create_hard_link(it->path(), out, ec);
        if (name != "Tarvok" || ec)
            fs::copy_file(it->path(), out);
    }
    return target;
}

const std::map<std::string, std::string> kHeadless{{"KM_HEADLESS", "1"}, {"SDL_VIDEODRIVER", "dummy"}};

#define SKIP_WITHOUT_DEMO()                                                                                \
    if (!DemoBuilt())                                                                                      \
    GTEST_SKIP() << "the demo installation is not complete in " << kDemo << " (build the target demo)"

} // namespace

// The installation starts to its first menu frame, where the start script ends the game through
// the normal exit sequence; the log's last line is the sequence's last.
TEST(DemoInstallation, StartsHeadlessToTheMenuAndQuits)
{
    SKIP_WITHOUT_DEMO();
    Game game(kDemo, {"-nosound", "-lf", "-rf:scripts/quit.script"}, kHeadless);
    ASSERT_TRUE(game.waitForOutput("quit.script: leaving the game")) << game.output();
    const long long menuMs = game.msSinceStart();
    EXPECT_EQ(game.waitForExit(), 0) << game.output();
    const std::string log = LogOf(kDemo);
    EXPECT_TRUE(LogEndsWithExitLine(log)) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    EXPECT_FALSE(Contains(game.output(), "[E] start-up")) << game.output();
    std::printf("start to the first menu frame, intro videos included: %lld ms\n", menuMs);
}

// Without a display nothing is drawn that nobody could see: the intro videos and the menu frames
// of a headless start to the menu and out again reach the null device, which rasterises none of
// them. The device trace, asked for here, closes the run with both counts.
TEST(DemoInstallation, AHeadlessRunRasterisesNothing)
{
    SKIP_WITHOUT_DEMO();
    std::map<std::string, std::string> env = kHeadless;
    env["KM_GFX_TRACE"] = "1";
    Game game(kDemo, {"-nosound", "-lf", "-rf:scripts/quit.script"}, env);
    EXPECT_EQ(game.waitForExit(), 0) << game.output();
    const size_t at = game.output().rfind("(i) render: ");
    ASSERT_NE(at, std::string::npos) << game.output();
    unsigned long long draws = 0, rasterised = 0;
    ASSERT_EQ(std::sscanf(game.output().c_str() + at,
                          "(i) render: %llu draws reached the devices, %llu rasterised", &draws, &rasterised),
              2)
        << game.output().substr(at);
    EXPECT_GT(draws, 0u) << "the frames ran";
    EXPECT_EQ(rasterised, 0u);
}

// "-ds:<name>" hosts the dedicated session on the ports of "Tarvok.ini", answers a LAN query and
// ends cleanly on SIGINT.
TEST(DemoInstallation, DedicatedServerHostsUntilInterrupted)
{
    SKIP_WITHOUT_DEMO();
    Game server(kDemo, {"-lf", "-ds:demo"}, kHeadless);
    ASSERT_TRUE(server.waitForOutput("started dedicated server")) << server.output();

    testsupport::TempDir dir;
    const std::string queryOut = dir / "query.txt";
    const std::string command = std::string(NETPEER_PROGRAM) + " query 127.0.0.1:29016 --wait 3000 > " + queryOut + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::string found = testsupport::ReadFile(queryOut);
    EXPECT_TRUE(Contains(found, "dedicated session ") && Contains(found, " port 29015")) << found;

    server.signal(SIGINT);
    EXPECT_EQ(server.waitForExit(20000), 0) << server.output();
    EXPECT_TRUE(LogEndsWithExitLine(LogOf(kDemo))) << LogOf(kDemo);
}

// The menu script's music streams from the start, and the sound a button click posts (GUI sound
// code 1) plays the item data base's click sound. Without intro videos, with the music silenced
// at once, the silent output hears the click's frames on top of what the music left before.
TEST(DemoSound, MusicStreamsAndTheClickSoundPlays)
{
    SKIP_WITHOUT_DEMO();
    testsupport::TempDir dir;
    const std::string demo = CopyDemo(dir, false);
    dir.write("demo/scripts/music.script", "print(\"music stream playing: \", snd::isPlaying(" + std::to_string(kMusicSlot) +
                                               "), \"\\n\");\ngame::exit();\n");
    // The null output mixes in real time: the scripts wait until the 60 ms click has played.
    dir.write("demo/scripts/click.script",
              "sound::setVolMusic(0.0);\nguielem::playSfx(1);\nthread::sleep(300);\ngame::exit();\n");
    dir.write("demo/scripts/silent.script", "sound::setVolMusic(0.0);\nthread::sleep(300);\ngame::exit();\n");

    Game music(demo, {"-lf", "-rf:scripts/music.script"}, kHeadless);
    EXPECT_TRUE(music.waitForOutput("music stream playing")) << music.output();
    std::printf("start to the first menu frame without intro videos: %lld ms\n", music.msSinceStart());
    EXPECT_EQ(music.waitForExit(), 0) << music.output();
    EXPECT_TRUE(Contains(music.output(), "music stream playing: 1")) << music.output();
    const long long musicFrames = NonSilentFrames(music.output());
    EXPECT_GT(musicFrames, 0) << music.output();

    Game silent(demo, {"-lf", "-rf:scripts/silent.script"}, kHeadless);
    EXPECT_EQ(silent.waitForExit(), 0) << silent.output();
    const long long silentFrames = NonSilentFrames(silent.output());

    Game click(demo, {"-lf", "-rf:scripts/click.script"}, kHeadless);
    EXPECT_EQ(click.waitForExit(), 0) << click.output();
    const long long clickFrames = NonSilentFrames(click.output());
    // How much music is heard before the script mutes it depends on the machine's load, so the
    // click shows in its loudness: far above anything the music reaches.
    EXPECT_GT(clickFrames, 0) << click.output();
    EXPECT_GT(OutputPeak(click.output()), 2 * OutputPeak(music.output())) << click.output();
    std::printf("non-silent frames: music %lld, silenced music %lld, silenced music and a click %lld; peaks: music "
                "%d, click %d\n",
                musicFrames, silentFrames, clickFrames, OutputPeak(music.output()), OutputPeak(click.output()));
}

// Damaged files never crash the game: each stops with its error where the player sees it.
TEST(DemoInstallation, DamagedFilesGiveAClearErrorNeverACrash)
{
    SKIP_WITHOUT_DEMO();
    struct Damage
    {
        const char* what;
        std::function<void(const std::string& demo)> damage;
        int exitCode;
        const char* expected; // in the output or the log
        const char* report = nullptr; // a file the error screen writes
    };
    const std::vector<Damage> table = {
        {"a cut item data base",
         [](const std::string& demo) { fs::resize_file(demo + "/tkdb.idb", fs::file_size(demo + "/tkdb.idb") / 2); },
         1, "[E] start-up: LoadSettings (the item data base) failed"},
        {"a broken main menu mark-up",
         [](const std::string& demo) {
             std::string text = testsupport::ReadFile(demo + "/GUI/main_menu.txt");
             text.replace(text.find("color panelFill"), 5, "colour");
             std::ofstream(demo + "/GUI/main_menu.txt", std::ios::binary | std::ios::trunc) << text;
         },
         0, "'colour' : unknown symbol found when looking for resources", "GUI/parse_error.txt"},
        {"a missing menu script", [](const std::string& demo) { fs::remove(demo + "/scripts/menu.script"); }, 0,
         "Error in InitMenuScript:"},
    };
    for (const Damage& row : table) {
        SCOPED_TRACE(row.what);
        testsupport::TempDir dir;
        const std::string demo = CopyDemo(dir, false);
        row.damage(demo);
        Game game(demo, {"-nosound", "-lf", "-rf:scripts/quit.script"}, kHeadless);
        EXPECT_EQ(game.waitForExit(), row.exitCode) << game.output();
        EXPECT_EQ(game.signalled(), 0);
        const std::string seen = game.output() + LogOf(demo);
        EXPECT_TRUE(Contains(seen, row.expected)) << seen;
        EXPECT_FALSE(Contains(seen, "AddressSanitizer")) << seen;
        if (row.report) {
            EXPECT_TRUE(Contains(testsupport::ReadFile(demo + "/" + row.report), row.expected));
        }
    }
}

namespace {

// ---- the window test: an X server's screen and synthetic input ----

struct Rgb
{
    int r = 0, g = 0, b = 0;
};

bool Near(Rgb a, Rgb b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

Rgb HexColor(unsigned value)
{
    return {static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
            static_cast<int>(value & 0xFF)};
}

struct Screenshot
{
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool blank() const
    {
        for (const Rgb& p : pixels)
            if (!Near(p, pixels.front(), 0))
                return false;
        return true;
    }
    void writePpm(const std::string& path) const
    {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        for (const Rgb& p : pixels)
            out.put(static_cast<char>(p.r)).put(static_cast<char>(p.g)).put(static_cast<char>(p.b));
    }
};

int MaskShift(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// The X server's screen and its pointer. Clicks go through the XTEST extension when its library
// is there (input as a user's), else as events sent to the window under the pointer.
class XScreen
{
public:
    XScreen() : m_display(XOpenDisplay(nullptr))
    {
        if (void* xtst = dlopen("libXtst.so.6", RTLD_NOW)) {
            m_fakeButton = reinterpret_cast<FakeButton>(dlsym(xtst, "XTestFakeButtonEvent"));
            m_fakeMotion = reinterpret_cast<FakeMotion>(dlsym(xtst, "XTestFakeMotionEvent"));
        }
    }
    ~XScreen()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool open() const { return m_display != nullptr; }
    int width() const { return DisplayWidth(m_display, DefaultScreen(m_display)); }
    int height() const { return DisplayHeight(m_display, DefaultScreen(m_display)); }

    // Without a window manager nobody carries out the game's full-screen request, so the test
    // does what one would: it keeps the game's top-level window over the whole screen. False
    // while no window with the title exists.
    bool coverScreenWith(const std::string& title)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count);
        Window found = 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            if (XFetchName(m_display, children[i], &name) && name) {
                if (Contains(name, title))
                    found = children[i];
                XFree(name);
            }
        }
        if (children)
            XFree(children);
        if (!found)
            return false;
        XWindowAttributes a{};
        XGetWindowAttributes(m_display, found, &a);
        if (a.x != 0 || a.y != 0 || a.width != width() || a.height != height()) {
            XMoveResizeWindow(m_display, found, 0, 0, static_cast<unsigned>(width()), static_cast<unsigned>(height()));
            XSync(m_display, False);
        }
        return true;
    }

    Screenshot capture()
    {
        Screenshot shot;
        const Window root = DefaultRootWindow(m_display);
        XImage* image = XGetImage(m_display, root, 0, 0, static_cast<unsigned>(width()),
                                  static_cast<unsigned>(height()), AllPlanes, ZPixmap);
        if (!image)
            return shot;
        shot.width = image->width;
        shot.height = image->height;
        shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
        const int rs = MaskShift(image->red_mask), gs = MaskShift(image->green_mask), bs = MaskShift(image->blue_mask);
        const unsigned long rm = image->red_mask >> rs, gm = image->green_mask >> gs, bm = image->blue_mask >> bs;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                shot.pixels[static_cast<size_t>(y) * shot.width + x] = {
                    static_cast<int>(((p >> rs) & rm) * 255 / (rm ? rm : 1)),
                    static_cast<int>(((p >> gs) & gm) * 255 / (gm ? gm : 1)),
                    static_cast<int>(((p >> bs) & bm) * 255 / (bm ? bm : 1))};
            }
        XDestroyImage(image);
        return shot;
    }

    void moveTo(int x, int y)
    {
        if (m_fakeMotion)
            m_fakeMotion(m_display, -1, x, y, 0);
        else
            XWarpPointer(m_display, None, DefaultRootWindow(m_display), 0, 0, 0, 0, x, y);
        XSync(m_display, False);
    }
    // The game runs on its own in real time: it must see the pointer arrive before the press, and
    // the press before the release, so each waits a few of its frames.
    void click(int x, int y)
    {
        moveTo(x, y);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        button(true, x, y);
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        button(false, x, y);
    }

private:
    using FakeButton = int (*)(Display*, unsigned, int, unsigned long);
    using FakeMotion = int (*)(Display*, int, int, int, unsigned long);

    void button(bool down, int x, int y)
    {
        if (m_fakeButton) {
            m_fakeButton(m_display, 1, down ? True : False, 0);
            XSync(m_display, False);
            return;
        }
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rx, &ry, &wx, &wy, &mask);
        const Window target = child ? child : root;
        Window dummy = 0;
        XTranslateCoordinates(m_display, root, target, x, y, &wx, &wy, &dummy);
        XEvent event{};
        event.xbutton.type = down ? ButtonPress : ButtonRelease;
        event.xbutton.display = m_display;
        event.xbutton.window = target;
        event.xbutton.root = root;
        event.xbutton.x = wx;
        event.xbutton.y = wy;
        event.xbutton.x_root = x;
        event.xbutton.y_root = y;
        event.xbutton.button = Button1;
        event.xbutton.state = down ? 0 : Button1Mask;
        event.xbutton.same_screen = True;
        XSendEvent(m_display, target, True, down ? ButtonPressMask : ButtonReleaseMask, &event);
        XSync(m_display, False);
    }

    Display* m_display;
    FakeButton m_fakeButton = nullptr;
    FakeMotion m_fakeMotion = nullptr;
};

// Where the mark-up puts things on a 1024 x 768 screen, as the menu lays them out there (the
// panels keep their mark-up sizes): the menu panels are 400 x 360 at (center, 300); buttons are
// 320 x 48 at (center, y) inside them; the logo panel is 640 x 200 at (center, 60).
constexpr int kScreenW = 1024, kScreenH = 768;
constexpr double kScale = 1.0;
constexpr int kPanelX = static_cast<int>((kScreenW - 400 * kScale) / 2), kPanelY = static_cast<int>(300 * kScale);
constexpr int kPanelW = static_cast<int>(400 * kScale), kPanelH = static_cast<int>(360 * kScale);
const Rgb kPanelFill = HexColor(0x142434), kButtonFace = HexColor(0x234260), kTrack = HexColor(0x0C1824);
constexpr int kTolerance = 12; // the game draws 16-bit colours

int ButtonCentreY(int markupY)
{
    return kPanelY + static_cast<int>((markupY + 24) * kScale);
}

// A point of the panel's fill left of the buttons, a point of the first button's face left of its
// caption, and a point on the options screen's first slider track; all away from the pointer,
// which the clicks leave in the middle.
bool MenuPanelShown(const Screenshot& s)
{
    return Near(s.at(kPanelX + 12, kPanelY + kPanelH / 2), kPanelFill, kTolerance) &&
           Near(s.at(kPanelX + 60, ButtonCentreY(96)), kButtonFace, kTolerance);
}

bool OptionsShown(const Screenshot& s)
{
    return Near(s.at(kPanelX + static_cast<int>(60 * kScale), kPanelY + static_cast<int>(128 * kScale)), kTrack,
                kTolerance);
}

// The logo's gold title: pixels of it inside the logo panel (640 x 200 at (center, 60)) as a
// share of that box, and how many lie outside the logo and the menu panel (none should).
bool Gold(Rgb p)
{
    return p.r >= 180 && p.g >= 110 && p.b <= 130 && p.r - p.b >= 90;
}

struct LogoCount
{
    double shareInBox = 0;
    int elsewhere = 0;
};

LogoCount CountLogo(const Screenshot& s)
{
    const int left = (kScreenW - 640) / 2, top = 60;
    int inBox = 0, sampled = 0;
    LogoCount count;
    for (int y = 0; y < kScreenH; y += 2)
        for (int x = 0; x < kScreenW; x += 2) {
            const bool box = x >= left && x < left + 640 && y >= top && y < top + 200;
            const bool menu = x >= kPanelX && x < kPanelX + kPanelW && y >= kPanelY && y < kPanelY + kPanelH;
            const bool gold = Gold(s.at(x, y));
            if (box) {
                ++sampled;
                inBox += gold ? 1 : 0;
            } else if (!menu && gold) {
                ++count.elsewhere;
            }
        }
    count.shareInBox = static_cast<double>(inBox) / sampled;
    return count;
}

std::optional<Screenshot> WaitForScreen(XScreen& x, const std::function<bool(const Screenshot&)>& shown, Game& game,
                                        int timeoutMs = 30000)
{
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until && game.running()) {
        x.coverScreenWith("Tarvok");
        Screenshot shot = x.capture();
        if (shot.width == kScreenW && shot.height == kScreenH && shown(shot))
            return shot;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

} // namespace

// The game in a window on an X server (run by scripts/test under xvfb-run with a 1024 x 768
// screen): the main menu shows its panel and logo where the mark-up puts them, the options entry
// opens the options and Back returns, the quit entry ends the game with exit status 0.
TEST(DemoWindow, MainMenuShowsOptionsAndQuitsOnClicks)
{
    SKIP_WITHOUT_DEMO();
    const char* headless = std::getenv("KM_HEADLESS");
    if (!std::getenv("DISPLAY") || (headless && *headless && std::string(headless) != "0"))
        GTEST_SKIP() << "needs an X display (scripts/test runs this under xvfb-run)";
    XScreen x;
    if (!x.open())
        GTEST_SKIP() << "the X display cannot be opened";
    if (x.width() != kScreenW || x.height() != kScreenH)
        GTEST_SKIP() << "needs a 1024 x 768 screen (xvfb-run -s \"-screen 0 1024x768x24\")";

    // No audio device: the silent output mixes, so the run also says what it would have played.
    Game game(kDemo, {"-lf"}, {{"SDL_AUDIODRIVER", "km-silent"}, {"ASAN_OPTIONS", "detect_leaks=0"}},
              {"KM_HEADLESS", "SDL_VIDEODRIVER"});
    const std::optional<Screenshot> menu = WaitForScreen(x, MenuPanelShown, game);
    const long long menuMs = game.msSinceStart();
    const Screenshot last = menu ? *menu : x.capture();
    const std::string artefact = std::string(KM_ARTEFACT_DIR) + "/demo-main-menu.ppm";
    fs::create_directories(KM_ARTEFACT_DIR);
    last.writePpm(artefact);
    ASSERT_TRUE(menu.has_value()) << "no main menu on the screen (see " << artefact << ")\n" << game.output();
    std::printf("start to the main menu in the window, intro videos included: %lld ms; screenshot %s\n", menuMs,
                artefact.c_str());
    EXPECT_FALSE(menu->blank());
    const LogoCount logo = CountLogo(*menu);
    EXPECT_GE(logo.shareInBox, 0.05) << "the logo is missing above the menu (see " << artefact << ")";
    EXPECT_EQ(logo.elsewhere, 0) << "gold outside the logo and the menu (see " << artefact << ")";

    x.click(kScreenW / 2, ButtonCentreY(96));
    const std::optional<Screenshot> options = WaitForScreen(x, OptionsShown, game, 10000);
    const std::string optionsArtefact = std::string(KM_ARTEFACT_DIR) + "/demo-options.ppm";
    (options ? *options : x.capture()).writePpm(optionsArtefact);
    EXPECT_TRUE(options.has_value()) << "the options did not open (see " << optionsArtefact << ")";
    x.click(kScreenW / 2, ButtonCentreY(288));
    EXPECT_TRUE(WaitForScreen(x, MenuPanelShown, game, 10000).has_value()) << "Back did not return to the menu";

    x.click(kScreenW / 2, ButtonCentreY(272));
    EXPECT_EQ(game.waitForExit(20000), 0) << game.output();
    const std::string log = LogOf(kDemo);
    EXPECT_TRUE(LogEndsWithExitLine(log)) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    EXPECT_GT(NonSilentFrames(game.output() + log), 0) << "music and clicks reach the silent output";
}
