// Resource networks: membership, merge and split, capacity, paying and the save block.
#include "objects/ops/ResNetwork.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/StoredRecord.h"
#include "map/Level.h"
#include "net/Multiplayer.h"
#include "net/NetMessages.h"
#include "net/NetMessages.h"
#include "net/NetObjects.h"
#include "net/NetShell.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectOps.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectStore.h"
#include "services/GameData.h"
#include "services/Log.h"
#include "services/PartyRecord.h"
#include "services/SaveGameHooks.h"
#include "services/SaveGameStream.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace km {

// Groups a party's buildings into networks that each hold a stock of four resource amounts,
// limited by the storage of their members. A network's number is its slot in this list, and each
// member carries that number too. Adding a building makes a new network and merges the ones it
// reaches into it; removing one destroys its network and adds the remaining members again one by
// one. Payments draw on all networks of a party, while income goes to its main network. The host
// posts the resulting amounts, and InstallResNetworks connects the list to the rest of the game.
CResNetworkList gResNetworks;

// The building grid is the opsid grid: the building models' INSERTINTOBUILDGRID nodes file a
// building's object number in the cells it stands on.
ResNetworkGridHooks OpsIdBuildingGridHooks()
{
    ResNetworkGridHooks grid;
    grid.diamondWidth = [] { return int32_t{kOpsIdCellWidth}; };
    grid.diamondHeight = [] { return int32_t{kOpsIdCellHeight}; };
    // Takes map positions, not cell numbers. The sign is tested on its own because integer
    // division rounds toward zero: x = -1 would otherwise fall into column 0.
    grid.objectAt = [](int32_t x, int32_t y) -> int16_t {
        const _mrb* cells = GetOpsIdGrid();
        // Outside the grid the cell lookup answers 0, a real object number.
        if (!cells || x < 0 || y < 0 || x / kOpsIdCellWidth >= cells->getWidth() ||
            y / kOpsIdCellHeight >= cells->getHeight())
            return kOpsIdNone;
        return GetOpsIdCell(x, y);
    };
    return grid;
}

namespace {

ResNetworkGridHooks s_grid = OpsIdBuildingGridHooks();
ResNetworkDrawHooks s_draw;

// Reads the item table by the object's sGroup, so objects of the same group share the value.
int32_t TypeInt(const _OBJECT* obj, int16_t column, int16_t element = 0)
{
    return g_ItemDb.getInt(obj->sGroup, column, element);
}

// The -1 for an invalid party can go straight into CResNetworkList::get, which answers null for
// it.
int16_t MainNetworkOf(int16_t party)
{
    return IsValidParty(party) ? g_Parties[party].sResNetwork : int16_t(-1);
}

void SetMainNetwork(int16_t party, int16_t number)
{
    if (IsValidParty(party))
        g_Parties[party].sResNetwork = number;
}

// A building often touches the same network at several cells or through several nodes; the list
// names it once, in the order found.
void AddOnce(std::vector<int16_t>& list, int16_t n)
{
    if (n != -1 && std::find(list.begin(), list.end(), n) == list.end())
        list.push_back(n);
}

// The member counts toward capacity and supply.
bool CountsInNetwork(const _OBJECT* m)
{
    return do_obj_isOperatable(m);
}

// Handles whose object is gone are skipped. The callback must not add to or remove from the set
// being walked; split copies the members out first for this reason.
template <class F> void ForEachMember(const CObjectSet& set, F f)
{
    for (const CObjHandle& h : set.members())
        if (_OBJECT* m = h.getObject())
            f(m);
}

// Takes the building out of the link sets of its linked buildings and empties its own.
void UnlinkAll(_OBJECT* b)
{
    if (!b->pResLinks)
        return;
    // Links are held on both sides. The building's own set is the list of the neighbours to visit,
    // so it is emptied only after the walk.
    ForEachMember(*b->pResLinks, [b](_OBJECT* other) {
        if (other->pResLinks)
            other->pResLinks->remove(b);
    });
    b->pResLinks->clear();
}

// Enters one direction only; addObject calls it twice, once for each side. The set is created with
// the first link.
void Link(_OBJECT* a, _OBJECT* b)
{
    if (!a->pResLinks)
        a->pResLinks = new CObjectSet;
    a->pResLinks->add(b);
}

// An object number read from the building grid: mapped on a client, checked against the pool.
_OBJECT* GridObject(int16_t number)
{
    if (number < 0)
        return nullptr;
    if (ObjIsClient()) {
        if (number >= kMaxHostObjects)
            return nullptr;
        // On a client the grid holds the host's object numbers, so the number is translated before
        // the pool is read.
        number = gClientObjNrs[number];
    }
    _OBJECT* obj = MainObject(number);
    // A cell can name a record that is no longer in use, so the record must have a set uid and
    // carry the very number that led to it.
    return obj && obj->uid != 0xFFFFFFFFu && obj->sObjNr == number ? obj : nullptr;
}

// Save block: one record per used slot, followed by its member handles.
struct NetworkSlotRecord
{
    int16_t number = -1;
    int16_t party = 0;
    float amounts[4] = {};
    uint32_t memberCount = 0;
};
constexpr auto kNetworkSlotRecord = rec::record<NetworkSlotRecord>(
    "CResNetwork", rec::field("number", &NetworkSlotRecord::number), rec::field("party", &NetworkSlotRecord::party),
    rec::field("amounts", &NetworkSlotRecord::amounts), rec::field("members", &NetworkSlotRecord::memberCount));
// Two 16-bit numbers, four floats and a 32-bit count: 2 + 2 + 16 + 4 = 24 bytes. A change of this
// size would shift everything after it in a save, so it stops the build.
static_assert(kNetworkSlotRecord.size == 24);

// More slots than object numbers cannot come from a running game.
constexpr uint32_t kMaxSavedSlots = 8192;

} // namespace

