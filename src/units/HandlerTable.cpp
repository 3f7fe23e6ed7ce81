// The registry of "fn:" names, the routines of this build, the class defaults and the handler
// table of save games.
#include "units/HandlerTable.h"

#include "map/Level.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectType.h"
#include "platform/TextCase.h"
#include "services/GameData.h"
#include "services/Log.h"
#include "units/NameTables.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace km {
namespace {

// The registration texts by kind. One blank in "evtAiDroneship(_o*, _l)" is part of its name.
// clang-format off
constexpr const char* kObjectRoutineNames[] = {
    "fn:ProcessTestUnit(_OBJECT*)",
    "fn:DrawTestUnit(_OBJECT*)",
    "fn:ProcessNavigationPoint(_OBJECT*)",
    "fn:ProcessSoundEmitter(_OBJECT*)",
    "fn:DrawSoundEmitter(_OBJECT*)",
    "fn:DrawDestination(_OBJECT*)",
    "fn:DrawFowOpener(_o*)",
    "fn:DrawShotBlocker(_o*)",
    "fn:ProcessMGShot(_OBJECT*)",
    "fn:DrawMGShot(_OBJECT*)",
    "fn:ProcessTestShot(_OBJECT*)",
    "fn:DrawTestShot(_OBJECT*)",
    "fn:DrawMap(_OBJECT*)",
    "fn:ProcessLittleMissile(_OBJECT*)",
    "fn:DrawLittleMissile(_OBJECT*)",
    "fn:Process3DShape(_OBJECT*)",
    "fn:Draw3DShape(_OBJECT*)",
    "fn:ProcessStandardEmitter(_OBJECT*)",
    "fn:DrawStandardEmitter(_OBJECT*)",
    "fn:DrawGhostBuilding(_o*)",
};
// The leading "(short)" is a result type and does not become part of the routine's name.
constexpr const char* kOrderItemNames[] = {
    "fn:(short)ITIF_NewFountainToOccupy(_OBJECT*,int,int,long)",
    "fn:(short)ITIF_ExtractorToStation(_OBJECT*,int,int,long)",
    "fn:(short)ITIF_NewFactoryObjectsDestination(_o*,int,int,_l)",
};
// Parameter lists are spelled in a long and a short form, and lookups compare the whole text, so
// the two are not interchangeable: "(_o*,_l)" does not find an entry written "(_OBJECT*,long)".
constexpr const char* kEventNames[] = {
    "fn:(bool)evtHuHTank(_o*,_l)",
    "fn:(bool)evtHuScout(_o*,_l)",
    "fn:(bool)evtHuHar(_OBJECT*,long)",
    "fn:(bool)evtTestUnit(_OBJECT*,long)",
    "fn:(bool)evtHuBuildBot(_OBJECT*,long)",
    "fn:(bool)evtHuAntiAir(_OBJECT*,long)",
    "fn:(bool)evtHuBomber(_o*,_l)",
    "fn:(bool)evtHuBomberBomb2(_OBJECT*,long)",
    "fn:(bool)evtHuBomberBomb2Damager(_OBJECT*,long)",
    "fn:(bool)evtHuExtractor(_OBJECT*,long)",
    "fn:(bool)evtAiWorker(_OBJECT*,long)",
    "fn:(bool)evtHuArtillery(_o*,_l)",
    "fn:(bool)evtHuSupply(_o*,_l)",
    "fn:(bool)evtHuSilo(_o*,_l)",
    "fn:(bool)evtHuTransmitter(_o*,_l)",
    "fn:(bool)evtAiRadar(_OBJECT*,long)",
    "fn:(bool)evtAiLab(_OBJECT*,long)",
    "fn:(bool)evtAiModule(_OBJECT*,long)",
    "fn:(bool)evtAiTrooper(_o*,_l)",
    "fn:(bool)evtAiHeavy(_o*,_l)",
    "fn:(bool)evtHuExtractorStation(_o*,_l)",
    "fn:(bool)evtHuGunship(_o*,_l)",
    "fn:(bool)evtHuTransporter(_o*,_l)",
    "fn:(bool)evtAiPlate(_o*,_l)",
    "fn:(bool)evtAIStalkerDrone(_OBJECT*,long)",
    "fn:(bool)evtAIReaper(_OBJECT*,long)",
    "fn:(bool)evtAIHaymakerToxicShot(_OBJECT*,long)",
    "fn:(bool)evtPlasmaEffect(_OBJECT*,long)",
    "fn:(bool)evtToxicArea(_OBJECT*,long)",
    "fn:(bool)evtCuHub(_o*,_l)",
    "fn:(bool)evtCuHook(_o*,_l)",
    "fn:(bool)evtCuSlave(_OBJECT*,long)",
    "fn:(bool)evtEBResource(_o*,_l)",
    "fn:(bool)evtYBResource(_o*,_l)",
    "fn:(bool)evtCBResource(_o*,_l)",
    "fn:(bool)evtCuGolgotha(_o*,_l)",
    "fn:(bool)evtCuDoomwagon(_o*,_l)",
    "fn:(bool)evtCuCabal(_o*,_l)",
    "fn:(bool)evtCuCultist(_o*,_l)",
    "fn:(bool)evtCuCyborg(_o*,_l)",
    "fn:(bool)evtCuForge(_o*,_l)",
    "fn:(bool)evtCuFreaklab(_o*,_l)",
    "fn:(bool)evtCuModule(_o*,_l)",
    "fn:(bool)evtCuMutant(_o*,_l)",
    "fn:(bool)evtHuPylon(_o*,_l)",
    "fn:(bool)evtAiSpike(_o*,_l)",
    "fn:(bool)evtCuReactor(_o*,_l)",
    "fn:(bool)evtCuReserve(_o*,_l)",
    "fn:(bool)evtCuScout(_o*,_l)",
    "fn:(bool)evtCuSlavemaster(_o*,_l)",
    "fn:(bool)evtCuSlavepen(_o*,_l)",
    "fn:(bool)evtCuTome(_o*,_l)",
    "fn:(bool)evtCuTransporter(_o*,_l)",
    "fn:(bool)evtCuSiegemachine(_o*,_l)",
    "fn:(bool)evtCuAirmineW1(_o*,long)",
    "fn:(bool)evtCuScoutW2(_o*,long)",
    "fn:(bool)evtAiDroneship(_o*, _l)",
    "fn:(bool)evtAIGateship(_o*,_l)",
    "fn:(bool)evtCuIncinerator(_o*,_l)",
    "fn:(bool)evtCuAirmine(_OBJECT*,long)",
    "fn:(bool)evtCuConvertor(_o*,_l)",
    "fn:(bool)evtCuSpawnfreak(_o*,_l)",
    "fn:(bool)evtCuSpawn(_o*,_l)",
    "fn:(bool)evtHuWall(_o*,_l)",
    "fn:(bool)evtAiSkimmerW2(_o*,_l)",
    "fn:(bool)evtAiSkimmer(_o*,_l)",
    "fn:(bool)evtAiTeleporter(_o*,_l)",
    "fn:(bool)evtAiDominator(_o*,_l)",
    "fn:(bool)evtShotblocker(_o*,_l)",
    "fn:(bool)evtGhostBuilding(_o*,_l)",
    "fn:(bool)evtPropPod(_o*,_l)",
    "fn:(bool)evtPropSnare(_o*,_l)",
    "fn:(bool)evtPropSnareDestructible(_o*,_l)",
    "fn:(bool)evtCuWallmine(_o*,_l)",
    "fn:(bool)evtAiEnhancer(_o*,_l)",
    "fn:(bool)evtInterfaceElement(_o*,_l)",
};
// Registered last of the four lists, so requests take the highest numbers among the registry
// texts. Moving an entry in any list shifts the numbers of those after it.
constexpr const char* kRequestNames[] = {
    "fn:(_v*)reqHuBuildBot(_o*,_o*,_l,_l)",
    "fn:(_v*)reqHuExtractor(_o*,_o*,_l,_l)",
    "fn:(_v*)reqAiRadar(_o*,_o*,_l,_l)",
    "fn:(_v*)reqHuTransmitter(_o*,_o*,_l,_l)",
    "fn:(_v*)reqHuAntiAir(_o*,_o*,_l,_l)",
    "fn:(_v*)reqAiWorker(_o*,_o*,_l,_l)",
    "fn:(_v*)reqHuArtillery(_o*,_o*,_l,_l)",
    "fn:(_v*)reqHuSilo(_o*,_o*,_l,_l)",
    "fn:(_v*)reqAiModule(_o*,_o*,_l,_l)",
    "fn:(_v*)reqEBResource(_o*,_o*,_l,_l)",
    "fn:(_v*)reqYBResource(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCBResource(_o*,_o*,_l,_l)",
    "fn:(_v*)reqHuExtractorStation(_o*,_o*,_l,_l)",
    "fn:(_v*)reqAiStation(_o*,_o*,_l,_l)",
    "fn:(_v*)reqAiTrooper(_o*,_o*,_l,_l)",
    "fn:(_v*)reqHuTransporter(_o*,_o*,_l,_l)",
    "fn:(_v*)reqAiPlate(_o*,_o*,_l,_l)",
    "fn:(_v*)reqToxicArea(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuSlave(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuHub(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuGolgotha(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuDoomwagon(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuCabal(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuCultistW2(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuCultist(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuCyborg(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuForge(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuFreaklab(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuHook(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuModule(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuMutant(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuReactor(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuReserve(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuScout(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuSlavemaster(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuSlavepen(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuTome(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuTransporter(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuSiegemachine(_o*,_o*,_l,_l)",
    "fn:(_v*)reqAIGateship(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuIncinerator(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuAirmine(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuConvertor(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuSpawnfreak(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuSpawn(_o*,_o*,_l,_l)",
    "fn:(_v*)reqHuWall(_o*,_o*,_l,_l)",
    "fn:(_v*)reqEmpWeapon(_o*,_o*,_l,_l)",
    "fn:(_v*)reqAiSkimmerW2(_o*,_o*,_l,_l)",
    "fn:(_v*)reqAiSkimmer(_o*,_o*,_l,_l)",
    "fn:(_v*)reqAiTeleporter(_o*,_o*,_l,_l)",
    "fn:(_v*)reqShotblocker(_o*,_o*,_l,_l)",
    "fn:(_v*)reqCuWallmine(_o*,_o*,_l,_l)",
    "fn:(_v*)reqHuTrooperW1(_o*,_o*,_l,_l)",
    "fn:(_v*)reqHuTrooperW2(_o*,_o*,_l,_l)",
    "fn:(_v*)reqHuHTrooperW1(_o*,_o*,_l,_l)",
    "fn:(_v*)reqHuHTrooperW2(_o*,_o*,_l,_l)",
    "fn:(_v*)reqHuTrooper(_o*,_o*,_l,_l)",
    "fn:(_v*)reqHuHTrooper(_o*,_o*,_l,_l)",
    "fn:(_v*)reqAiEnhancer(_o*,_o*,_l,_l)",
    "fn:(_v*)reqInterfaceElement(_o*,_o*,_l,_l)",
};
// The slots of the handler table that hold a routine of this system; a routine may stand in two,
// and its index is the first. Every other slot is reserved.
struct SlotName
{
    // Used directly as an array index by the directory's constructor, so it must lie from 1 to
    // kObjectHandlerSlots - 1; 0 stands for no routine.
    int16_t slot;
    // The bare name, without "fn:", result type or parameter list, in the exact case the routines
    // are keyed by.
    const char* name;
};
// Save games store these slot numbers, so changing one makes existing saves load a different
// routine or none. Where a routine stands twice, saving writes the lower slot and loading accepts
// both: ProcessMGShot is written as 93 and read from 93 or 304.
constexpr SlotName kHandlerSlots[] = {
    {30, "ProcessNavigationPoint"}, {308, "ProcessNavigationPoint"},
    {31, "DrawDestination"}, {309, "DrawDestination"},
    {32, "DrawSoundEmitter"}, {311, "DrawSoundEmitter"},
    {38, "OrderItemBuildUnit"},
    {53, "DrawMGShot"}, {305, "DrawMGShot"},
    {93, "ProcessMGShot"}, {304, "ProcessMGShot"},
    {133, "OrderItemPlaceBuilding"},
    {143, "DrawOrderMenuItem"},
    {144, "InfoPanel_draw"},
    {145, "OrderMenuItemEnter"},
    {146, "OrderMenuItemLeave"},
    {149, "DrawMap"}, {314, "DrawMap"},
    {155, "DrawEffectAnimation"},
    {175, "ProcessTileAnimation"},
    {185, "ProcessLittleMissile"},
    {186, "DrawLittleMissile"},
    {210, "DrawOtaoExplosion"},
    {211, "DrawOtaoRect"},
    {212, "DrawOtaoText"},
    {213, "DrawOtaoFrame"},
    {218, "ProcessGroupFadeOut"},
    {221, "ProcessTestShot"},
    {222, "DrawTestShot"},
    {277, "Process3DShape"}, {312, "Process3DShape"},
    {278, "Draw3DShape"}, {313, "Draw3DShape"},
    {293, "ProcessDefaultUnit"},
    {294, "DrawDefaultUnit"},
    {295, "ProcessDefaultClass2"},
    {296, "DrawDefaultClass2"},
    {297, "ProcessDefaultBuilding"},
    {298, "DrawDefaultBuilding"},
    {299, "ProcessDefaultClass6"},
    {300, "DrawDefaultClass6"},
    {301, "DrawShotBlocker"}, {320, "DrawShotBlocker"},
    {302, "ProcessOtaoEffect"},
    {303, "DrawOtaoEffect"},
    {310, "ProcessSoundEmitter"},
    {315, "DrawFowOpener"},
    {316, "ProcessStandardEmitter"}, {318, "ProcessStandardEmitter"},
    {317, "DrawStandardEmitter"}, {319, "DrawStandardEmitter"},
    {321, "DrawGhostBuilding"},
    {322, "DrawOtaoParticle"},
    {323, "DrawOtaoSpark"},
};
// clang-format on

// The bare routine name of a registration text: "fn:", an optional "(result type)", the name up
// to its parameter list.
std::string RoutineNameOf(std::string_view text)
{
    // Drops "fn:" without testing for it, so each text passed in must start with those three
    // characters.
    text.remove_prefix(3);
    // A bracket at this point opens a result type, not the parameters:
    // "(bool)evtHuHar(_OBJECT*,long)" loses "(bool)" here and ends as "evtHuHar". If the closing
    // bracket is absent, nothing is left and the name is empty.
    if (!text.empty() && text.front() == '(') {
        const size_t close = text.find(')');
        text.remove_prefix(close == std::string_view::npos ? text.size() : close + 1);
    }
    return std::string(text.substr(0, text.find('(')));
}

// Stored keys and searched texts both pass through here, which is what makes the lookup by
// registration text ignore case.
std::string Folded(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = platform::FoldCase(c);
    return out;
}

// One routine the system knows by name, with the body of this build when there is one.
struct Routine
{
    // Unique across all kinds, because an existing entry is found by its name alone.
    std::string name;
    // Set when the name is first added and not changed afterwards; registering or asking under
    // another kind fails.
    HandlerKind kind = HandlerKind::OBJECT;
    // Of the four pointers only the one matching the kind is ever filled. Null there means that no
    // body has been registered.
    ObjectRoutine object = nullptr;
    EventRoutine event = nullptr;
    RequestRoutine request = nullptr;
    OrderItemRoutine orderItem = nullptr;
};

// Keeps all routines in one vector and refers to them by position plus one, so that 0 can mean
// "none" in the maps, the slots and the results. The vector grows only while the constructor runs;
// Routine pointers and name strings handed out later therefore stay valid as long as the directory
// lives.
class HandlerDirectory
{
public:
    HandlerDirectory()
    {
        // The order of these calls fixes the numbers: object routines take 1 to 20, order items 21
        // to 23, and events start at 24.
        addRegistry(kObjectRoutineNames, HandlerKind::OBJECT);
        addRegistry(kOrderItemNames, HandlerKind::ORDER_ITEM);
        addRegistry(kEventNames, HandlerKind::EVENT);
        addRegistry(kRequestNames, HandlerKind::REQUEST);
        // Comes after the registry so that a slot shares the number of a routine already listed:
        // DrawMap is routine 13, and slots 149 and 314 both hold 13. A name found only in the slot
        // table, such as OrderItemBuildUnit, is added here as a new routine.
        for (const SlotName& s : kHandlerSlots)
            m_slotRoutine[static_cast<size_t>(s.slot)] = routineIndex(s.name, HandlerKind::OBJECT);
    }

