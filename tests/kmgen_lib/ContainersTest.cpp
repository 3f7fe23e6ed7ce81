// Bit arrays, object lists with their back-links, the cyclic counter and tree nodes.
#include "kmgen_lib/BitArray.h"
#include "kmgen_lib/ObjRefListener.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/_cyclicCounter.h"
#include "kmgen_lib/_treeNode.h"
#include "kmgen_lib/itemDb.h"
#include "kmgen_lib/itemDbWriter.h"
#include "objects/record/Object.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace km;

// Exercises bit storage, object lists, a wrapping counter and owning tree nodes through their
// visible state. The list tests compare two views of one relation: Order() reads a list through
// its nodes, and Chain() reads an object's lists through its back-links, so a change that reaches
// only one side shows up. Lists come from create() and end with destroy() or, under FreeWhenEmpty,
// with their last removal, while the objects they link are still alive. The callback tests also
// lend a database or a list to shared hooks and withdraw it before it goes away.
TEST(BitArray, BitsBytesAndSpareBits)
{
    CBitArray bits(8192);
    // The size is bits / 8 + 1, so 8192 / 8 + 1 = 1025: a spare byte exists even when the bit
    // count is a multiple of 8.
    EXPECT_EQ(bits.byteCount(), 1025);
    bits.set(0);
    bits.set(13);
    bits.toggle(8191);
    // Bits count from the low end of each byte: 13 / 8 = 1 picks the byte and 13 % 8 = 5 the bit,
    // 1 << 5 = 0x20.
    EXPECT_EQ(bits.bytes()[1], 0x20);
    EXPECT_TRUE(bits.test(13) && bits.test(8191) && !bits.test(12));
    bits.clear(13);
    bits.toggle(0);
    EXPECT_FALSE(bits.test(13) || bits.test(0));

    // The copy has its own bytes. It is taken before setAll(), so bit 100 stays clear in it until
    // assign() brings the new contents over.
    CBitArray copy(bits);
    EXPECT_TRUE(copy.test(8191));
    EXPECT_EQ(bits.setAll(), -1);
    EXPECT_TRUE(bits.test(8195)) << "the spare bits of the last byte are written too";
    EXPECT_FALSE(bits.isValidIndex(8192));
    EXPECT_FALSE(copy.test(100));
    copy.assign(bits);
    EXPECT_TRUE(copy.test(100));
    EXPECT_EQ(copy.clearAll(), 0);
    EXPECT_FALSE(copy.test(8191));

    // 8200 / 8 = 1025 is one past the last byte index, 1024. Bit 8195 above was still inside that
    // byte, so the access limit is the byte storage, not the bit count that isValidIndex() uses.
    bits.set(8200); // beyond the bytes: ignored, not written
    EXPECT_FALSE(bits.test(-1));
    EXPECT_FALSE(bits.test(8200));
}

namespace {
// Follows the links from the object's side. The result keeps chain order, which the tests expect
// to be the order in which the object joined its lists.
std::vector<CObjectList*> Chain(const _OBJECT& obj)
{
    std::vector<CObjectList*> lists;
    for (CObjectListLink* l = obj.pListChain; l; l = l->pNext)
        lists.push_back(l->pList);
    return lists;
}

// Walks pNext only, so a broken pPrev does not show here; tests that care check the backward links
// themselves.
std::vector<int16_t> Order(const CObjectList* list)
{
    std::vector<int16_t> numbers;
    for (CObjectList::Node* n = list->first(); n; n = n->pNext)
        numbers.push_back(n->pObj->sObjNr);
    return numbers;
}

class ObjectList : public ::testing::Test
{
protected:
    ObjectList()
    {
        // Lists find objects by their number, so each object needs a distinct one. Making it equal
        // to the index lets the expected orders be written as plain indices.
        for (int16_t i = 0; i < 8; ++i)
            objects[i].sObjNr = i;
    }
    _OBJECT objects[8];
};
} // namespace

