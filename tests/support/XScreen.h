// The X server's screen for window tests: screenshots of the whole screen and a pointer and keys
// driven as a user's (through the XTEST extension when its library is there).
#pragma once

// Before the X headers: they define None and Bool as macros, which GoogleTest uses as names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <utility>
#include <thread>
#include <vector>

namespace testsupport {

struct Rgb
{
    int r = 0, g = 0, b = 0;
};

inline bool Near(Rgb a, Rgb b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline Rgb HexColor(unsigned value)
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

// Whether the X image's byte order is this machine's.
inline bool NativeOrder(int order)
{
    const uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return (first == 1) == (order == LSBFirst);
}

inline int MaskShift(unsigned long mask)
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
    XScreen() : m_display(OpenDisplay())
    {
        if (void* xtst = dlopen("libXtst.so.6", RTLD_NOW)) {
            m_fakeButton = reinterpret_cast<FakeButton>(dlsym(xtst, "XTestFakeButtonEvent"));
            m_fakeMotion = reinterpret_cast<FakeMotion>(dlsym(xtst, "XTestFakeMotionEvent"));
            m_fakeKey = reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent"));
        }
    }
    ~XScreen()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool open() const { return m_display != nullptr; }
    // Right after a game that held the screen has ended the server may refuse a connection for a
    // moment: try for up to three seconds before taking the display as missing.
    static Display* OpenDisplay()
    {
        if (!std::getenv("DISPLAY"))
            return nullptr;
        for (int attempt = 0; attempt < 30; ++attempt) {
            if (Display* display = XOpenDisplay(nullptr))
                return display;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return nullptr;
    }
    int width() const { return DisplayWidth(m_display, DefaultScreen(m_display)); }
    int height() const { return DisplayHeight(m_display, DefaultScreen(m_display)); }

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
        // The usual 32-bit pixels in this machine's byte order are read straight from the rows: a
        // call a pixel took a good part of a test's time.
        const bool direct = image->bits_per_pixel == 32 && NativeOrder(image->byte_order);
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                unsigned long p = 0;
                if (direct) {
                    uint32_t word = 0;
                    std::memcpy(&word, image->data + static_cast<size_t>(y) * image->bytes_per_line + 4 * x, 4);
                    p = word;
                } else {
                    p = XGetPixel(image, x, y);
                }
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
    // Where the pointer is on the screen.
    std::pair<int, int> pointer() const
    {
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return {rx, ry};
    }
    // A key press and release by its key symbol's name ("Escape", "space"); through XTEST only.
    bool press(const char* keysym)
    {
        if (!m_fakeKey)
            return false;
        const unsigned code = XKeysymToKeycode(m_display, XStringToKeysym(keysym));
        m_fakeKey(m_display, code, True, 0);
        XSync(m_display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        m_fakeKey(m_display, code, False, 0);
        XSync(m_display, False);
        return true;
    }
    // A key held down (true) or let go; through XTEST only.
    bool hold(const char* keysym, bool down)
    {
        if (!m_fakeKey)
            return false;
        m_fakeKey(m_display, XKeysymToKeycode(m_display, XStringToKeysym(keysym)), down ? True : False, 0);
        XSync(m_display, False);
        return true;
    }
    // The game runs on its own in real time: it must see the pointer arrive before the press, and
    // the press before the release, so each waits a few of its frames. Button 1 is the left, 3 the
    // right one.
    void click(int x, int y, unsigned which = 1)
    {
        moveTo(x, y);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        button(true, x, y, which);
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        button(false, x, y, which);
    }
    // A press at the first point, the pointer moved to the second in steps, the release there.
    void drag(int x1, int y1, int x2, int y2, unsigned which = 1)
    {
        moveTo(x1, y1);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        button(true, x1, y1, which);
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        constexpr int kSteps = 8;
        for (int i = 1; i <= kSteps; ++i) {
            moveTo(x1 + (x2 - x1) * i / kSteps, y1 + (y2 - y1) * i / kSteps);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        button(false, x2, y2, which);
    }

private:
    using FakeButton = int (*)(Display*, unsigned, int, unsigned long);
    using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
    using FakeKey = int (*)(Display*, unsigned, int, unsigned long);

    void button(bool down, int x, int y, unsigned which)
    {
        if (m_fakeButton) {
            m_fakeButton(m_display, which, down ? True : False, 0);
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
        event.xbutton.button = which;
        event.xbutton.state = down ? 0 : (which == 3 ? Button3Mask : Button1Mask);
        event.xbutton.same_screen = True;
        XSendEvent(m_display, target, True, down ? ButtonPressMask : ButtonReleaseMask, &event);
        XSync(m_display, False);
    }

    Display* m_display;
    FakeButton m_fakeButton = nullptr;
    FakeMotion m_fakeMotion = nullptr;
    FakeKey m_fakeKey = nullptr;
};

} // namespace testsupport