    const _enumTable& registry() const { return m_registry; }

    // Takes the whole registration text, "fn:" and parameters included, not the bare routine name.
    // Null and unknown texts give 0, which routine() answers with null.
    int32_t numberOfName(const char* text) const
    {
        if (!text)
            return 0;
        const auto it = m_byFoldedName.find(Folded(text));
        return it == m_byFoldedName.end() ? 0 : it->second;
    }

    // Routines are numbered from 1 in the order they were first named.
    Routine* routine(int32_t number)
    {
        // The lower bound matters for 0: it would pass the size test and then index one before the
        // first entry.
        return number >= 1 && static_cast<size_t>(number) <= m_routines.size()
                   ? &m_routines[static_cast<size_t>(number) - 1]
                   : nullptr;
    }
    // Matches the bare name in exact case, unlike numberOfName.
    Routine* routineNamed(const char* name)
    {
        // A null name is caught first because the lookup would build a std::string from it, which
        // is undefined.
        const auto it = name ? m_byRoutineName.find(name) : m_byRoutineName.end();
        return it == m_byRoutineName.end() ? nullptr : &m_routines[static_cast<size_t>(it->second) - 1];
    }
    // Slot 0, slots outside the table and reserved slots all come back as null. A reserved slot
    // holds routine number 0, which routine() turns away.
    Routine* slotRoutine(int32_t slot)
    {
        return slot > 0 && slot < kObjectHandlerSlots ? routine(m_slotRoutine[static_cast<size_t>(slot)])
                                                      : nullptr;
    }
    // For visiting or changing entries in place. Adding, removing or sorting would break the
    // numbers, which are positions in this vector.
    std::vector<Routine>& routines() { return m_routines; }

private:
    template <size_t N> void addRegistry(const char* const (&names)[N], HandlerKind kind)
    {
        for (const char* text : names) {
            const int32_t number = routineIndex(RoutineNameOf(text), kind);
            // The table keeps the full text while the number belongs to the bare name, so two
            // texts for one routine would share a number.
            m_registry.add(text, number);
            // emplace keeps an existing entry, so of two texts that differ only in case the
            // earlier one decides.
            m_byFoldedName.emplace(Folded(text), number);
        }
    }
    // Finds the routine or adds it. A known name keeps its number and its first kind; the kind
    // passed in counts only for a new one.
    int32_t routineIndex(const std::string& name, HandlerKind kind)
    {
        const auto it = m_byRoutineName.find(name);
        if (it != m_byRoutineName.end())
            return it->second;
        m_routines.push_back(Routine{name, kind});
        // Taken after the push, so the size is the new entry's number counted from 1.
        const int32_t number = static_cast<int32_t>(m_routines.size());
        m_byRoutineName.emplace(name, number);
        return number;
    }

