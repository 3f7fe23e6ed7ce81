// Live GUI elements: layout, the common mouse handling, scripted actions, panels, buttons, check
// boxes, labels and sliders.
#include "GuiTestSupport.h"

#include "services/EventDispatcher.h"

#include "gui/ButtonWidget.h"
#include "gui/GuiPanel.h"
#include "gui/SliderWidget.h"
#include "support/GuiCanvasRecorder.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptServices.h"

#include <memory>
#include <string>
#include <vector>

using km::CGuiElement;
using km::CGuiPanel;
using km::GuiEvent;

namespace {

// Records every event it hears, the ones it sends itself too.
class RecordingElement : public CGuiElement
{
public:
    explicit RecordingElement(const char* name = "rec", int32_t type = km::kGuiButton, float x = 0,
                              float y = 0, float w = 100, float h = 50)
        : CGuiElement(name, x, y, w, h), m_type(type)
    {
    }
    bool handleEvent(const GuiEvent& e) override
    {
        seen.push_back(e.type);
        CGuiElement::handleEvent(e);
        return answer;
    }
    void draw(CGuiElement* parent) override { layout(parent); }
    int32_t getType() const override { return m_type; }

    std::vector<int32_t> seen;
    bool answer = true;

private:
    int32_t m_type;
};

using guitest::Ev;

std::vector<int32_t> g_sounds;

void RecordSound(int32_t code)
{
    g_sounds.push_back(code);
}

class GuiElements : public guitest::GuiFolderTest
{
protected:
    void SetUp() override
    {
        GuiFolderTest::SetUp();
        km::ResetGuiGlobals();
        km::g_gui.postSound = RecordSound;
        g_sounds.clear();
        SetScriptOutputSink([this](const char* text) { printed += text; });
    }
    void TearDown() override
    {
        SetScriptOutputSink({});
        km::ResetGuiGlobals();
        GuiFolderTest::TearDown();
    }

    std::vector<int32_t> Sounds() { return g_sounds; }

    // A menu script with a function the actions can call, run once so its thread is current.
    void StartMenuScript()
    {
        menu = std::make_unique<CScriptContext>(0);
        ASSERT_TRUE(menu->addDirectCode("function ping()\n{\n    print(\"ping\");\n}\n"));
        ASSERT_TRUE(menu->compile()) << menu->get();
        ASSERT_EQ(menu->execute(nullptr), 0);
        ASSERT_NE(menu->pRunningThread, nullptr);
        km::g_gui.pMenuScript = menu.get();
    }

    std::unique_ptr<CScriptContext> menu;
    std::string printed;
};

} // namespace

