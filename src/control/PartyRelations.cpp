// The party relation matrix, its saved form and messages, and the parties' free units.
#include "control/PartyRelations.h"

#include "kmgen_lib/csb.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/PartyRelations.h"
#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/NetShell.h"
#include "services/GameData.h"
#include "services/Log.h"
#include "services/PartyRecord.h"
#include "services/ShellRoutines.h"

#include <algorithm>

namespace km {

// Holds one symmetric byte matrix of relations between parties and a list of free unit rows for
// each party. On the host, party_grantFreeUnit posts a message for what it stored, and so does set
// while the send flag is raised; on the receiving side the two handlers check the fields and store
// them through set and party_addFreeUnit. InstallPartyRelations connects the global matrix to the
// shell and registers the handlers, so messages are applied only after it has run.
CPartyRelations gPartyRelations;
bool gSendPartyRelation = false;

namespace {

bool IsHost()
{
    const NetServices* s = GetNetServices();
    return s && s->isHost();
}

bool InMatrix(int32_t i, int32_t j)
{
    return i >= 0 && j >= 0 && i < CPartyRelations::kParties && j < CPartyRelations::kParties;
}

PartyRecord* Party(int16_t party)
{
    // The one range test for party numbers: the free unit functions below rely on null here before
    // they touch a list.
    return party >= 0 && party < kPartyCount ? &g_Parties[party] : nullptr;
}

void OnSetPartyRelation(const NetMsgContext&, const NetMsg<NETMSG_SETPARTYRELATION>& m)
{
    const int16_t i = m.i, j = m.j, value = m.value;
    // The value is tested while still 16 bits wide, since the cast to a byte would turn 256 into
    // 0, another relation.
    if (!InMatrix(i, j) || value < 0 || value > 255) {
        NetLogPrintf("[E] NETMSG_SETPARTYRELATION: parties %d, %d or relation %d out of range, skipped\n", i,
                     j, value);
        return;
    }
    gPartyRelations.set(i, j, static_cast<uint8_t>(value));
}

void OnAddUnitsForFree(const NetMsgContext&, const NetMsg<NETMSG_ADDUNITSFORFREE>& m)
{
    const int16_t party = m.party, row = m.row;
    // The row has to be checked here because party_addFreeUnit stores whatever number it is given.
    if (!Party(party) || row < 0 || row >= g_ItemDb.getRowCount()) {
        NetLogPrintf("[E] NETMSG_ADDUNITSFORFREE: party %d or type %d out of range, skipped\n", party, row);
        return;
    }
    // Uses the adding function and not party_grantFreeUnit, so applying a message never posts
    // another one.
    party_addFreeUnit(party, row);
}

} // namespace

CPartyRelations::CPartyRelations()
{
    reset();
}

void CPartyRelations::reset()
{
    m_matrix.fill(kDefault);
    for (int32_t i = 0; i < kParties; ++i)
        m_matrix[static_cast<size_t>(i * kParties + i)] = kSelf;
}

void CPartyRelations::set(int32_t i, int32_t j, uint8_t value)
{
    if (!InMatrix(i, j))
        return;
    // Both mirrored cells are written to keep the matrix symmetric: for parties 2 and 5 these are
    // entries 23 and 47.
    m_matrix[static_cast<size_t>(i * kParties + j)] = value;
    m_matrix[static_cast<size_t>(j * kParties + i)] = value;
    // One message covers both directions, because the receiver's set mirrors the value again.
    if (gSendPartyRelation && IsHost()) {
        net_post(NetMsg<NETMSG_SETPARTYRELATION>{
            .i = static_cast<int16_t>(i),
            .j = static_cast<int16_t>(j),
            .value = value});
    }
}

uint8_t CPartyRelations::relation(int32_t i, int32_t j) const
{
    return InMatrix(i, j) ? m_matrix[static_cast<size_t>(i * kParties + j)] : kDefault;
}

void CPartyRelations::save(csb& buffer) const
{
    buffer.writeShort(kParties);
    buffer.writeBlock(m_matrix.data(), static_cast<int32_t>(m_matrix.size()));
}

bool CPartyRelations::load(csb& buffer)
{
    int16_t n = 0;
    // The order matters: the count is read only if two bytes remain, and the block is tried only
    // if the count matches.
    if (!buffer.fits(2) || !buffer.readShort(n) || n != kParties || !buffer.fits(kParties * kParties)) {
        log_printf("[E] party relations: the saved matrix is not one of %d parties, relations reset\n",
                   kParties);
        reset();
        return false;
    }
    buffer.readBlock(m_matrix.data(), static_cast<int32_t>(m_matrix.size()));
    return true;
}

int16_t party_countFreeUnits(int16_t party, int16_t row)
{
    const PartyRecord* p = Party(party);
    if (!p)
        return 0;
    const auto n = std::count(p->freeUnits.begin(), p->freeUnits.end(), int32_t{row});
    // The clamp keeps a longer list from wrapping to a negative count when narrowed to 16 bits.
    return static_cast<int16_t>(std::min<std::ptrdiff_t>(n, 32767));
}

bool party_takeFreeUnit(int16_t party, int16_t row)
{
    PartyRecord* p = Party(party);
    if (!p)
        return false;
    const auto it = std::find(p->freeUnits.begin(), p->freeUnits.end(), int32_t{row});
    if (it == p->freeUnits.end())
        return false;
    // Erases a single entry, so with {4, 7, 4} taking row 4 leaves {7, 4}.
    p->freeUnits.erase(it);
    return true;
}

bool party_addFreeUnit(int16_t party, int16_t row)
{
    PartyRecord* p = Party(party);
    if (!p || p->freeUnits.size() >= kMaxFreeUnits)
        return false;
    p->freeUnits.push_back(row);
    return true;
}

bool party_grantFreeUnit(int16_t party, int16_t row)
{
    if (!party_addFreeUnit(party, row))
        return false;
    if (IsHost()) {
        net_post(NetMsg<NETMSG_ADDUNITSFORFREE>{.party = party, .row = row});
    }
    return true;
}

void InstallPartyRelations()
{
    // The entries pointer leads into the global's own fixed array, whose address stays the same
    // through set, reset and load.
    SetPartyRelationTable(gPartyRelations.count(), gPartyRelations.entries());
    ShellGameServices& shell = GetShellGame();
    shell.relationReset = [] { gPartyRelations.reset(); };
    shell.relationCount = [] { return gPartyRelations.count(); };
    shell.relationGet = [](int32_t i, int32_t j) { return gPartyRelations.relation(i, j); };
    shell.relationSet = [](int32_t i, int32_t j, uint8_t value) { gPartyRelations.set(i, j, value); };
    net_on<NETMSG_SETPARTYRELATION>(false, OnSetPartyRelation);
    net_on<NETMSG_ADDUNITSFORFREE>(false, OnAddUnitsForFree);
}

} // namespace km