    _enumTable m_registry;
    std::vector<Routine> m_routines;
    // Whole registration text in folded case to routine number.
    std::unordered_map<std::string, int32_t> m_byFoldedName;
    // Bare routine name in exact case to routine number.
    std::unordered_map<std::string, int32_t> m_byRoutineName;
    // Save slot to routine number. The braces zero the array, so a slot not named in kHandlerSlots
    // reads as reserved.
    std::array<int32_t, kObjectHandlerSlots> m_slotRoutine{};
};

// Built on the first call, so the tables are complete before any lookup or registration, even one
// made during static initialization.
HandlerDirectory& Directory()
{
    static HandlerDirectory directory;
    return directory;
}

// Demands the matching kind as well as the name, so that a body is not stored in a pointer the
// lookups for that routine would not read.
Routine* Registrable(const char* name, HandlerKind kind)
{
    Routine* r = Directory().routineNamed(name);
    return r && r->kind == kind ? r : nullptr;
}

// The same test by number: asking for an event's number as an object routine gives null.
Routine* OfKind(int32_t number, HandlerKind kind)
{
    Routine* r = Directory().routine(number);
    return r && r->kind == kind ? r : nullptr;
}

} // namespace

const _enumTable& InitHandlerNameTable()
{
    return Directory().registry();
}