TEST_F(ObjectList, BackLinksFollowAddRemoveAndClear)
{
    CObjectList* a = CObjectList::create();
    CObjectList* b = CObjectList::create();
    // The numbers are deliberately unsorted, so a list ordered by object number instead of by
    // insertion would fail.
    for (int i : {3, 1, 5})
        a->insert(&objects[i]);
    a->insert(&objects[1]); // twice: no change
    b->insert(&objects[1]);
    EXPECT_EQ(a->lObjectCnt, 3);
    EXPECT_EQ(Order(a), (std::vector<int16_t>{3, 1, 5}));
    EXPECT_EQ(Chain(objects[1]), (std::vector<CObjectList*>{a, b}));

    a->remove(&objects[1]);
    a->remove(&objects[1]); // not in the list any more: nothing
    EXPECT_EQ(Order(a), (std::vector<int16_t>{3, 5}));
    // Object 1 sat between 3 and 5. Taking it out must join its neighbours in both directions, and
    // Order() has only shown the forward one.
    EXPECT_EQ(a->last()->pPrev, a->first());
    EXPECT_EQ(Chain(objects[1]), (std::vector<CObjectList*>{b}));
    EXPECT_FALSE(a->contains(&objects[1]));
    EXPECT_TRUE(b->contains(&objects[1]));

    a->reset(CObjectList::kDefaultCapacity);
    EXPECT_EQ(a->lObjectCnt, 0);
    EXPECT_EQ(a->first(), nullptr);
    EXPECT_TRUE(Chain(objects[3]).empty()) << "a cleared list is gone from its objects' chains";
    a->insert(&objects[3]);
    EXPECT_EQ(Chain(objects[3]), (std::vector<CObjectList*>{a}));

    a->destroy();
    b->destroy();
    for (const _OBJECT& o : objects)
        EXPECT_EQ(o.pListChain, nullptr);
}

// A scratch list emptied and refilled every tick takes its freed nodes and links again: the
// refill keeps its own order, and every object's chain names exactly the lists that hold it.
TEST_F(ObjectList, RefilledListsKeepTheirOrderAndChains)
{
    CObjectList* scratch = CObjectList::create();
    CObjectList* group = CObjectList::create();
    // Object 2 joins the group before any fill of the scratch list, so its chain must read group,
    // then scratch in each round.
    group->insert(&objects[2]);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The fills differ in length and order from round to round, so a reused node that kept its
        // old place or object would give a wrong sequence.
        const std::vector<int> fill =
            round % 2 == 0 ? std::vector<int>{5, 2, 7} : std::vector<int>{7, 0, 5, 2};
        for (int i : fill)
            scratch->insert(&objects[i]);
        std::vector<int16_t> expected(fill.begin(), fill.end());
        EXPECT_EQ(Order(scratch), expected);
        EXPECT_EQ(Chain(objects[2]), (std::vector<CObjectList*>{group, scratch}));
        EXPECT_EQ(Chain(objects[7]), (std::vector<CObjectList*>{scratch}));
        scratch->clear();
        EXPECT_EQ(Chain(objects[2]), (std::vector<CObjectList*>{group}));
        EXPECT_TRUE(Chain(objects[7]).empty());
        // The group grows by objects 3, 4 and 5 while the scratch list is empty, so another list
        // takes a node and a link between two fills.
        group->insert(&objects[round + 3]);
    }
    EXPECT_EQ(Order(group), (std::vector<int16_t>{2, 3, 4, 5}));
    scratch->destroy();
    group->destroy();
    for (const _OBJECT& o : objects)
        EXPECT_EQ(o.pListChain, nullptr);
}