ResNetworkGridHooks& GetResNetworkGridHooks()
{
    return s_grid;
}

ResNetworkDrawHooks& GetResNetworkDrawHooks()
{
    return s_draw;
}

bool IsResNetworkNode(const _OBJECT* obj)
{
    if (!obj || (obj->lAttrs4 & (ATTR4_NO_NETWORK_LINKS | ATTR4_NO_NETWORK)))
        return false;
    // Besides the types marked in the item table, a GROUP_HU_BUILDBOT object is a node while its
    // operating mode is 1, so the answer for one object can change during play.
    return TypeInt(obj, COL_NETWORK_NODE) != 0 || (obj->sGroup == GROUP_HU_BUILDBOT && obj->sOperatingMode == 1);
}

// ---- CResNetwork ------------------------------------------------------------------------------

CResNetwork::~CResNetwork()
{
    // Only members that still name this network are reset. After a merge they already carry the
    // number of the network that took them over, and must keep it when the old one is destroyed.
    ForEachMember(members, [this](_OBJECT* m) {
        if (m->sResNetworkNr == number)
            m->sResNetworkNr = -1;
    });
}

void CResNetwork::addMember(_OBJECT* building)
{
    members.add(building);
    building->sResNetworkNr = number;
    // A building of a main network type makes whichever network it joins the party's main one.
    // During a rebuild this is how the party finds its main network again.
    if (TypeInt(building, COL_MAIN_NETWORK) != 0)
        SetMainNetwork(building->sParty, number);
}

void CResNetwork::removeMember(_OBJECT* building)
{
    if (building->sResNetworkNr == number)
        building->sResNetworkNr = -1;
    members.remove(building);
    // The party has no main network after this, so removeObject asks for the main number before it
    // calls here.
    if (TypeInt(building, COL_MAIN_NETWORK) != 0)
        SetMainNetwork(building->sParty, -1);
}

// The sum limits each of the four amounts separately, not their total. Storages of 500 and 300
// give 800, but only 500 while the second building is not operatable.
int32_t CResNetwork::getCapacity() const
{
    int32_t sum = 0;
    ForEachMember(members, [&sum](_OBJECT* m) {
        if (CountsInNetwork(m))
            sum += TypeInt(m, COL_STORAGE);
    });
    return sum;
}

// Adds up element 1 of the supply column, not the storage that getCapacity counts.
// InstallResNetworks hands this sum out as networkMaxCapacity.
int32_t CResNetwork::sumMemberAttr29() const
{
    int32_t sum = 0;
    ForEachMember(members, [&sum](_OBJECT* m) {
        if (CountsInNetwork(m))
            sum += TypeInt(m, COL_NETWORK_SUPPLY, 1);
    });
    return sum;
}