int32_t GetHandlerNumberOfName(const char* name)
{
    return Directory().numberOfName(name);
}

// The text belongs to the directory and must not be freed. Null marks a number that names no
// routine.
const char* GetHandlerRoutineName(int32_t number)
{
    const Routine* r = Directory().routine(number);
    return r ? r->name.c_str() : nullptr;
}

// An unknown number also answers OBJECT; GetHandlerRoutineName tells the two cases apart by
// returning null.
HandlerKind GetHandlerKind(int32_t number)
{
    const Routine* r = Directory().routine(number);
    return r ? r->kind : HandlerKind::OBJECT;
}

// The pointer's type selects the overload, and the overload fixes the kind the name must have.
// False means the name is unknown or of another kind. Registering again replaces the earlier body.
bool RegisterHandlerRoutine(const char* name, ObjectRoutine routine)
{
    Routine* r = Registrable(name, HandlerKind::OBJECT);
    // The comma expression stores the body and then yields true, so the result tells whether the
    // name was accepted, not whether the pointer was null.
    return r && (r->object = routine, true);
}

bool RegisterHandlerRoutine(const char* name, EventRoutine routine)
{
    Routine* r = Registrable(name, HandlerKind::EVENT);
    return r && (r->event = routine, true);
}

bool RegisterHandlerRoutine(const char* name, RequestRoutine routine)
{
    Routine* r = Registrable(name, HandlerKind::REQUEST);
    return r && (r->request = routine, true);
}

