// Fuzz target: the frame mark-up that builds frame trees from tags. Any text builds a tree (or
// nothing) whose frames know their parents, lays out, and answers point queries inside it.
#include "FuzzTarget.h"
#include "kmgen_lib/FrameTestContent.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_frame.h"

#include <string>

using km::_frame;
using km::_frame_rootFrame;

namespace {

void IgnoreRaise(const km::_string&, bool) {}

// Walks the whole subtree and checks that each child's parent pointer names the frame it was
// reached from. The starting frame's own parent is not checked, so the walk can begin at the root
// or at a frame hit in the middle of the tree.
void CheckParents(_frame* frame, int depth)
{
    // A cycle among the children would recurse without end; the bound turns that into a reported
    // failure.
    KM_FUZZ_CHECK(depth < 4096);
    for (int i = 0; i < frame->subframe_count(); ++i) {
        _frame* child = frame->subframe_get(i);
        KM_FUZZ_CHECK(child != nullptr && child->pParent == frame);
        CheckParents(child, depth + 1);
    }
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.emplace_back("<sfv><cf>a</cf><blank fixsize=2/><cf>b</cf></sfv>");
    seeds.emplace_back("<sfh><cf>40</cf><cf  fixwidth=50 align=cr spacing=1>20</cf></sfh>\n<unknown/>\n"
                       "<cf spacing=5 align=tl varwidth=1 tooltip=\"tip\" custom=x type=3>30x12</cf>");
    seeds.emplace_back("<sfv fixheight=20><sfh varsize=2><cf>1</cf><cf>2x3</cf></sfh><blank varsize=1/></sfv>");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    km::_exception::setErrorHook(IgnoreRaise);
    _frame::contentFactory_set(MakeBoxContent);
    const std::string text(reinterpret_cast<const char*>(data), size); // the parser wants a NUL end
    {
        // The inner block destroys the root before the content factory and error hook are reset
        // below.
        _frame_rootFrame root;
        _frame::parse(&root, text.c_str());
        CheckParents(&root, 0);
        root.layout(200, 5000);
        KM_FUZZ_CHECK(root.width_get(-1) >= 0 && root.height_get(-1) >= 0);
        _frame::visitFrames([](void*, _frame* f, int, int) { (void)f->info_get(); }, nullptr, &root, false);
        // The grid starts at -1, so negative coordinates are asked too: x runs -1, 12, ... 207 and
        // y runs -1, 6, ... 62. A null answer is accepted.
        for (int y = -1; y < 64; y += 7)
            for (int x = -1; x < 220; x += 13)
                if (_frame* hit = _frame::frameAt(&root, x, y))
                    CheckParents(hit, 0);
        _frame::tooltipAt(&root, 5, 5);
        _frame* found[8];
        // The count returned must fit the eight slots passed in; the second seed carries a type=3
        // frame for this search.
        KM_FUZZ_CHECK(root.findByType(3, found, 8) <= 8);
        root.invalidate();
        // Lays the same tree out again in a tiny area; nothing is checked afterwards, it only has
        // to finish.
        root.layout(1, 1);
    }
    _frame::contentFactory_set(nullptr);
    km::_exception::setErrorHook(nullptr);
    return 0;
}