// Lists larger than a node block: nodes freed while others stay are taken again, an emptied list
// refills from its first block, and a sort rechains the nodes. Through all of it every node
// stays with its object and every object's chain names exactly its lists in the order joined.
TEST(ObjectListNodes, RefillsAndSortsKeepNodesChainsAndOrder)
{
    constexpr int16_t kCount = 200;
    std::vector<_OBJECT> objects(kCount);
    for (int16_t i = 0; i < kCount; ++i)
        objects[static_cast<size_t>(i)].sObjNr = i;
    CObjectList* a = CObjectList::create();
    CObjectList* b = CObjectList::create();
    // The expected state, kept apart from the lists: joined holds each object's lists in joining
    // order, inA the object numbers of list a in list order.
    std::vector<std::vector<CObjectList*>> joined(kCount);
    std::vector<int16_t> inA;
    // Call this only for an object not yet in the list: insert() ignores a duplicate, but the
    // expected state would record it twice.
    auto add = [&](CObjectList* list, int16_t i) {
        list->insert(&objects[static_cast<size_t>(i)]);
        joined[static_cast<size_t>(i)].push_back(list);
        if (list == a)
            inA.push_back(i);
    };
    // The object must be in list a. Otherwise find() returns end(), and erasing that is undefined
    // behaviour.
    auto drop = [&](int16_t i) {
        a->remove(&objects[static_cast<size_t>(i)]);
        auto& lists = joined[static_cast<size_t>(i)];
        lists.erase(std::find(lists.begin(), lists.end(), a));
        inA.erase(std::find(inA.begin(), inA.end(), i));
    };
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(Order(a), inA);
        EXPECT_EQ(a->lObjectCnt, static_cast<int32_t>(inA.size()));
        for (CObjectList::Node* n = a->first(); n; n = n->pNext) {
            // Besides the order, each object must lead back to its own node, and each node must be
            // the pPrev of its successor or, at the end, the list's last().
            EXPECT_EQ(a->nodeOf(n->pObj), n);
            EXPECT_EQ(n->pNext ? n->pNext->pPrev : a->last(), n);
        }
        for (int16_t i = 0; i < kCount; ++i)
            EXPECT_EQ(Chain(objects[static_cast<size_t>(i)]), joined[static_cast<size_t>(i)])
                << "object " << i;
    };

    // List b is filled first, so every fifth object has the chain b, a. A chain built in the wrong
    // order would show on these objects.
    for (int16_t i = 0; i < kCount; i += 5)
        add(b, i);
    for (int16_t i = 0; i < kCount; ++i)
        add(a, i);
    check("filled");
    for (int16_t i = 0; i < kCount; i += 3)
        drop(i);
    check("every third taken out");
    for (int16_t i = kCount - 1; i >= 0; i -= 3)
        if (!a->contains(&objects[static_cast<size_t>(i)]))
            add(a, i);
    check("some put back");

    std::vector<CTrackedObject*> reversed;
    for (auto it = inA.rbegin(); it != inA.rend(); ++it)
        reversed.push_back(&objects[static_cast<size_t>(*it)]);
    // Only the order within the list changes here. The expected chains are left untouched, so the
    // following check also proves that a reorder does not make objects rejoin.
    a->assignInOrder(reversed.data(), static_cast<int32_t>(reversed.size()));
    std::reverse(inA.begin(), inA.end());
    check("sorted");
    for (size_t k = 0; k < inA.size(); k += 2)
        drop(inA[k]);
    check("every other one taken out after the sort");

    a->clear();
    // Erasing by value does nothing for objects that are not in list a, so this loop can run over
    // all of them, unlike drop().
    for (int16_t i = 0; i < kCount; ++i)
        std::erase(joined[static_cast<size_t>(i)], a);
    inA.clear();
    for (int16_t i = 60; i < 140; ++i)
        add(a, i);
    check("emptied and filled again");

    a->destroy();
    b->destroy();
    for (const _OBJECT& o : objects)
        EXPECT_EQ(o.pListChain, nullptr);
}