bool RegisterHandlerRoutine(const char* name, OrderItemRoutine routine)
{
    Routine* r = Registrable(name, HandlerKind::ORDER_ITEM);
    return r && (r->orderItem = routine, true);
}

// Clears the bodies only. Names, kinds, numbers and slots remain, so the same routines can be
// registered again; until then lookups by name, number or slot yield null.
void ForgetHandlerRoutines()
{
    for (Routine& r : Directory().routines()) {
        r.object = nullptr;
        r.event = nullptr;
        r.request = nullptr;
        r.orderItem = nullptr;
    }
}

// Null has two causes: the number is not an object routine's, or that routine has no body
// registered.
ObjectRoutine GetObjectRoutineOfHandler(int32_t number)
{
    const Routine* r = OfKind(number, HandlerKind::OBJECT);
    return r ? r->object : nullptr;
}

EventRoutine GetEventRoutineOfHandler(int32_t number)
{
    const Routine* r = OfKind(number, HandlerKind::EVENT);
    return r ? r->event : nullptr;
}

RequestRoutine GetRequestRoutineOfHandler(int32_t number)
{
    const Routine* r = OfKind(number, HandlerKind::REQUEST);
    return r ? r->request : nullptr;
}

OrderItemRoutine GetOrderItemRoutineOfHandler(int32_t number)
{
    const Routine* r = OfKind(number, HandlerKind::ORDER_ITEM);
    return r ? r->orderItem : nullptr;
}