void CResNetwork::addResources(const CPrice& added)
{
    const float capacity = static_cast<float>(getCapacity());
    // What does not fit is lost: 900 plus 300 at a capacity of 1000 leaves 1000. A stock already
    // above the capacity is cut down too, even when nothing is added.
    for (int k = 0; k < 4; ++k)
        amounts.amounts[k] = std::min(amounts.amounts[k] + added.amounts[k], capacity);
}

void CResNetwork::depositAll(CPrice& source)
{
    const float capacity = static_cast<float>(getCapacity());
    for (int k = 0; k < 4; ++k) {
        amounts.amounts[k] += source.amounts[k];
        source.amounts[k] = 0.0f;
        // Unlike addResources, the excess goes back to the caller: 900 plus 300 at a capacity of
        // 1000 leaves 1000 here and 200 in the source.
        if (amounts.amounts[k] > capacity) {
            source.amounts[k] = amounts.amounts[k] - capacity;
            amounts.amounts[k] = capacity;
        }
    }
}

CPrice CResNetwork::getFillRatio() const
{
    // CPrice::divide gives 0 for a capacity of 0.
    return amounts.divide(static_cast<float>(getCapacity()));
}

void CResNetwork::merge(CResNetwork& other)
{
    // The members move before the stock, because addResources limits by the capacity they bring. A
    // new network with no storage that takes over 400 from one with storage 500 keeps the 400; in
    // the other order it would be cut to 0. The other network still lists its members afterwards,
    // and the caller destroys it.
    ForEachMember(other.members, [this](_OBJECT* m) {
        m->sResNetworkNr = number;
        members.add(m);
    });
    if (MainNetworkOf(party) == other.number)
        SetMainNetwork(party, number);
    addResources(other.amounts);
}

// ---- CResNetworkList --------------------------------------------------------------------------

CResNetwork* CResNetworkList::get(int32_t n) const
{
    // Accepts any number, including -1 and one past the end; an emptied slot also answers null.
    return n >= 0 && static_cast<size_t>(n) < networks.size() ? networks[static_cast<size_t>(n)].get() : nullptr;
}

CResNetwork* CResNetworkList::newNetwork()
{
    // The first empty slot is used again, otherwise the list grows by one. Slots are never moved,
    // since their index is the network's number, and a pointer to a network stays valid when the
    // list grows because each is allocated on its own.
    auto it = std::find(networks.begin(), networks.end(), nullptr);
    if (it == networks.end())
        it = networks.insert(networks.end(), nullptr);
    *it = std::make_unique<CResNetwork>();
    (*it)->number = static_cast<int16_t>(it - networks.begin());
    return it->get();
}

void CResNetworkList::collectLinks(_OBJECT* b, std::vector<_OBJECT*>& nodes, std::vector<int16_t>& found) const
{
    if (!IsResNetworkNode(b))
        return;
    CObjectList* list = GetNextFreeObjectPtrs();
    if (!list)
        return;
    // The scratch list stays locked until the walk is over. The early returns above come before
    // the lock, so each path that locks it also unlocks it.
    LockAndClearObjectPtrs(__LINE__, list, __FILE__);
    const int32_t x = static_cast<int32_t>(b->fX + static_cast<float>(b->sOffsetX));
    const int32_t y = static_cast<int32_t>(b->fY + static_cast<float>(b->sOffsetY));
    CollectGridObjectsInRadius(SECTORS_PARTY, b->sParty, list, x, y, kNetworkLinkRadius);
    for (CObjectList::Node* node = list->first(); node; node = node->pNext) {
        auto* o = static_cast<_OBJECT*>(node->pObj);
        if (o == b || o == m_leaving || o->sParty != b->sParty || !IsResNetworkNode(o))
            continue;
        // A node without a network is still linked, but adds no number. In a split this is a
        // former member whose turn has not come; when it is added it finds this building and the
        // two networks merge.
        nodes.push_back(o);
        AddOnce(found, o->sResNetworkNr);
    }
    UnlockObjectPtrs(list);
}