// A new order that is not exactly the list's objects changes nothing.
TEST_F(ObjectList, AssignInOrderRefusesOtherObjects)
{
    CObjectList* list = CObjectList::create();
    for (int i : {4, 1, 6})
        list->insert(&objects[i]);
    struct Case
    {
        const char* what;
        std::vector<CTrackedObject*> order;
    };
    // The last two cases have the right count of three, so comparing sizes is not enough: each
    // entry must be checked before any node is moved.
    const std::vector<Case> cases = {
        {"one missing", {&objects[6], &objects[1]}},
        {"one too many", {&objects[6], &objects[1], &objects[4], &objects[2]}},
        {"an object of no list", {&objects[6], &objects[2], &objects[4]}},
        {"a null", {&objects[6], nullptr, &objects[4]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->assignInOrder(c.order.data(), static_cast<int32_t>(c.order.size()));
        EXPECT_EQ(Order(list), (std::vector<int16_t>{4, 1, 6}));
    }
    list->destroy();
}

TEST_F(ObjectList, SelfFreeingAndUntrackedLists)
{
    // Freed by the removal that empties it; ASan reports a double or missing free.
    CObjectList* once = CObjectList::create(CObjectList::kDefaultCapacity, CObjectList::FreeWhenEmpty);
    once->insert(&objects[2]);
    // The pointer is dangling from here on, so nothing may be read from the list to confirm the
    // removal.
    once->remove(&objects[2]);

    CObjectList* full = CObjectList::create(CObjectList::kDefaultCapacity, CObjectList::FreeWhenEmpty);
    full->insert(&objects[2]);
    full->insert(&objects[4]);
    full->destroy(); // freed exactly once, by its last removal
    EXPECT_EQ(objects[2].pListChain, nullptr);

    CObjectList::create(CObjectList::kDefaultCapacity, CObjectList::FreeWhenEmpty)
        ->destroy(); // empty: freed too

    CObjectList* untracked = CObjectList::create(CObjectList::kDefaultCapacity, CObjectList::Untracked);
    untracked->insert(&objects[6]);
    // An untracked list leaves no back-link in the object, yet contains() still works because the
    // list has its own lookup.
    EXPECT_EQ(objects[6].pListChain, nullptr);
    EXPECT_TRUE(untracked->contains(&objects[6]));
    untracked->remove(&objects[6]);
    untracked->destroy();

    // The capacity bounds the object number, not the count: 4 admits numbers 0 to 3, so object 5
    // is refused although the list is empty.
    CObjectList* small = CObjectList::create(4);
    small->insert(&objects[5]); // object number beyond the table: refused
    small->insert(nullptr);
    EXPECT_EQ(small->lObjectCnt, 0);
    small->destroy();
}

TEST_F(ObjectList, ForEachCallbacksAndListener)
{
    CObjectList* list = CObjectList::create();
    // The AI mode starts at bit 2, so 5 << 2 is mode 5, and 0x03C00000 is exactly bits 22 to 25.
    // Objects 1 and 2 get modes 2 and 0.
    objects[0].lAttrs3 = 0x03C00000 | (5 << 2);
    objects[1].lAttrs3 = 2 << 2;
    objects[2].lAttrs3 = 0;
    for (int i = 0; i < 3; ++i)
        list->insert(&objects[i]);
    // forEach() returns the sum of the callback results: modes 5 and 2 count and mode 0 does not,
    // giving 2.
    EXPECT_EQ(list->forEach(do_obj_hasAIMode), 2);
    EXPECT_EQ(list->forEach(do_obj_isNotAIMode5or6), 2);
    EXPECT_EQ(list->forEach(do_obj_clearAttr3Bits22to25), 3);
    EXPECT_EQ(objects[0].lAttrs3, 5 << 2);

    // A callback may remove the object it is given.
    static CObjectList* s_list;
    s_list = list;
    // A sum of 3 shows that no object was skipped, so the walk must not depend on the node whose
    // object was just removed.
    EXPECT_EQ(list->forEach([](CTrackedObject* o, int32_t, int32_t, int32_t) {
        s_list->remove(o);
        return 1;
    }),
              3);
    EXPECT_EQ(list->lObjectCnt, 0);

    const uint32_t owner = 7, other = 9;
    objects[0].pCmdOwner = owner;
    objects[1].pCmdOwner = other;
    objects[2].pCmdOwner = owner;
    for (int i = 0; i < 3; ++i)
        list->insert(&objects[i]);
    static CObjectList* s_main;
    s_main = list;
    CObjRefListener::setMainObjectList([] { return s_main; });
    _linkNode node;
    _linkNode::connect(&node, &CObjRefListener::instance());
    node.notifyAll(2, owner); // other codes are ignored
    EXPECT_EQ(objects[0].pCmdOwner, owner);
    node.notifyAll(CObjRefListener::kOwnerGone, owner);
    EXPECT_EQ(objects[0].pCmdOwner, 0u);
    EXPECT_EQ(objects[1].pCmdOwner, other);
    EXPECT_EQ(objects[2].pCmdOwner, 0u);
    // The listener keeps the getter beyond this test, so it is withdrawn before the list it
    // returns is destroyed.
    CObjRefListener::setMainObjectList(nullptr);
    list->destroy();
}

TEST_F(ObjectList, MarkIfNoAttr102ReadsTheTypeRow)
{
    testsupport::TempDir dir;
    // Column index 102 must exist, which takes 103 columns, c0 to c102.
    std::vector<std::string> columns(103);
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i] = "c" + std::to_string(i);
    CItemDbWriter writer(columns);
    writer.addRow("with", {{102, ItemDbValue::Int(1)}});
    writer.addRow("without", {{1, ItemDbValue::Int(5)}});
    ASSERT_TRUE(writer.write((dir / "tkdb.idb").c_str())) << writer.getErrorText();
    CItemDb db;
    ASSERT_TRUE(db.load((dir / "tkdb.idb").c_str())) << db.getErrorText();

    CObjectList* list = CObjectList::create();
    // sGroup selects the database row: object 0 uses "with", which has a value in column 102, and
    // object 1 uses "without", which has none.
    objects[0].sGroup = 0;
    objects[1].sGroup = 1;
    list->insert(&objects[0]);
    list->insert(&objects[1]);
    SetObjectCallbackItemDb(&db);
    EXPECT_EQ(list->forEach(do_obj_markIfNoAttr102, 1), 0);
    list->forEach(do_obj_markIfNoAttr102, 0);
    // The database is a local variable, so the callbacks must let go of it before the test
    // returns.
    SetObjectCallbackItemDb(nullptr);
    EXPECT_EQ(objects[0].lAttrs3, 0);
    // This is the state after both passes: bits 12 and 11, together 0x1800, are set only on the
    // object whose row lacks column 102.
    EXPECT_EQ(objects[1].lAttrs3, (1 << 12) | (1 << 11));
    list->destroy();
}

TEST(CyclicCounter, AdvanceWrapsAndStops)
{
    _cyclicCounter c;
    EXPECT_FALSE(c.isStarted());
    EXPECT_FALSE(c.isFinished()) << "a reset counter is not finished";
    EXPECT_EQ(c.advance(5), 0);

    c.init(10, true);
    c.advance(8);
    // 8 + 25 = 33 with a period of 10 gives three wraps and leaves position 3. The return value
    // counts the wraps of this call.
    EXPECT_EQ(c.advance(25), 3);
    EXPECT_EQ(c.position, 3);
    EXPECT_EQ(c.wraps, 3);
    EXPECT_FLOAT_EQ(c.getProgress(), 0.3f);
    EXPECT_TRUE(c.isRunning());

    c.init(5, false);
    // Without looping, passing the end returns 1 once. The position keeps its overshoot, 7 of 5,
    // while the progress is capped at 1.
    EXPECT_EQ(c.advance(7), 1);
    EXPECT_EQ(c.position, 7);
    EXPECT_TRUE(c.isFinished());
    EXPECT_FALSE(c.isRunning());
    EXPECT_FLOAT_EQ(c.getProgress(), 1.0f);
    EXPECT_EQ(c.advance(1), 0);
    EXPECT_EQ(c.wraps, 0);

    c.init(10, true);
    c.pause();
    EXPECT_TRUE(c.isPaused());
    EXPECT_EQ(c.advance(30), 0);
    EXPECT_EQ(c.position, 0);
    c.init(4, true); // init keeps the pause
    EXPECT_TRUE(c.paused);
    c.resume();
    // INT32_MAX / 4 = 536870911 wraps do not fit 16 bits, so the result saturates at 32767. The
    // position still comes from the full sum: 2147483647 % 4 = 3.
    EXPECT_EQ(c.advance(INT32_MAX), INT32_MAX / 4 > INT16_MAX ? INT16_MAX : INT32_MAX / 4);
    EXPECT_EQ(c.position, INT32_MAX % 4);

    c.reset();
    c.pause();
    EXPECT_FALSE(c.isPaused()) << "not started, so not paused";
    // A period of 0 counts as not started, so advance() returns 0 and has nothing to divide by.
    c.init(0, true);
    EXPECT_FALSE(c.isStarted());
    EXPECT_EQ(c.advance(3), 0);
}

namespace {
// Counts destructions across all nodes and adds up the notification arguments per node, which
// makes ownership and the reach of a notification visible.
struct CountingNode : _treeNode
{
    static int deleted;
    int notified = 0;
    ~CountingNode() override { ++deleted; }
    void notifyChildren(intptr_t arg) override
    {
        notified += static_cast<int>(arg);
        // The base version passes the call on to the children; without it the notification would
        // end at this node.
        _treeNode::notifyChildren(arg);
    }
};
int CountingNode::deleted = 0;
} // namespace

TEST(TreeNode, OwnershipWalksAndMoves)
{
    // The counter is static and would carry over if the test is repeated in the same process.
    CountingNode::deleted = 0;
    {
        CountingNode root;
        auto* a = new CountingNode;
        auto* b = new CountingNode;
        auto* a1 = new CountingNode;
        root.addChild(a);
        root.addChild(b);
        a->addChild(a1);
        EXPECT_EQ(a1->getRoot(), &root);
        EXPECT_EQ(root.getChild(root.childCount()), nullptr);
        EXPECT_EQ(b->getChild(0), nullptr);

        std::vector<_treeNode*> all, leaves;
        root.collectAll(all);
        root.collectLeaves(leaves);
        // The walk is depth first with each parent ahead of its children, and the starting node
        // itself is left out.
        EXPECT_EQ(all, (std::vector<_treeNode*>{a, a1, b}));
        EXPECT_EQ(leaves, (std::vector<_treeNode*>{a1, b}));

        root.notifyChildren(2);
        EXPECT_EQ(a1->notified, 2) << "the notification runs through the subtree";

        // Node a leaves root and becomes a child of b, so b moves up to index 0 for the calls that
        // follow.
        root.moveChildTo(0, b);
        EXPECT_EQ(a->getParent(), b);
        EXPECT_EQ(root.childCount(), 1);
        root.moveChildTo(0, &root); // onto itself: nothing
        EXPECT_EQ(b->getParent(), &root);

        root.removeChild(root.childCount()); // out of range: nothing
        // Removal detaches the child without deleting it and hands ownership to the caller, hence
        // the delete below.
        root.removeChild(0);
        EXPECT_EQ(b->getParent(), nullptr);
        EXPECT_EQ(root.childCount(), 0);
        delete b; // no longer owned by root; takes a and a1 with it
        EXPECT_EQ(CountingNode::deleted, 3);
    }
    // The fourth destruction is root itself, leaving its scope with no children left to delete.
    EXPECT_EQ(CountingNode::deleted, 4);
}