// Accepts a null name, which the class default functions rely on when a class has no default.
ObjectRoutine FindObjectRoutine(const char* name)
{
    const Routine* r = Registrable(name, HandlerKind::OBJECT);
    return r ? r->object : nullptr;
}

const char* GetObjectRoutineName(ObjectRoutine routine)
{
    // Without this test a null would match the first object routine that has no body.
    if (!routine)
        return nullptr;
    // Entries are searched in number order, so a body registered under two names is reported by
    // the one named first.
    for (const Routine& r : Directory().routines())
        if (r.kind == HandlerKind::OBJECT && r.object == routine)
            return r.name.c_str();
    return nullptr;
}

// The class decides first, and the kind counts only when the class is not 1 to 6: class 0 with
// kind 9 gives ProcessDefaultUnit, class 3 with kind 1 also gives ProcessDefaultUnit, and class 0
// with kind 5 gives null.
const char* GetClassDefaultProcessName(int32_t cls, int32_t kind)
{
    switch (cls) {
    case 1:
    case 4:
    case 5:
        return "ProcessDefaultBuilding";
    case 2:
        return "ProcessDefaultClass2";
    case 3:
        return "ProcessDefaultUnit";
    case 6:
        return "ProcessDefaultClass6";
    default:
        break;
    }
    if (kind == 1)
        return "ProcessTileAnimation";
    return kind >= 8 && kind <= 10 ? "ProcessDefaultUnit" : nullptr;
}