void CResNetworkList::collectAdjacentNetworks(_OBJECT* b, std::vector<int16_t>& found) const
{
    if (!s_grid.objectAt || !s_grid.diamondWidth || !s_grid.diamondHeight)
        return;
    const int32_t w = s_grid.diamondWidth(), h = s_grid.diamondHeight();
    if (w <= 0 || h <= 0)
        return;
    const int32_t cx = static_cast<int32_t>(b->fX), cy = static_cast<int32_t>(b->fY);
    // Searches 40 by 40 cells around the position, offsets -20 to 19, for the cells the building
    // itself stands on. A building not filed in the grid finds no neighbours.
    for (int32_t j = -20; j < 20; ++j)
        for (int32_t i = -20; i < 20; ++i) {
            const int32_t x = cx + i * w, y = cy + j * h;
            if (GridObject(s_grid.objectAt(x, y)) != b)
                continue;
            // Only the four cells sharing a side count, not the diagonal ones. The neighbour need
            // not be a network node, so plain buildings join by standing wall to wall.
            const int32_t beside[4][2] = {{x - w, y}, {x + w, y}, {x, y - h}, {x, y + h}};
            for (const auto& p : beside) {
                _OBJECT* o = GridObject(s_grid.objectAt(p[0], p[1]));
                if (o && o != b && o->sParty == b->sParty && !(o->lAttrs4 & ATTR4_NO_NETWORK))
                    AddOnce(found, o->sResNetworkNr);
            }
        }
}

void CResNetworkList::addObject(_OBJECT* b)
{
    if (!b)
        return;
    const bool wasSync = sync;
    // Turned off so that the addObject calls nested in a removal post nothing; only the outermost
    // call sends messages. The old value is put back at the end.
    sync = false;
    const bool host = ObjIsHost();
    if (host && wasSync) {
        net_post(NetMsg<NETMSG_NW_ADDOBJECT>{.objNr = b->sObjNr, .x = b->fX, .y = b->fY});
    }
    std::vector<_OBJECT*> nodes;
    std::vector<int16_t> found;
    // ATTR4_NO_NETWORK_LINKS stops only the links by radius, so such a building still joins
    // networks it stands beside. ATTR4_NO_NETWORK stops both and leaves the building in a network
    // of its own.
    if (!(b->lAttrs4 & (ATTR4_NO_NETWORK_LINKS | ATTR4_NO_NETWORK)))
        collectLinks(b, nodes, found);
    if (!(b->lAttrs4 & ATTR4_NO_NETWORK))
        collectAdjacentNetworks(b, found);
    // The neighbours are already collected, so the old links can go and the set is built anew from
    // the present positions.
    UnlinkAll(b);
    for (_OBJECT* n : nodes) {
        Link(b, n);
        Link(n, b);
    }
    // The new network takes over the found ones, not the reverse. If a building touches networks 0
    // and 2 while slot 1 is free, all members end in network 1 and slots 0 and 2 become empty.
    CResNetwork* e = newNetwork();
    e->party = b->sParty;
    e->addMember(b);
    for (int16_t n : found) {
        CResNetwork* other = get(n);
        // An outdated number can name an empty slot or the one just filled. Merging a network with
        // itself would change the member set during its own walk.
        if (!other || other == e)
            continue;
        e->merge(*other);
        networks[static_cast<size_t>(n)].reset();
    }
    if (host) {
        logAll();
        if (wasSync)
            sendUpdatesFor(b->sParty);
    }
    sync = wasSync;
}

void CResNetworkList::removeObject(_OBJECT* b)
{
    if (!b)
        return;
    const bool wasSync = sync;
    sync = false;
    const bool host = ObjIsHost();
    if (host && wasSync) {
        net_post(NetMsg<NETMSG_NW_DELETEOBJECT>{.objNr = b->sObjNr});
    }
    const int16_t n = b->sResNetworkNr;
    CResNetwork* network = get(n);
    if (n != -1 && !network)
        log_printf("[E] resource network %d of object %d does not exist\n", n, b->sObjNr);
    // Asked before removeMember, which can clear the party's main number. The stock is copied as
    // well, since split destroys the network that holds it.
    const bool wasMain = network && MainNetworkOf(b->sParty) == n;
    const CPrice mainStock = wasMain ? network->amounts : CPrice{};
    if (network)
        network->removeMember(b);
    else
        b->sResNetworkNr = -1;
    UnlinkAll(b);
    // The rebuilt parts must not link back to the building that leaves.
    _OBJECT* const outer = m_leaving;
    m_leaving = b;
    // With an empty pool the parts start without stock. Only a main network's stock is given back,
    // further down; that of another network is not carried over.
    if (network)
        split(n, CPrice{});
    m_leaving = outer;
    if (wasMain) {
        // The main number may have changed in the split, so it is looked up again. If the building
        // that left was the only one of a main network type, there may be no main network and the
        // copied stock is dropped.
        if (CResNetwork* main = get(MainNetworkOf(b->sParty))) {
            CPrice rest = mainStock;
            CPrice::fillUpTo(main->amounts, rest, static_cast<float>(main->getCapacity()));
        }
    }
    if (host) {
        logAll();
        if (wasSync)
            sendUpdatesFor(b->sParty);
    }
    sync = wasSync;
}

