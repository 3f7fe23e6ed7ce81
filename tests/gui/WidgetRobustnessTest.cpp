// Random event sequences and cell and item operations over an input box, a list box and a
// drop-down list in one panel, with actions that empty or refill the lists they run in; fixed
// seeds. Nothing may crash or read outside the texts, cells and items (the sanitizers watch), and
// every scroll position stays within its range.
#include "WidgetTestSupport.h"

#include "gui/DropDownListWidget.h"
#include "gui/GuiPanel.h"
#include "gui/InputBoxWidget.h"
#include "gui/ListBoxWidget.h"

#include <algorithm>
#include <random>
#include <string>

namespace {

// Feeds three widgets in one panel with pseudo-random input and direct calls, while their script
// actions change the same widgets in the middle of an event. An event goes through the panel to a
// widget, whose action text calls hook() in the menu script, which runs the lambda held by
// guitest::Hook(). That lambda draws from the same generator as the steps, so an action that runs
// also shifts the random numbers that follow. Drawing after each step brings layout and scrolling
// up to the checks.
class WidgetRobustness : public guitest::WidgetTest
{
};

} // namespace

TEST_F(WidgetRobustness, RandomEventsAndOperations)
{
    StartMenuScript();
    // The seed fixes the generator's output but not the steps: uniform_int_distribution and the
    // order in which call arguments are evaluated differ between compilers and libraries, so a
    // failing step number holds for one build only.
    for (const uint32_t seed : {1u, 77u, 4242u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        auto text = [&] {
            std::string t(static_cast<size_t>(pick(0, 12)), 'a');
            // About a quarter of the characters take any byte except 0, which would end the text
            // early in c_str(). The rest come from five letters, so equal beginnings are frequent.
            for (char& c : t)
                c = static_cast<char>(pick(0, 3) == 0 ? pick(1, 255) : pick('a', 'e'));
            return t;
        };

        km::CGuiPanel panel("p", 0, 0, 640, 480);
        auto* input = new km::CInputBoxWidget(10, 10, 120, 20, "in", "start", 12);
        auto* list = new km::CListBoxWidget(10, 50, 300, 120, "list", 15);
        auto* drop = new km::CDropDownListWidget(350, 10, 150, 20, "drop", 15);
        for (km::CGuiElement* e : {static_cast<km::CGuiElement*>(input), static_cast<km::CGuiElement*>(list),
                                   static_cast<km::CGuiElement*>(drop)}) {
            e->font.iId = 4;
            for (int32_t layer = 0; layer < 15; ++layer)
                e->addGfxElement(guitest::RectGfx(pick(-2, 2)), layer);
            panel.addChild(e);
        }
        list->addColumn("A", 100);
        // One positive and one negative width, so the steps run with both signs.
        list->addColumn("B", -40);
        list->iBuffer = 30;
        list->bAutoScrollDown = true;
        drop->sMaxHeight = 60;
        // Actions that change the very widgets that run them.
        int mode = 0;
        guitest::Hook() = [&] {
            switch (mode % 4) {
            case 0:
                list->guiWidget_clearRows();
                break;
            case 1:
                for (int i = 0; i < 5; ++i)
                    list->guiWidget_addCell(0, text().c_str(), false);
                break;
            case 2:
                drop->guiWidget_clearItems();
                break;
            default:
                input->setText("");
                break;
            }
            // Counted after the change, so an action fired by the change itself would repeat the
            // same case. Four finished runs, modes 0 to 3, cover the four cases.
            ++mode;
        };
        list->setAction(km::kEventSelectionChange, "hook();");
        list->setAction(km::kEventKey, "hook();");
        drop->setAction(km::kEventSelectionChange, "hook();");
        input->setAction(km::kEventTextEnter, "hook();");

        for (int step = 0; step < 1500; ++step) {
            switch (pick(0, 13)) {
            case 0:
            case 1:
            case 2: {
                static const int32_t types[] = {km::kGuiMouseMove, km::kGuiButtonDown, km::kGuiButtonUp,
                                                km::kGuiWheel, km::kGuiDoubleClick};
                // x leaves the panel on both sides; y stops at 300, as the lowest widget ends at
                // 50 + 120 = 170.
                panel.handleEvent(guitest::Ev(types[pick(0, 4)], pick(-20, 660), pick(-20, 300), pick(-3, 3)));
                break;
            }
            case 3:
                panel.handleEvent(guitest::Ev(km::kGuiCharacter, pick(-128, 255), 0, pick(0, 7)));
                break;
            case 4:
                panel.handleEvent(guitest::Ev(km::kGuiKeyDown, pick(0, 1) ? pick(35, 46) : pick(0, 255), 0, pick(0, 7)));
                break;
            case 5:
                list->guiWidget_addCell(pick(-1, 3), text().c_str(), pick(0, 1) == 1);
                break;
            case 6:
                list->removeCell(pick(-1, 2), pick(-1, 40));
                break;
            case 7:
                if (pick(0, 1))
                    list->guiWidget_removeRow(pick(-1, 40));
                else
                    list->guiWidget_setSelectedRow(pick(-2, 40));
                break;
            case 8:
                list->sortByColumn(pick(-1, 3), pick(0, 1) == 1);
                list->bSplitLines = pick(0, 3) == 0;
                list->guiWidget_setCellText(pick(-1, 2), pick(-1, 40), text().c_str());
                break;
            case 9:
                if (pick(0, 20) == 0)
                    list->guiWidget_clearRows();
                drop->guiWidget_addItem(text().c_str());
                break;
            case 10:
                // Removing first lets the selection hit an index that has just disappeared.
                drop->guiWidget_removeItem(pick(-2, 20));
                drop->guiWidget_setSelected(pick(-2, 20));
                if (pick(0, 30) == 0)
                    drop->guiWidget_clearItems();
                break;
            case 11:
                input->setText(text().c_str());
                // The limit changes after the text is set, so the box may hold more than it now
                // allows, and the limit may be negative.
                if (pick(0, 5) == 0)
                    input->sMaxLength = static_cast<int16_t>(pick(-2, 14));
                break;
            case 12:
                input->deleteSelection();
                (void)input->getSelectedText();
                break;
            default:
                km::g_gui.pFocusedInputBox = pick(0, 1) ? input : nullptr;
                // The time is drawn afresh, so it can also run backwards between two draws.
                km::g_gui.lFrameTime = pick(0, 900);
                break;
            }
            canvas.lines.clear();
            panel.draw(nullptr);
            ASSERT_EQ(canvas.clipDepth, 0) << step;
            ASSERT_LE(input->getSelectedText().size(), input->text().size());
            ASSERT_GE(list->sScroll, 0);
            // A fixed ceiling, not one derived from the current rows.
            ASSERT_LE(list->sScroll, 120);
            ASSERT_GE(drop->sScroll, 0);
            ASSERT_LE(drop->sScroll, std::max<int16_t>(drop->sListHeight, 0));
        }
        EXPECT_GT(mode, 3); // the actions ran, each kind of change at least once
        // The lambda refers to locals of this round and must not outlive them.
        guitest::Hook() = nullptr;
    }
}