// The kind plays no part here, so a type outside classes 1 to 6 can have a default process routine
// and still no default drawing.
const char* GetClassDefaultDrawName(int32_t cls)
{
    switch (cls) {
    case 1:
    case 4:
    case 5:
        return "DrawDefaultBuilding";
    case 2:
        return "DrawDefaultClass2";
    case 3:
        return "DrawDefaultUnit";
    case 6:
        return "DrawDefaultClass6";
    default:
        return nullptr;
    }
}

// Null when there is no default name or when the named default has no body registered.
ObjectRoutine GetClassDefaultProcessRoutine(int32_t cls, int32_t kind)
{
    return FindObjectRoutine(GetClassDefaultProcessName(cls, kind));
}

ObjectRoutine GetClassDefaultDrawRoutine(int32_t cls)
{
    return FindObjectRoutine(GetClassDefaultDrawName(cls));
}

// Turns a routine into the slot number a save game holds; GetObjectHandlerRoutine is the way back.
uint16_t GetObjectHandlerIndex(ObjectRoutine routine)
{
    if (!routine)
        return 0;
    HandlerDirectory& d = Directory();
    // Searching upward makes the lowest slot win, so DrawMap gives 149 rather than 314. Reserved
    // slots come back as null and are passed over.
    for (int32_t slot = 1; slot < kObjectHandlerSlots; ++slot) {
        const Routine* r = d.slotRoutine(slot);
        if (r && r->object == routine)
            return static_cast<uint16_t>(slot);
    }
    // Reached by a routine that stands in no slot, for example ProcessTestUnit, which has a
    // registry number only.
    return kNoHandlerSlot;
}