void CResNetworkList::split(int16_t n, const CPrice& pool)
{
    CResNetwork* network = get(n);
    if (!network)
        return;
    std::vector<_OBJECT*> former;
    former.reserve(static_cast<size_t>(network->members.size()));
    ForEachMember(network->members, [&former](_OBJECT* m) { former.push_back(m); });
    // The network goes before its members are added again. Its destructor sets their numbers to
    // -1, so each finds only parts already rebuilt, and the slot is free for the first part. If B
    // leaves a chain A-B-C in network 3 with no other slot free, A gets 3 again and C gets a new
    // slot at the end.
    networks[static_cast<size_t>(n)].reset();
    for (_OBJECT* m : former) {
        addObject(m);
        const int32_t storage = TypeInt(m, COL_STORAGE);
        // The pool is an amount per unit of storage: 0.5 with a storage of 500 adds 250.
        if (storage > 0)
            if (CResNetwork* now = get(m->sResNetworkNr))
                now->addResources(pool.multiply(static_cast<float>(storage)));
    }
}

CPrice CResNetworkList::getPartyTotal(int16_t party) const
{
    CPrice total;
    for (const auto& n : networks)
        if (n && n->party == party)
            total.add(n->amounts);
    return total;
}

// The largest single network, not the sum: capacities of 500 and 800 give 800.
int32_t CResNetworkList::getMaxCapacity(int16_t party) const
{
    int32_t best = 0;
    for (const auto& n : networks)
        if (n && n->party == party)
            best = std::max(best, n->getCapacity());
    return best;
}

bool CResNetworkList::addResources(int16_t party, CPrice& amounts)
{
    const int16_t mainNr = MainNetworkOf(party);
    CResNetwork* main = get(mainNr);
    // False means that the party has no main network, and the amounts are left as they came.
    if (!main)
        return false;
    CPrice::fillUpTo(main->amounts, amounts, static_cast<float>(main->getCapacity()));
    if (ObjIsHost())
        sendUpdate(mainNr);
    return true;
}

void CResNetworkList::addStartResources(int16_t party, const CPrice& amounts)
{
    if (!IsValidParty(party))
        return;
    // The resources may arrive before the party has a main network with storage, so they are held
    // here first and paid out once applyPendingStartResources finds one.
    m_pendingStart[party].add(amounts);
    m_hasPendingStart = true;
    applyPendingStartResources();
}

void CResNetworkList::applyPendingStartResources()
{
    if (!m_hasPendingStart)
        return;
    // A client's stock comes from the host's updates.
    if (ObjIsClient()) {
        std::fill(std::begin(m_pendingStart), std::end(m_pendingStart), CPrice{});
        m_hasPendingStart = false;
        return;
    }
    bool left = false;
    for (int16_t party = 0; party < 9; ++party) {
        CPrice& pending = m_pendingStart[party];
        if (std::none_of(std::begin(pending.amounts), std::end(pending.amounts), [](float a) { return a != 0.0f; }))
            continue;
        const CResNetwork* main = get(MainNetworkOf(party));
        // A network without capacity would keep nothing, so the party's resources wait for a later
        // call.
        if (!main || main->getCapacity() <= 0) {
            left = true;
            continue;
        }
        // Pending is emptied before the transfer and paid out once. Whatever the main network
        // cannot take is dropped with this copy.
        CPrice amounts = pending;
        pending = CPrice{};
        addResources(party, amounts);
        log_printf("start resources of party %d added to its main resource network %d\n", party, main->number);
    }
    m_hasPendingStart = left;
}

CPrice CResNetworkList::pendingStartResources(int16_t party) const
{
    return IsValidParty(party) ? m_pendingStart[party] : CPrice{};
}

