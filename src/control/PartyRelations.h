// The party relation matrix that tells friend from foe, and each party's free units.
#pragma once
#include "services/NetMsgIds.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace km {

class csb;

// One byte for every ordered pair of the nine parties, kept symmetric: 1 between different
// parties by default, 16 toward itself; scripts set other values (0, 32 and 33 are hostile).
class CPartyRelations
{
public:
    static constexpr int16_t kParties = 9;
    static constexpr uint8_t kDefault = 1;
    static constexpr uint8_t kSelf = 16;

    CPartyRelations();
    virtual ~CPartyRelations() = default;
    // The saved form: 16-bit N, then N x N bytes row by row.
    virtual void save(csb& buffer) const;
    // False (an "[E]" line, the reset matrix) when N is not 9 or fewer than N x N bytes follow.
    virtual bool load(csb& buffer);

    void reset();
    // (i, j) and (j, i) := value; ignored unless both lie in 0..8. On the host, while the send
    // flag is raised, records NETMSG_SETPARTYRELATION.
    void set(int32_t i, int32_t j, uint8_t value);
    // The relation of i toward j; the default for parties outside the matrix.
    uint8_t relation(int32_t i, int32_t j) const;
    int16_t count() const { return kParties; }
    const uint8_t* entries() const { return m_matrix.data(); }

private:
    std::array<uint8_t, kParties * kParties> m_matrix{};
};

extern CPartyRelations gPartyRelations;
// Raised around a script's change of a relation, which the host then sends to the clients.
extern bool gSendPartyRelation;
// The name the matrix is saved under.
constexpr const char* kPartyRelationsSaveName = "prelations";

// Free units: type rows a party may obtain without paying, one entry per unit.
int16_t party_countFreeUnits(int16_t party, int16_t row);
// Removes the first entry of the type; false when there was none.
bool party_takeFreeUnit(int16_t party, int16_t row);
// A party's list holds at most this many (what a count of the order menu shows); false when full.
constexpr size_t kMaxFreeUnits = 32767;
bool party_addFreeUnit(int16_t party, int16_t row);
// A granted free unit: added, and recorded for the clients on the host (NETMSG_ADDUNITSFORFREE).
// False when the party's list is full: nothing is granted or sent.
bool party_grantFreeUnit(int16_t party, int16_t row);

// The matrix becomes the shell's relation table and the hostility test's; the clients apply
// messages 43 and 79.
void InstallPartyRelations();

} // namespace km