ObjectRoutine GetObjectHandlerRoutine(int32_t slot)
{
    // Slot 0 is the regular value for "no routine", so it returns without a warning.
    if (slot == 0)
        return nullptr;
    const Routine* r = Directory().slotRoutine(slot);
    if (r && r->object)
        return r->object;
    // slotRoutine answers null for outside and reserved slots alike, so the range is tested first
    // to log the right reason. Each case still returns null, and loading goes on.
    if (slot < 0 || slot >= kObjectHandlerSlots)
        log_printf("[W] saved routine slot %d lies outside the handler table, loaded as none\n", slot);
    else if (r)
        log_printf("[W] saved routine slot %d (%s) has no routine in this build, loaded as none\n", slot,
                   r->name.c_str());
    else
        log_printf("[W] saved routine slot %d is reserved, loaded as none\n", slot);
    return nullptr;
}

const char* GetObjectHandlerSlotName(int32_t slot)
{
    const Routine* r = Directory().slotRoutine(slot);
    return r ? r->name.c_str() : nullptr;
}

namespace {

// The routine is only tested for null, to mark a name without a body; it is not called.
std::string Shown(const char* name, ObjectRoutine routine)
{
    if (!name)
        return "none";
    return routine ? std::string(name) : std::string(name) + " (not built)";
}

// Describes a type's own routine if its handler number names one, else the class default. A named
// routine without a body is shown together with the default, as in "ProcessTestUnit (not built)
// falls back to ProcessDefaultUnit".
std::string DescribeChoice(int32_t handler, const char* defaultName)
{
    const Routine* named = OfKind(handler, HandlerKind::OBJECT);
    const ObjectRoutine fallback = FindObjectRoutine(defaultName);
    if (!named)
        return Shown(defaultName, fallback);
    // With a body the type's own routine stands alone; without a default there is nothing to fall
    // back to, and it is shown as not built.
    if (named->object || !defaultName)
        return Shown(named->name.c_str(), named->object);
    return Shown(named->name.c_str(), nullptr) + " falls back to " + Shown(defaultName, fallback);
}

} // namespace

// The process and draw columns hold registry numbers, not save slots; 0 or a number of another
// kind leads to the class default. The kind column matters only for the process half.
std::string DescribeTypeRoutines(int16_t row)
{
    const int32_t cls = g_ItemDb.getInt(row, COL_CLASS);
    return "process " +
           DescribeChoice(g_ItemDb.getInt(row, COL_PROCESS),
                          GetClassDefaultProcessName(cls, g_ItemDb.getInt(row, COL_KIND))) +
           ", draw " + DescribeChoice(g_ItemDb.getInt(row, COL_DRAW), GetClassDefaultDrawName(cls));
}

// Connects the object types and the level code to this table. Each hook looks its answer up when
// called, so routines registered after this point are found too.
void InstallObjectTypeHandlers()
{
    ObjectTypeHooks& types = GetObjectHooks().types;
    types.handlerNumberOfName = GetHandlerNumberOfName;
    // Takes the registry number found in a type's columns. routineOfIndex below takes a save slot
    // instead, and the two must not be mixed: DrawMap is number 13 here but slot 149 or 314 there.
    types.routineOfHandler = GetObjectRoutineOfHandler;
    types.eventRoutineOfHandler = GetEventRoutineOfHandler;
    types.requestRoutineOfHandler = GetRequestRoutineOfHandler;
    types.orderItemRoutineOfHandler = GetOrderItemRoutineOfHandler;
    types.defaultProcessRoutine = GetClassDefaultProcessRoutine;
    types.defaultDrawRoutine = GetClassDefaultDrawRoutine;
    types.getObjectHandlerIndex = GetObjectHandlerIndex;
    types.routineOfIndex = GetObjectHandlerRoutine;
    types.typeName = [](int16_t row) { return ObjectTypeNames().getName(row); };
    LevelHooks& level = GetLevelHooks();
    level.typeCount = ObjectTypeRowCount;
    level.typeName = [](int16_t row) { return ObjectTypeNames().getName(row); };
}

} // namespace km