void CResNetworkList::restorePendingStartResources(int16_t party, const CPrice& amounts)
{
    if (!IsValidParty(party))
        return;
    // Replaces the held amount instead of adding to it. The flag is only ever raised here, because
    // other parties may still have resources waiting.
    m_pendingStart[party] = amounts;
    m_hasPendingStart =
        m_hasPendingStart || std::any_of(std::begin(amounts.amounts), std::end(amounts.amounts),
                                         [](float a) { return a != 0.0f; });
}

bool CResNetworkList::payCost(int16_t party, const CPrice& cost)
{
    std::vector<std::pair<CResNetwork*, int32_t>> own;
    int64_t total = 0;
    for (const auto& n : networks)
        if (n && n->party == party) {
            const int32_t capacity = n->getCapacity();
            own.emplace_back(n.get(), capacity);
            total += capacity;
        }
    // Without capacity there is nothing to divide the cost by, so even a cost of zero is refused.
    if (total == 0)
        return false;
    const CPrice stock = getPartyTotal(party);
    // All four amounts are compared before anything is taken, so a refusal leaves every stock
    // unchanged.
    for (int k = 0; k < 4; ++k)
        if (cost.amounts[k] > stock.amounts[k])
            return false;
    // Each network pays in proportion to its capacity. A cost of 300 over capacities 1000 and 500
    // is 0.2 per unit, so the shares are 200 and 100. If the first holds only 150, the missing 50
    // stays in its share and is added to unpaid.
    const CPrice perUnit = cost.divide(static_cast<float>(total));
    CPrice unpaid;
    for (auto& [network, capacity] : own) {
        CPrice share = perUnit.multiply(static_cast<float>(capacity));
        CPrice::cancelOut(network->amounts, share);
        unpaid.add(share);
    }
    const bool anyLeft = std::any_of(std::begin(unpaid.amounts), std::end(unpaid.amounts),
                                     [](float v) { return v != 0.0f; });
    // The second pass takes the remainder from the networks in slot order, whatever their
    // capacity. The check of the party's total has shown that together they hold enough.
    if (anyLeft)
        for (auto& entry : own)
            CPrice::cancelOut(entry.first->amounts, unpaid);
    if (ObjIsHost())
        sendUpdatesFor(party);
    return true;
}

void CResNetworkList::drawLinks(int32_t cameraX, int32_t cameraY) const
{
    for (const auto& n : networks) {
        if (!n)
            continue;
        // Starts anew for each network, so no line joins two of them. The lines follow the order
        // of the member set, not the links between buildings.
        const _OBJECT* previous = nullptr;
        for (const CObjHandle& h : n->members.members()) {
            const _OBJECT* m = h.getObject();
            if (!m)
                continue;
            const int32_t x = static_cast<int32_t>(m->fX) - cameraX, y = static_cast<int32_t>(m->fY) - cameraY;
            if (previous && s_draw.line)
                s_draw.line(static_cast<int32_t>(previous->fX) - cameraX, static_cast<int32_t>(previous->fY) - cameraY,
                            x, y, 0xFFFFFFFFu);
            if (s_draw.text) {
                char text[16];
                std::snprintf(text, sizeof text, "%d", n->number);
                s_draw.text(x, y, text);
            }
            previous = m;
        }
    }
}

void CResNetworkList::clear()
{
    // Destroying the networks resets the numbers of their members, but the parties' main network
    // numbers are not touched here.
    networks.clear();
    std::fill(std::begin(m_pendingStart), std::end(m_pendingStart), CPrice{});
    m_hasPendingStart = false;
}

void CResNetworkList::sendUpdate(int16_t n) const
{
    // Does not test for the host itself; addObject, removeObject, addResources and payCost do so
    // before they send.
    const CResNetwork* network = get(n);
    if (!network)
        return;
    const auto& amounts = network->amounts.amounts;
    static_assert(sizeof amounts == 4 * sizeof(float));
    net_post(NetMsg<NETMSG_NW_UPDATE>{
        .index = n, .amount0 = amounts[0], .amount1 = amounts[1], .amount2 = amounts[2], .amount3 = amounts[3]});
}

void CResNetworkList::sendUpdatesFor(int16_t party) const
{
    for (const auto& n : networks)
        if (n && n->party == party)
            sendUpdate(n->number);
}

