// Fuzz target: the saved triggers and sub-missions, and a stored command node. A refused form
// keeps the tables as they were; a taken one saves back to exactly the bytes it read.
#include "FuzzTarget.h"
#include "objects/commands/CmdNode.h"
#include "objects/commands/Triggers.h"
#include "services/SaveGameStream.h"

#include <vector>

namespace {

// Three creates leave nextId at 3, the value the refusal check compares against. The same list
// serves as a seed and as the filled state that a read starts from.
km::CTriggerList SampleTriggers()
{
    km::CTriggerList list;
    for (int i = 0; i < 3; ++i)
        list.create();
    list.addToCount(1, 2);
    list.fire(2);
    return list;
}

void FillSubMissions(km::CSubMissionList& list)
{
    // The refusal check looks for this value again, so a failed read that had already set current
    // would show.
    list.current = 1;
    list.get(1)->parameters = {5, 6};
    list.get(3)->results = {-1};
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    // The first byte picks the reader.
    SaveWriter t;
    t.u8(0);
    SampleTriggers().write(t);
    seeds.emplace_back(t.bytes.begin(), t.bytes.end());
    SaveWriter s;
    s.u8(1);
    km::CSubMissionList sample;
    FillSubMissions(sample);
    sample.write(s);
    seeds.emplace_back(s.bytes.begin(), s.bytes.end());
    km::CCmdNode node;
    node.sCmd = km::GROUPCMD_GO;
    node.hCmdTarget.sObjNr = 3;
    std::string n(1, '\2');
    // Zero-fills the room behind the selector byte, because WriteCmdNode writes straight into the
    // string from offset 1.
    n.resize(1 + km::kCmdNodeStoredSize);
    km::WriteCmdNode(node, reinterpret_cast<uint8_t*>(n.data() + 1));
    seeds.push_back(n);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    SaveReader in(data + 1, size - 1);
    // The remainder gives every byte value a reader: 7 goes to the sub-missions, 8 to the command
    // node.
    if (data[0] % 3 == 0) {
        km::CTriggerList list = SampleTriggers();
        const size_t before = list.entries.size();
        if (!list.read(in, true)) {
            KM_FUZZ_CHECK(list.entries.size() == before && list.nextId == 3);
        } else {
            SaveWriter again;
            list.write(again);
            // Bytes left unread are allowed: with size 41 and 10 left, 30 must be written. The
            // length is compared first because std::equal reads as many input bytes as again
            // holds.
            KM_FUZZ_CHECK(again.bytes.size() == size - 1 - in.left());
            KM_FUZZ_CHECK(std::equal(again.bytes.begin(), again.bytes.end(), data + 1));
            // An id that a loaded entry already carries would show here if find returned that
            // older entry instead of the new last one.
            const int16_t id = list.create();
            KM_FUZZ_CHECK(id == -1 || list.find(id) == &list.entries.back());
        }
    } else if (data[0] % 3 == 1) {
        km::CSubMissionList list;
        FillSubMissions(list);
        if (!list.read(in, true)) {
            KM_FUZZ_CHECK(list.records.size() == 4 && list.current == 1);
        } else {
            SaveWriter again;
            list.write(again);
            KM_FUZZ_CHECK(again.bytes.size() == size - 1 - in.left());
            KM_FUZZ_CHECK(std::equal(again.bytes.begin(), again.bytes.end(), data + 1));
        }
    } else {
        km::CCmdNode* node = km::ReadCmdNode(data + 1, size - 1);
        if (size - 1 < km::kCmdNodeStoredSize) {
            KM_FUZZ_CHECK(node == nullptr);
        } else {
            // Testing node first keeps a null result from being dereferenced. Addresses mean
            // nothing in stored bytes, so the pointers must come back null.
            KM_FUZZ_CHECK(node && !node->pCmdObjects && !node->pszText1 && !node->pszText2 && !node->pNext);
            KM_FUZZ_CHECK(node->hCmdTarget.sObjNr >= -1 && node->hCmdTarget.sObjNr < km::kMainObjects);
            // The caller owns the node that ReadCmdNode returns.
            delete node;
        }
    }
    return 0;
}