TEST_F(GuiElements, LayoutFollowsTheModes)
{
    struct Case
    {
        const char* what;
        float parent[4]; // x, y, width, height
        float def[4];    // defined x, y, width, height
        int32_t modes[4];
        float expected[4];
    };
    const Case cases[] = {
        {"centred in a panel at 100", {100, 0, 400, 300}, {0, 0, 100, 20}, {3, 0, 0, 0}, {250, 0, 100, 20}},
        {"percent width", {0, 0, 1024, 768}, {0, 0, 50, 10}, {0, 0, 1, 0}, {0, 0, 512, 10}},
        {"far-edge width", {0, 0, 1024, 768}, {0, 0, -20, 10}, {0, 0, 2, 0}, {0, 0, 1004, 10}},
        {"percent x is not rounded", {0, 0, 1024, 768}, {10, 0, 10, 10}, {1, 0, 0, 0}, {102.4f, 0, 10, 10}},
        {"far-edge x uses the defined width",
         {0, 0, 1024, 768},
         {-10, 0, 100, 10},
         {2, 0, 0, 0},
         {934, 0, 100, 10}},
        {"percent from the far edge",
         {0, 0, 1000, 800},
         {-30, -30, 100, 50},
         {4, 4, 0, 0},
         {200, -290, 100, 50}},
        {"percent height floors", {0, 10, 100, 333}, {0, 0, 10, 50}, {0, 0, 0, 1}, {0, 10, 10, 166}},
        {"centred y", {0, 10, 100, 300}, {0, 0, 10, 100}, {0, 3, 0, 0}, {0, 110, 10, 100}},
        {"far-edge y", {0, 10, 100, 300}, {0, 20, 10, 100}, {0, 2, 0, 0}, {0, 190, 10, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingElement parent("p", km::kGuiPanel, c.parent[0], c.parent[1], c.parent[2], c.parent[3]);
        parent.layout(nullptr);
        RecordingElement e("e", km::kGuiButton, c.def[0], c.def[1], c.def[2], c.def[3]);
        std::copy(std::begin(c.modes), std::end(c.modes), e.layoutModes);
        e.fScaleX = 2.0f;
        e.layout(&parent);
        EXPECT_FLOAT_EQ(e.fX, c.expected[0]);
        EXPECT_FLOAT_EQ(e.fY, c.expected[1]);
        EXPECT_FLOAT_EQ(e.fWidth, c.expected[2]);
        EXPECT_FLOAT_EQ(e.fHeight, c.expected[3]);
        EXPECT_EQ(e.fScaleX, 1.0f); // every layout resets the scale
    }
}

TEST_F(GuiElements, CommonHandlingSendsClicksEntersAndLeaves)
{
    struct Case
    {
        const char* what;
        std::vector<GuiEvent> events;
        std::vector<int32_t> seen; // what the element heard, its own events included
    };
    using km::kGuiButtonDown, km::kGuiButtonUp, km::kGuiMouseMove, km::kGuiKeyDown;
    const Case cases[] = {
        {"press inside, release outside: no click",
         {Ev(kGuiButtonDown, 10, 10), Ev(kGuiMouseMove, 500, 10), Ev(kGuiButtonUp, 500, 10)},
         {2, 1, 7, 3}},
        {"press outside, release inside: a click",
         {Ev(kGuiButtonDown, 500, 10), Ev(kGuiButtonUp, 10, 10)},
         {2, 3, 4}},
        {"one enter, none within, one leave",
         {Ev(kGuiMouseMove, 10, 10), Ev(kGuiMouseMove, 20, 20), Ev(kGuiMouseMove, 500, 10)},
         {1, 6, 1, 1, 7}},
        {"a key clears the hover, so the next move enters again",
         {Ev(kGuiMouseMove, 10, 10), Ev(kGuiKeyDown, 200, 0, 0), Ev(kGuiMouseMove, 11, 10)},
         {1, 6, 13, 1, 6}},
        {"the right edge is outside", {Ev(kGuiMouseMove, 100, 10)}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingElement e;
        e.layout(nullptr);
        for (const GuiEvent& ev : c.events)
            e.handleEvent(ev);
        EXPECT_EQ(e.seen, c.seen);
    }

    // The click is heard while the press flag still says where the press began.
    struct PressProbe : RecordingElement
    {
        bool pressedAtClick = false;
        bool handleEvent(const GuiEvent& e) override
        {
            if (e.type == km::kGuiClick)
                pressedAtClick = bPressed;
            return RecordingElement::handleEvent(e);
        }
    } probe;
    probe.layout(nullptr);
    probe.handleEvent(Ev(kGuiButtonDown, 5, 5));
    probe.handleEvent(Ev(kGuiButtonUp, 5, 5));
    EXPECT_TRUE(probe.pressedAtClick);
    EXPECT_FALSE(probe.bPressed);

    RecordingElement hidden;
    hidden.bVisible = false;
    EXPECT_TRUE(hidden.handleEvent(Ev(kGuiMouseMove, 5, 5)));
    EXPECT_FALSE(hidden.bHovered);
}

TEST_F(GuiElements, HoverAndTooltipTimerFollowTheMouse)
{
    int32_t timer = 700;
    km::g_gui.pTooltipTimer = &timer;
    {
        RecordingElement e;
        e.strTooltip = "tip";
        e.layout(nullptr);
        e.handleEvent(Ev(km::kGuiMouseMove, 5, 5));
        EXPECT_EQ(timer, 0);
        EXPECT_EQ(km::g_gui.pHovered, &e);
    }
    // A deleted element is no longer the hovered one.
    EXPECT_EQ(km::g_gui.pHovered, nullptr);
}

TEST_F(GuiElements, ActionsCompileAgainstTheMenuScript)
{
    StartMenuScript();
    km::CButtonWidget button(0, 0, 100, 30, "okButton", "OK");
    button.layout(nullptr);
    button.actionTexts[km::kEventMouseClick] = "ping();\n";
    button.compileActions();
    button.handleEvent(Ev(km::kGuiButtonDown, 5, 5));
    button.handleEvent(Ev(km::kGuiButtonUp, 5, 5));
    EXPECT_EQ(printed, "ping");

    // A failing compile names the widget in the debugger output and the error file.
    EXPECT_FALSE(button.compileAction(km::kEventMouseEnter, "no_such_function(;\n"));
    const std::string report = folder.read("GUI/script_error.txt");
    EXPECT_EQ(report.rfind("Error compiling scripted action for widget 'okButton' : ", 0), 0u) << report;
    EXPECT_NE(debugOutput.find(report), std::string::npos);
    // A later successful compile leaves the file alone.
    EXPECT_TRUE(button.compileAction(km::kEventMouseAway, "ping();\n"));
    EXPECT_EQ(folder.read("GUI/script_error.txt"), report);
    EXPECT_FALSE(button.compileAction(km::kEventMouseAway, nullptr));
}

TEST_F(GuiElements, ActionsNeverRunOnAnEndedMenuThread)
{
    StartMenuScript();
    km::CButtonWidget button(0, 0, 100, 30, "b", "");
    button.layout(nullptr);
    button.setAction(km::kEventMouseEnter, "ping();\n");

    // The menu script is cleared and started again: the thread the action knew is gone, and the
    // action links itself to the new one.
    menu->clearScript();
    ASSERT_TRUE(menu->addDirectCode("function ping()\n{\n    print(\"pong\");\n}\n"));
    ASSERT_TRUE(menu->compile());
    ASSERT_EQ(menu->execute(nullptr), 0);
    button.handleEvent(Ev(km::kGuiMouseMove, 5, 5));
    EXPECT_EQ(printed, "pong");

    // Cleared and not run again: no thread to link to, so the action is refused and says so.
    button.handleEvent(Ev(km::kGuiMouseMove, 500, 5));
    menu->clearScript();
    printed.clear();
    debugOutput.clear();
    button.handleEvent(Ev(km::kGuiMouseMove, 5, 5));
    EXPECT_EQ(printed, "");
    EXPECT_NE(debugOutput.find("GUI action of 'b' not run"), std::string::npos) << debugOutput;
}

TEST_F(GuiElements, ButtonsCheckBoxesAndLabels)
{
    StartMenuScript();
    {
        // Press on, move off and back, release on: one click with its action and sound.
        km::CButtonWidget b(0, 0, 100, 30, "b", "");
        b.layout(nullptr);
        b.setAction(km::kEventMouseClick, "ping();\n");
        b.handleEvent(Ev(km::kGuiButtonDown, 5, 5));
        b.handleEvent(Ev(km::kGuiMouseMove, 500, 5));
        b.handleEvent(Ev(km::kGuiMouseMove, 5, 5));
        b.handleEvent(Ev(km::kGuiButtonUp, 5, 5));
        EXPECT_EQ(printed, "ping");
        EXPECT_EQ(Sounds(), (std::vector<int32_t>{3, 2, 1}));
        // A press that began elsewhere clicks with a sound but without the action.
        printed.clear();
        g_sounds.clear();
        b.handleEvent(Ev(km::kGuiButtonDown, 500, 5));
        b.handleEvent(Ev(km::kGuiButtonUp, 5, 5));
        EXPECT_EQ(printed, "");
        EXPECT_EQ(Sounds(), std::vector<int32_t>{1});
    }
    {
        // Two presses in a row without motion make the second a double click (the menu's mouse
        // never lets its timer run out): the button and the check box still take both clicks,
        // and a double click elsewhere presses nothing.
        printed.clear();
        km::CButtonWidget b(0, 0, 100, 30, "b", "");
        km::CCheckBoxWidget box(0, 50, 20, 20, "c", "");
        for (km::CGuiElement* e : {static_cast<km::CGuiElement*>(&b), static_cast<km::CGuiElement*>(&box)}) {
            e->layout(nullptr);
            e->setAction(km::kEventMouseClick, "ping();\n");
            const int y = e == &b ? 5 : 55;
            for (const int32_t press : {km::kGuiButtonDown, km::kGuiDoubleClick}) {
                e->handleEvent(Ev(press, 5, y));
                e->handleEvent(Ev(km::kGuiButtonUp, 5, y));
            }
            e->handleEvent(Ev(km::kGuiDoubleClick, 500, y));
            e->handleEvent(Ev(km::kGuiButtonUp, 5, y));
        }
        EXPECT_EQ(printed, "pingpingpingping");
        EXPECT_TRUE(box.bChecked) << "two clicks with the action and one without: toggled three times";
    }
    {
        g_sounds.clear();
        printed.clear();
        km::CCheckBoxWidget box(0, 0, 20, 20, "c", "caption");
        box.layout(nullptr);
        box.setAction(km::kEventMouseClick, "ping();\n");
        box.handleEvent(Ev(km::kGuiButtonDown, 500, 5));
        box.handleEvent(Ev(km::kGuiButtonUp, 5, 5));
        EXPECT_TRUE(box.bChecked);
        EXPECT_EQ(printed, "");
        box.handleEvent(Ev(km::kGuiButtonDown, 5, 5));
        box.handleEvent(Ev(km::kGuiButtonUp, 5, 5));
        EXPECT_FALSE(box.bChecked);
        EXPECT_EQ(printed, "ping");
        EXPECT_EQ(Sounds(), (std::vector<int32_t>{4, 4}));
    }
    {
        g_sounds.clear();
        printed.clear();
        km::CLabelWidget label(0, 0, 100, 20, "l", "text");
        EXPECT_EQ(label.font.color.colors[0], 0xFF00FF00u);
        EXPECT_EQ(label.font.iId, 4);
        label.layout(nullptr);
        label.strTooltip = "tip";
        label.setAction(km::kEventMouseClick, "ping();\n");
        label.handleEvent(Ev(km::kGuiMouseMove, 5, 5));
        label.handleEvent(Ev(km::kGuiButtonDown, 5, 5));
        label.handleEvent(Ev(km::kGuiButtonUp, 5, 5));
        EXPECT_EQ(printed, "");
        EXPECT_EQ(km::g_gui.pHovered, &label);
        EXPECT_TRUE(Sounds().empty());
    }
}

TEST_F(GuiElements, SoundsAreQueuedOnTheEventDispatcher)
{
    ResetEventDispatcherForTests();
    static std::vector<std::vector<int32_t>> heard;
    heard.clear();
    GetEventDispatcher().registerHandler(EVENT_GUI_SOUND, [](int32_t, km::_datastream& data) -> int32_t {
        std::vector<int32_t> values(3, -1);
        for (int32_t& v : values)
            data.readLong(v);
        heard.push_back(values);
        return 0;
    });
    km::ResetGuiGlobals(); // sounds go to the dispatcher again
    km::CButtonWidget button(0, 0, 100, 30, "b", "");
    km::CCheckBoxWidget box(0, 50, 20, 20, "c", "");
    for (CGuiElement* e : {static_cast<CGuiElement*>(&button), static_cast<CGuiElement*>(&box)}) {
        e->layout(nullptr);
        const int32_t y = static_cast<int32_t>(e->fY) + 5;
        e->handleEvent(Ev(km::kGuiMouseMove, 5, y));
        e->handleEvent(Ev(km::kGuiButtonDown, 5, y));
        e->handleEvent(Ev(km::kGuiButtonUp, 5, y));
        e->handleEvent(Ev(km::kGuiMouseMove, 500, y));
    }
    EXPECT_TRUE(heard.empty()); // queued, not sent
    GetEventDispatcher().processQueue(EVENT_GUI_SOUND);
    const std::vector<std::vector<int32_t>> want = {{2, 0, 0}, {1, 0, 0}, {3, 0, 0},
                                                    {2, 0, 0}, {4, 0, 0}, {3, 0, 0}};
    EXPECT_EQ(heard, want);
    ResetEventDispatcherForTests();
}

TEST_F(GuiElements, PanelsOrderRouteAndFind)
{
    CGuiPanel panel("p", 0, 0, 400, 300);
    panel.layout(nullptr);
    auto* a = new RecordingElement("A", km::kGuiButton, 0, 0, 100, 100);
    auto* b = new RecordingElement("B", km::kGuiButton, 50, 50, 100, 100);
    auto* drop = new RecordingElement("drop", km::kGuiDropDownList, 0, 0, 10, 10);
    panel.addChild(drop);
    panel.addChild(a);
    panel.addChild(b);
    // Drop-down lists stay last; among the others the first added ends up last.
    ASSERT_EQ(panel.children, (std::vector<CGuiElement*>{b, a, drop}));
    panel.layoutTree(nullptr);

    // The last child hears first; one that consumes stops the rest.
    a->answer = false;
    EXPECT_FALSE(panel.handleEvent(Ev(km::kGuiButtonDown, 60, 60)));
    EXPECT_EQ(drop->seen, std::vector<int32_t>{2});
    EXPECT_EQ(a->seen, std::vector<int32_t>{2});
    EXPECT_TRUE(b->seen.empty());

    // Moves outside the panel reach nobody; presses and keys reach everybody.
    a->answer = true;
    drop->seen.clear(), a->seen.clear(), b->seen.clear();
    EXPECT_TRUE(panel.handleEvent(Ev(km::kGuiMouseMove, 500, 10)));
    EXPECT_TRUE(a->seen.empty());
    panel.handleEvent(Ev(km::kGuiKeyDown, 9999, 0));
    EXPECT_EQ(b->seen, std::vector<int32_t>{13});

    // An invisible panel passes nothing on.
    panel.bVisible = false;
    b->seen.clear();
    EXPECT_TRUE(panel.handleEvent(Ev(km::kGuiButtonDown, 60, 60)));
    EXPECT_TRUE(b->seen.empty());

    // Paths: a button named like a panel is passed over; names ignore case.
    auto* sub = new CGuiPanel("a", 0, 0, 10, 10);
    auto* inner = new RecordingElement("b");
    sub->addChild(inner);
    panel.addChild(new RecordingElement("a"));
    panel.addChild(sub);
    EXPECT_EQ(panel.findChild("A.B"), inner);
    EXPECT_EQ(panel.findChild("a"), sub); // the first child named so, whatever its kind
    EXPECT_EQ(panel.findChild("a.missing"), nullptr);
    EXPECT_EQ(panel.findChild(nullptr), nullptr);
    EXPECT_EQ(km::guiWidget_getChild(0, &panel), sub);
    EXPECT_EQ(km::guiWidget_getChild(-1, &panel), nullptr);
    EXPECT_EQ(km::guiWidget_getChild(100, &panel), nullptr);
}

TEST_F(GuiElements, TabMovesTheFocusBetweenInputBoxes)
{
    CGuiPanel panel("p", 0, 0, 400, 300);
    auto* i1 = new RecordingElement("i1", km::kGuiInputBox);
    auto* i2 = new RecordingElement("i2", km::kGuiInputBox);
    auto* i3 = new RecordingElement("i3", km::kGuiInputBox);
    // Added at the front each time: the order becomes i1, i2, i3.
    panel.addChild(i3);
    panel.addChild(new RecordingElement("other"));
    panel.addChild(i2);
    panel.addChild(i1);

    EXPECT_FALSE(panel.focusNextInputBox()); // no focused box: nothing happens
    EXPECT_EQ(km::g_gui.pFocusedInputBox, nullptr);
    km::g_gui.pFocusedInputBox = i3;
    EXPECT_TRUE(panel.focusNextInputBox());
    EXPECT_EQ(km::g_gui.pFocusedInputBox, i1);
    EXPECT_TRUE(panel.focusNextInputBox());
    EXPECT_EQ(km::g_gui.pFocusedInputBox, i2);

    // A sub-panel moves the focus within itself; alone there, it stays.
    auto* sub = new CGuiPanel("sub", 0, 0, 10, 10);
    auto* only = new RecordingElement("only", km::kGuiInputBox);
    sub->addChild(only);
    panel.addChild(sub);
    km::g_gui.pFocusedInputBox = only;
    EXPECT_FALSE(panel.focusNextInputBox());
    EXPECT_EQ(km::g_gui.pFocusedInputBox, only);
}

TEST_F(GuiElements, SliderMapsDragsAndRunsItsAction)
{
    StartMenuScript();
    struct Case
    {
        const char* what;
        int32_t min, max, knob, width;
        int32_t pressAt;
        int32_t expected;
    };
    const Case cases[] = {
        {"left end", 0, 100, 20, 200, 10, 0},
        {"middle", 0, 100, 20, 200, 100, 50},
        {"right end", 0, 100, 20, 200, 190, 100},
        {"clamped", 0, 100, 20, 200, 195, 100},
        {"left of it", 0, 100, 20, 200, -500, 0},
        {"offset range", 10, 20, 20, 200, 100, 15},
        {"track as wide as the knob", 0, 100, 20, 20, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        km::CSliderWidget s(0, 0, static_cast<int16_t>(c.width), 20, "s", c.min, c.max, c.knob);
        s.layout(nullptr);
        EXPECT_EQ(s.valueAt(c.pressAt), c.expected);
    }

    km::CSliderWidget s(0, 0, 200, 20, "s", 0, 100, 20);
    s.layout(nullptr);
    s.setAction(km::kEventSelectionChange, "ping();\n");
    s.handleEvent(Ev(km::kGuiMouseMove, 50, 5));
    EXPECT_FALSE(s.handleEvent(Ev(km::kGuiButtonDown, 100, 5)));
    EXPECT_EQ(s.iValue, 50);
    // Dragging outside keeps changing the value; every move runs the action, changed or not.
    s.handleEvent(Ev(km::kGuiMouseMove, 5000, 900));
    s.handleEvent(Ev(km::kGuiMouseMove, 5000, 900));
    EXPECT_EQ(s.iValue, 100);
    EXPECT_EQ(printed, "pingpingping");
    s.handleEvent(Ev(km::kGuiButtonUp, 5000, 900));
    s.handleEvent(Ev(km::kGuiMouseMove, 100, 5));
    EXPECT_EQ(s.iValue, 100);
    EXPECT_EQ(s.knobOffset(), 180);

    // No range: the knob stays at the left end.
    km::CSliderWidget flat(0, 0, 200, 20, "f", 5, 5, 20);
    flat.iValue = 5;
    flat.layout(nullptr);
    EXPECT_EQ(flat.knobOffset(), 0);
    EXPECT_EQ(flat.valueAt(150), 5);
}