bool CResNetworkList::applyUpdate(int16_t n, const CPrice& amounts)
{
    NetLogPrintf(" -> i:%d (%.2f,%.2f,%.2f,%.2f)\n", n, amounts.amounts[0], amounts.amounts[1], amounts.amounts[2],
                 amounts.amounts[3]);
    CResNetwork* network = get(n);
    if (!network) {
        log_printf("[E] resource network update: network %d does not exist\n", n);
        return false;
    }
    // Replaces the stock without limiting it to the capacity. The number is a slot index, so it
    // fits only while both sides fill and empty their slots in the same order.
    network->amounts = amounts;
    return true;
}

void CResNetworkList::logAll() const
{
    if (!NetLogOn())
        return;
    for (size_t i = 0; i < networks.size(); ++i)
        net_logNwRecord(static_cast<int32_t>(i));
}

std::string FormatNwRecord(int32_t index)
{
    std::string line;
    char part[128];
    std::snprintf(part, sizeof part, " -> i:%d: ", index);
    line += part;
    if (const CResNetwork* n = gResNetworks.get(index)) {
        const float* a = n->amounts.amounts;
        // The amounts are printed in the order 2, 0, 3, 1, unlike the line applyUpdate logs, which
        // runs from 0 to 3.
        std::snprintf(part, sizeof part, "no:%d (%.2f,%.2f,%.2f,%.2f) sP:%d,", n->number, a[2], a[0], a[3], a[1],
                      n->party);
        line += part;
        line += " objs(objnr): ";
        ForEachMember(n->members, [&](_OBJECT* m) {
            std::snprintf(part, sizeof part, "%d,", m->sObjNr);
            line += part;
        });
    } else {
        line += "null";
    }
    line += "\n";
    return line;
}

void net_logNwRecord(int32_t index)
{
    if (!NetLogOn())
        return;
    const std::string line = FormatNwRecord(index);
    // The log formats at most 2047 characters a call.
    for (size_t at = 0; at < line.size(); at += 1024)
        NetLogPrintf("%s", line.substr(at, 1024).c_str());
}

// ---- save block -------------------------------------------------------------------------------

void CResNetworkList::write(SaveWriter& out) const
{
    // Empty slots are counted and written as a single 0 byte, so that each network returns to the
    // slot its members name.
    out.u32(static_cast<uint32_t>(networks.size()));
    for (const auto& n : networks) {
        out.u8(n ? 1 : 0);
        if (!n)
            continue;
        NetworkSlotRecord r;
        r.number = n->number;
        r.party = n->party;
        std::copy(std::begin(n->amounts.amounts), std::end(n->amounts.amounts), r.amounts);
        // Counts handles, not living objects. The loop below writes one for each handle, also
        // where the object is gone, so the count and the data agree.
        r.memberCount = static_cast<uint32_t>(n->members.size());
        const size_t at = out.bytes.size();
        out.bytes.resize(at + kNetworkSlotRecord.size);
        kNetworkSlotRecord.write(r, out.bytes.data() + at);
        for (const CObjHandle& h : n->members.members()) {
            uint8_t bytes[CObjHandle::kStoredSize];
            h.write(bytes);
            out.block(bytes, sizeof bytes);
        }
    }
}

