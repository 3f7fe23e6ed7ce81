// Fuzz target: a client's command-list messages (400 node image, 408 node text). Each input is a
// run of records: one byte choosing the message, an i16 payload length, the payload. Whatever is
// taken leaves one well-linked list whose nodes carry no foreign pointers and texts of at most 255
// characters.
#include "FuzzTarget.h"
#include "control/CmdListMirror.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/_exception.h"
#include "net/NetObjects.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectStore.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The number both node seeds carry in their first two bytes; Prepare maps it to object 5, so a
// fuzzed payload must keep it there to reach that object.
constexpr int16_t kHostNr = 7;

void IgnoreRaise(const km::_string&, bool) {}

// Runs before every input. The object store is set up only once, while the number mapping and the
// mirror are reset each time, so one input's messages do not depend on those of the last.
km::_OBJECT* Prepare()
{
    static bool ready = false;
    if (!ready) {
        km::InitObjectStore();
        ready = true;
    }
    km::_OBJECT* obj = km::MainObject(5);
    obj->uid = 1234;
    net_resetClientObjNrs();
    net_mapClientObject(kHostNr, 5);
    km::ResetCmdListMirror();
    return obj;
}

// Packs one record in the form the target's loop takes apart, length low byte first. The 10-byte
// text payload of the seeds gets the header 1, 10, 0.
void Record(std::string& out, uint8_t kind, const std::vector<uint8_t>& payload)
{
    out.push_back(static_cast<char>(kind));
    out.push_back(static_cast<char>(payload.size() & 0xff));
    out.push_back(static_cast<char>(payload.size() >> 8));
    out.append(payload.begin(), payload.end());
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    km::CCmdNode* node = km::NewCmdNode(km::GROUPCMD_GO, 10, 20, nullptr);
    node->lCmdFlags = km::CMDNODE_MAIN | km::CMDNODE_POSITION;
    std::vector<uint8_t> add(2 + km::kCmdNodeStoredSize);
    km::bytes::putI16(add.data(), kHostNr);
    km::WriteCmdNode(*node, add.data() + 2);
    delete node;
    const char text[] = "Depot";
    // Two 16-bit values, low byte first: 1, then the text's length with its terminator (6 for
    // "Depot"). The text bytes follow.
    std::vector<uint8_t> set = {1, 0, sizeof text, 0};
    set.insert(set.end(), text, text + sizeof text);
    std::string seed;
    Record(seed, 0, add);
    Record(seed, 1, set);
    Record(seed, 0, add);
    seeds.push_back(seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    km::_exception::setErrorHook(IgnoreRaise);
    km::_OBJECT* obj = Prepare();
    int32_t added = 0;
    // A record needs its three header bytes, so one or two stray bytes at the end are ignored.
    for (size_t at = 0; at + 3 <= size;) {
        const uint8_t kind = data[at];
        // A length beyond the input is cut to what is left: 500 announced with 10 bytes remaining
        // gives a payload of 10, and the loop ends after it.
        const size_t length = std::min<size_t>(km::bytes::getU16(data + at + 1), size - at - 3);
        // The payload gets a block of exactly its own size, so a receiver reading too far leaves
        // the block instead of quietly running into the next record.
        std::vector<uint8_t> payload(data + at + 3, data + at + 3 + length);
        if (kind & 1)
            km::ReceiveSetCmdString(payload.data(), static_cast<int32_t>(payload.size()));
        else
            added += km::ReceiveAddCommandToList(payload.data(), static_cast<int32_t>(payload.size())) ? 1 : 0;
        at += 3 + length;
    }
    const km::CCmdList* list = obj->cmdGroupMembership.pCmdList;
    // A list may exist only once a node was taken; text messages alone must not create one.
    KM_FUZZ_CHECK((list != nullptr) == (added > 0));
    int32_t count = 0;
    const km::CCmdNode* prev = nullptr;
    for (const km::CCmdNode* n = list ? list->pFirst : nullptr; n; prev = n, n = n->pNext, ++count) {
        // This also bounds the walk: a link back to an earlier node fails here, because that
        // node's pPrev already matched a different predecessor.
        KM_FUZZ_CHECK(n->pPrev == prev);
        KM_FUZZ_CHECK(n->pCmdObjects == nullptr);
        for (int slot = 1; slot <= 2; ++slot)
            KM_FUZZ_CHECK(!n->text(slot) || std::strlen(n->text(slot)) <= 255);
    }
    KM_FUZZ_CHECK(count == added);
    // After the loop prev is the last node reached, or null if there was none.
    KM_FUZZ_CHECK(!list || list->pLast == prev);
    if (list)
        km::FreeCmdList(obj);
    return 0;
}
