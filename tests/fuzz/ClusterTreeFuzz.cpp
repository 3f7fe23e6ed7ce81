// Fuzz target: the cluster tree of the map's resource clusters. A tree read whole writes back as
// many bytes as it took and then round-trips exactly; merging it afterwards keeps it in one piece.
#include "FuzzTarget.h"
#include "kmgen_lib/_clusterNode.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"

#include <algorithm>

using km::_clusterNode;
using km::_clusterRoot;
using km::csb;

namespace {
void IgnoreRaise(const km::_string&, bool) {}
} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    _clusterRoot root;
    const float points[][3] = {{0, 0, 1}, {1, 0, 1}, {10, 10, 2}, {11, 10, 1}, {50, 50, 1}, {0, 1, 1}};
    for (const auto& p : points)
        root.addChild(new _clusterNode(p[0], p[1], p[2]));
    root.mergeLimit = 8.0f;
    root.mergeClosestChildren(3);
    csb out(64);
    KM_FUZZ_CHECK(root.write(out));
    seeds.emplace_back(reinterpret_cast<const char*>(out.getBuffer()), static_cast<size_t>(out.getPos()));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    km::_exception::setErrorHook(IgnoreRaise);
    {
        _clusterRoot root;
        csb in(data, static_cast<int32_t>(size));
        if (root.read(in)) {
            // Read whole, the tree writes as many bytes as it took, and what it writes reads back
            // to a tree that writes the very same bytes.
            csb out(64);
            KM_FUZZ_CHECK(root.write(out));
            KM_FUZZ_CHECK(out.getPos() == in.getPos());
            _clusterRoot again;
            csb back(out.getBuffer(), out.getPos());
            KM_FUZZ_CHECK(again.read(back));
            csb second(64);
            KM_FUZZ_CHECK(again.write(second));
            KM_FUZZ_CHECK(second.getPos() == out.getPos());
            KM_FUZZ_CHECK(std::equal(out.getBuffer(), out.getBuffer() + out.getPos(), second.getBuffer()));
            root.mergeLimit = 20.0f;
            root.mergeClosestChildren(4);
        }
    }
    {
        _clusterNode node;
        csb in(data, static_cast<int32_t>(size));
        if (node.read(in))
            node.update();
    }
    km::_exception::setErrorHook(nullptr);
    return 0;
}