bool CResNetworkList::read(SaveReader& in, bool apply)
{
    uint32_t slots = 0;
    // Each slot takes at least its mark byte, so a count above the bytes left cannot be right and
    // is refused before anything is allocated.
    if (!in.u32(slots) || slots > kMaxSavedSlots || slots > in.left())
        return false;
    struct Loaded
    {
        NetworkSlotRecord head;
        std::vector<CObjHandle> members;
    };
    // The whole block is read and checked into this list first. A damaged block therefore returns
    // false with the running networks unchanged.
    std::vector<Loaded> loaded;
    for (uint32_t slot = 0; slot < slots; ++slot) {
        uint8_t mark = 0;
        if (!in.u8(mark) || mark > 1)
            return false;
        if (!mark)
            continue;
        Loaded& l = loaded.emplace_back();
        uint8_t bytes[kNetworkSlotRecord.size];
        if (!in.block(bytes, sizeof bytes) || !kNetworkSlotRecord.read(l.head, bytes, sizeof bytes))
            return false;
        const NetworkSlotRecord& r = l.head;
        // A slot's network carries its own number.
        if (r.number < 0 || static_cast<uint32_t>(r.number) != slot || !IsValidParty(r.party) ||
            r.memberCount > in.left() / CObjHandle::kStoredSize)
            return false;
        // The count was compared with the bytes left by division, which cannot overflow, so this
        // never reserves more handles than the block can hold.
        l.members.resize(r.memberCount);
        for (CObjHandle& h : l.members) {
            uint8_t hb[CObjHandle::kStoredSize];
            if (!in.block(hb, sizeof hb) || !h.read(hb, sizeof hb))
                return false;
        }
    }
    if (!apply)
        return true;
    // This also empties the pending start resources, so restorePendingStartResources has to run
    // after the load, not before it.
    clear();
    networks.resize(slots);
    for (Loaded& l : loaded) {
        auto n = std::make_unique<CResNetwork>();
        n->number = l.head.number;
        n->party = l.head.party;
        std::copy(std::begin(l.head.amounts), std::end(l.head.amounts), n->amounts.amounts);
        for (const CObjHandle& h : l.members) {
            // Saved members always carry their uid; one of 0 names no record of a running game.
            _OBJECT* m = h.uid != 0 ? h.getObject() : nullptr;
            if (m) {
                // Enters the member directly instead of through addMember, so the main network
                // number in the party record stays as loaded. The objects must already be in place
                // for their handles to resolve.
                n->members.add(m);
                m->sResNetworkNr = n->number;
            }
        }
        networks[static_cast<size_t>(l.head.number)] = std::move(n);
    }
    // A saved network number the block does not hold names nothing.
    for (CObjectList::Node* node = gObjectList ? gObjectList->first() : nullptr; node; node = node->pNext) {
        auto* obj = static_cast<_OBJECT*>(node->pObj);
        if (obj->sResNetworkNr != -1 && !get(obj->sResNetworkNr)) {
            log_printf("[E] loading: object %d names resource network %d, which the save does not hold\n",
                       obj->sObjNr, obj->sResNetworkNr);
            obj->sResNetworkNr = -1;
        }
    }
    // The party records must be loaded before this point, or their main network numbers would go
    // unchecked.
    for (PartyRecord& p : g_Parties)
        if (p.sResNetwork != -1 && !get(p.sResNetwork)) {
            log_printf("[E] loading: a party's main resource network %d is not in the save\n", p.sResNetwork);
            p.sResNetwork = -1;
        }
    return true;
}

// ---- seams ------------------------------------------------------------------------------------

void InstallResNetworks()
{
    ObjectHooks& hooks = GetObjectHooks();
    hooks.later.removeFromResNetwork = [](_OBJECT* obj) { gResNetworks.removeObject(obj); };
    hooks.later.clearResNetworks = [] { gResNetworks.clear(); };
    hooks.resnet.addResources = [](int16_t party, CPrice& amounts) { return gResNetworks.addResources(party, amounts); };
    hooks.resnet.payCost = [](int16_t party, const CPrice& cost) { return gResNetworks.payCost(party, cost); };
    hooks.resnet.members = [](int16_t network) {
        std::vector<_OBJECT*> out;
        if (const CResNetwork* n = gResNetworks.get(network))
            ForEachMember(n->members, [&out](_OBJECT* m) { out.push_back(m); });
        return out;
    };
    // Level resources take the pending path, since the party's main network may not exist yet;
    // resnet.addResources above needs one at once.
    GetLevelHooks().addResources = [](int16_t party, const CPrice& price) { gResNetworks.addStartResources(party, price); };
    GetPartyServices().networkMaxCapacity = [](int16_t network) {
        const CResNetwork* n = gResNetworks.get(network);
        return n ? n->sumMemberAttr29() : 0;
    };
    net_setResourceNetworkHooks({[](int16_t index) { gResNetworks.sendUpdate(index); },
                                 [](int16_t party) { gResNetworks.sendUpdatesFor(party); }});
    SaveGameHooks& save = GetSaveGameHooks();
    save.networks.write = [](SaveWriter& out) { gResNetworks.write(out); };
    save.networks.read = [](SaveReader& in) { return gResNetworks.read(in, true); };
    // Runs the same checks as the read but stops before anything is changed, so a save can be
    // tested while a game is running.
    save.networks.check = [](SaveReader& in) { return gResNetworks.read(in, false); };
}

} // namespace km
