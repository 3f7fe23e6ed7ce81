// Resource networks: a party's stock held by groups of linked buildings that merge when a building
// joins and split when one leaves, with a capacity from their storage buildings.
#pragma once
#include "objects/record/Object.h"
#include "objects/store/ObjectSet.h"
#include "services/NetMsgIds.h"
#include "services/Price.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SaveReader;
class SaveWriter;

namespace km {

// Item data base columns the networks read.
constexpr int16_t COL_NETWORK_NODE = 96;
constexpr int16_t COL_MAIN_NETWORK = 107;
constexpr int16_t COL_STORAGE = 117;
constexpr int16_t COL_NETWORK_SUPPLY = 29; // element 1

// Network nodes of one party within this distance of each other link.
constexpr int32_t kNetworkLinkRadius = 768;
// Bits of lAttrs4 that keep a building out of links (25) and out of links and touching (29).
constexpr int32_t ATTR4_NO_NETWORK_LINKS = 1 << 25;
constexpr int32_t ATTR4_NO_NETWORK = 1 << 29;
// The building bot joins as a node in operating mode 1.
constexpr int16_t GROUP_HU_BUILDBOT = 1;

class CResNetwork
{
public:
    CResNetwork() = default;
    // Every member still resolving and naming this network gets -1.
    virtual ~CResNetwork();
    CResNetwork(const CResNetwork&) = delete;
    CResNetwork& operator=(const CResNetwork&) = delete;

    CPrice amounts;
    int16_t party = 0;
    int16_t number = -1;
    CObjectSet members;

    void addMember(_OBJECT* building);
    void removeMember(_OBJECT* building);
    // Storage (column 117) of the members that count: on a client the operational ones, elsewhere
    // the live, active ones on their party's main network and past states 1, 40 and 41.
    int32_t getCapacity() const;
    // The same members' supply (column 29 element 1).
    int32_t sumMemberAttr29() const;
    // Each kind up to the capacity taken before the addition.
    void addResources(const CPrice& added);
    // Takes the whole source and hands back what exceeds the capacity.
    void depositAll(CPrice& source);
    // Amounts per unit of capacity; 0 for a network without capacity.
    CPrice getFillRatio() const;
    // The other's members join this network (and its main role); its amounts are added up to
    // the merged capacity.
    void merge(CResNetwork& other);
};

// The building grid the touching test scans: one object number per map diamond; by default the
// opsid grid, where the building models file their buildings.
// Nothing in the game fills it yet (only tests do): every slot stays empty and its step is skipped.
struct ResNetworkGridHooks
{
    std::function<int32_t()> diamondWidth;
    std::function<int32_t()> diamondHeight;
    // The object number filed at the diamond that holds the map point (a client's grid holds the
    // host's numbers); -1 for none or outside the grid.
    std::function<int16_t(int32_t x, int32_t y)> objectAt;
};
ResNetworkGridHooks& GetResNetworkGridHooks();
// The hooks over the opsid grid, which the building models fill; the default.
ResNetworkGridHooks OpsIdBuildingGridHooks();

// Debug drawing of the links (switch 528), relative to the camera.
// Filled by ConnectDebugViews (app/DebugViews.cpp).
struct ResNetworkDrawHooks
{
    std::function<void(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour)> line;
    std::function<void(int32_t x, int32_t y, const char* text)> text;
};
ResNetworkDrawHooks& GetResNetworkDrawHooks();

class CResNetworkList
{
public:
    CResNetworkList() = default;
    virtual ~CResNetworkList() = default;
    CResNetworkList(const CResNetworkList&) = delete;
    CResNetworkList& operator=(const CResNetworkList&) = delete;

    // Slot n holds network n; null is a free slot.
    std::vector<std::unique_ptr<CResNetwork>> networks;
    // Set by callers around a membership change the host sends to its clients.
    bool sync = false;

    // Network n; null for a free slot or a number outside the list.
    CResNetwork* get(int32_t n) const;
    // A new network in the lowest free slot.
    CResNetwork* newNetwork();
    void addObject(_OBJECT* building);
    void removeObject(_OBJECT* building);
    // Dissolves network n and files its former members again; storage members add the pool
    // times their storage.
    void split(int16_t n, const CPrice& pool);
    CPrice getPartyTotal(int16_t party) const;
    int32_t getMaxCapacity(int16_t party) const;
    // Fills the party's main network; false without one.
    bool addResources(int16_t party, CPrice& amounts);
    // A party's start resources: added to its main network as addResources does, or kept until
    // that network forms and holds capacity (at level start no building has joined one yet), so
    // clamping to an empty network loses nothing. Kept amounts go with clear().
    void addStartResources(int16_t party, const CPrice& amounts);
    // Adds what is kept for every party whose main network now holds capacity (the world tick).
    void applyPendingStartResources();
    CPrice pendingStartResources(int16_t party) const;
    // A saved game's kept start resources of a party, in place of what is kept now.
    void restorePendingStartResources(int16_t party, const CPrice& amounts);
    // Pays from all the party's networks in proportion to capacity; false, nothing changed, when
    // they lack capacity or hold too little.
    bool payCost(int16_t party, const CPrice& cost);
    void drawLinks(int32_t cameraX, int32_t cameraY) const;
    // Every network deleted, and every kept start resource.
    void clear();

    // The save block: slot count, then per slot a used mark and, when used, number, party, the
    // four amounts and the member handles.
    void write(SaveWriter& out) const;
    bool read(SaveReader& in, bool apply);

    // Host: 182 of one network, or of every network of the party.
    void sendUpdate(int16_t n) const;
    void sendUpdatesFor(int16_t party) const;
    // Client: the host's 182 (a number outside the list is refused with a log line).
    bool applyUpdate(int16_t n, const CPrice& amounts);

private:
    void collectLinks(_OBJECT* building, std::vector<_OBJECT*>& nodes, std::vector<int16_t>& found) const;
    void collectAdjacentNetworks(_OBJECT* building, std::vector<int16_t>& found) const;
    void logAll() const;

    _OBJECT* m_leaving = nullptr; // the building whose removal rebuilds its network
    CPrice m_pendingStart[9];     // by party
    bool m_hasPendingStart = false;
};

extern CResNetworkList gResNetworks;

// A building of column 96 or a building bot in operating mode 1, without lAttrs4 bits 25 and 29.
bool IsResNetworkNode(const _OBJECT* obj);

// The record line of slot index: " -> i:<index>: " and the network, or "null" for a free slot.
std::string FormatNwRecord(int32_t index);
// The network log's record of slot index (only while the log is on).
void net_logNwRecord(int32_t index);

// Fills the object model's, the level's, the parties' and the network layer's seams.
void InstallResNetworks();

} // namespace km
