// The name tables of the program's vocabulary. Values are fixed: they match the item data base rows
// and the codes stored in data files.
#include "units/NameTables.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace km {
namespace {

// Turns constant lists of names and numbers into lookup tables, each served by its own accessor.
// Most lists hold explicit pairs that Build copies over in source order; route commands get their
// numbers from their position, and the type selection list takes its numbers from the object type
// table. A table is built at the first call of its accessor and kept until the program ends, so
// callers may hold the reference. No accessor has to be called before another: the selection list
// fetches the object type table itself.
struct NameValue
{
    // Points to a string literal, so the entry owns nothing and the text lives as long as the
    // program.
    const char* name;
    // Signed, because the lists need it: TRANSFUNC_NONE is -100, and section rows are added to a
    // table with -1.
    int32_t value;
};

// clang-format off
// Note the crossed pairs: EMITTER_SMOKE_4 is 259 and EMITTER_SMOKE_5 258, EMITTER_EXPLOSION_AI_2
// is 1247 and _AI_3 1246, EMITTER_EXPLOSION_HU_2 (1237) lies below _HU_1 (1241), and the blue and
// green resources of the three resource families do not run in one order.
constexpr NameValue kObjectTypes[] = {
    {"GROUP_HU_BUILDBOT", 1}, {"GROUP_HU_HAR", 2}, {"GROUP_HU_EXTRACTOR", 3}, {"GROUP_HU_TRANSPORTER", 4},
    {"GROUP_HU_SCOUT", 5}, {"GROUP_HU_ARTILLERY", 7}, {"GROUP_HU_ANTIAIR", 8}, {"GROUP_RES_EB_GREEN", 9},
    {"GROUP_RES_EB_BLUE", 10}, {"GROUP_RES_EB_RED", 11}, {"GROUP_RES_EB_YELLOW", 12}, {"GROUP_HU_TROOPER", 13},
    {"GROUP_HU_HEAVYTROOPER", 14}, {"GROUP_HU_BARRACK", 16}, {"GROUP_HU_UPGRADE", 17}, {"GROUP_HU_WARFACTORY", 18},
    {"GROUP_HU_EXTRACTORSTATION", 19}, {"GROUP_HU_TRANSMITTER", 20}, {"GROUP_HU_LAB", 21}, {"GROUP_HU_HANGAR", 22},
    {"GROUP_HU_CANNONTURRET", 23}, {"GROUP_HU_MGTURRET", 24}, {"GROUP_HU_STORAGE", 25}, {"GROUP_HU_SUPPLY", 32},
    {"GROUP_HU_PYLON", 33}, {"GROUP_HU_AATURRET", 34}, {"GROUP_HU_COMMANDER", 38}, {"GROUP_NAVIGATION_POINT", 72},
    {"GROUP_SOUNDEMITTER", 73}, {"GROUP_3DSHAPE", 74}, {"GROUP_BGOBJECT", 76}, {"GROUP_MAP", 81},
    {"GROUP_DUMMY_FOEOBJECT", 83}, {"GROUP_DUMMY_FOWOPENER_640", 84}, {"GROUP_UPGRADEMENUITEM", 97},
    {"GROUP_OBJECTMENUITEM", 98}, {"GROUP_HU_HTANK", 100}, {"GROUP_SUPERNEW", 101}, {"EMITTER_SMOKE_1", 225},
    {"EMITTER_SMOKE_2", 256}, {"EMITTER_SMOKE_3", 257}, {"EMITTER_SMOKE_5", 258}, {"EMITTER_SMOKE_4", 259},
    {"GROUP_TESTUNIT", 291}, {"GROUP_HU_BOMBER", 321}, {"GROUP_AI_WORKER", 324}, {"GROUP_AI_TROOPER", 328},
    {"GROUP_AI_SPIKE", 331}, {"GROUP_AI_RADAR", 332}, {"GROUP_AI_LAB", 333}, {"GROUP_AI_STATION", 334},
    {"GROUP_AI_MODULE", 335}, {"GROUP_AI_ASSEMBLY", 336}, {"GROUP_AI_PIT", 337}, {"GROUP_AI_FORT", 338},
    {"GROUP_AI_STOCKPILE", 339}, {"GROUP_AI_SCYTHE", 341}, {"GROUP_AI_AAGUN", 342}, {"GROUP_AI_PLATE", 343},
    {"GROUP_AI_BEHEMOTH", 344}, {"GROUP_AI_HAYMAKER", 346}, {"GROUP_AI_STALKER", 347}, {"GROUP_AI_REAPER", 348},
    {"GROUP_AI_DRONESHIP", 350}, {"GROUP_AI_ENHANCER", 351}, {"GROUP_AI_DOMINATOR", 352},
    {"GROUP_AI_DOMINATOR_SCAFFOLD", 421}, {"GROUP_HU_GUNSHIP", 472}, {"GROUP_HU_SILO", 489},
    {"GROUP_AI_GATESHIP", 579}, {"GROUP_TOXICAREA", 679}, {"GROUP_CU_REACTOR", 683}, {"GROUP_CU_HUB", 684},
    {"GROUP_CU_HOOK", 685}, {"GROUP_CU_SLAVEPEN", 686}, {"GROUP_CU_SLAVE", 687}, {"GROUP_CU_MODULE", 690},
    {"GROUP_CU_RESERVE", 691}, {"GROUP_RES_YB_YELLOW", 697}, {"GROUP_RES_YB_RED", 698}, {"GROUP_RES_YB_GREEN", 699},
    {"GROUP_RES_YB_BLUE", 700}, {"GROUP_CU_CULTIST", 707}, {"GROUP_CU_SLAVEMASTER", 708}, {"GROUP_CU_CYBORG", 709},
    {"GROUP_CU_CABAL", 710}, {"GROUP_CU_FREAKLAB", 711}, {"GROUP_CU_FORGE", 712}, {"GROUP_CU_TOME", 713},
    {"GROUP_CU_MUTANT", 714}, {"GROUP_CU_TRANSPORTER", 715}, {"GROUP_CU_DOOMWAGON", 716}, {"GROUP_CU_GOLGOTHA", 717},
    {"GROUP_CU_SCOUT", 718}, {"GROUP_CU_SIEGEMACHINE", 719}, {"GROUP_PROP_SCIENCEFACILITY", 842},
    {"GROUP_CU_INCINERATOR", 844}, {"GROUP_AI_SKIMMER", 848}, {"GROUP_CU_AIRMINE", 851}, {"GROUP_HU_WALL", 852},
    {"GROUP_CU_SPAWNFREAK", 853}, {"GROUP_CU_SPAWN", 854}, {"GROUP_CU_CONVERTOR", 855}, {"GROUP_AI_TELEPORTER", 856},
    {"GROUP_AI_SUPPLY", 858}, {"GROUP_HU_HQ", 866}, {"GROUP_NPC_SCIENTIST", 868},
    {"GROUP_HU_SILOROCKET_BUYABLE", 875}, {"GROUP_CU_MONOLITH_STONE", 878}, {"GROUP_HU_HERO", 879},
    {"GROUP_CU_HERO_VOVA", 880}, {"GROUP_AI_HERO", 881}, {"GROUP_DUMMY_FOWOPENER_SEMI_640", 885},
    {"GROUP_DUMMY_FOWOPENER_SEMI_320", 886}, {"GROUP_DUMMY_PUSHCIRCLE", 903}, {"GROUP_PROP_GATE_LEFT", 904},
    {"GROUP_PROP_GATE_CRATER_RIGHT", 905}, {"GROUP_PROP_GATE_RIGHT", 906}, {"GROUP_PROP_GATE_CRATER_LEFT", 907},
    {"GROUP_DUMMY_FOWOPENER_320", 908}, {"GROUP_PROP_SNARE", 909}, {"GROUP_PROP_SNARE_DESTRUCTIBLE", 910},
    {"GROUP_DUMMY_DMEASSIGNER1", 913}, {"GROUP_DUMMY_SHOTBLOCKER", 914}, {"GROUP_DUMMY_GHOSTBUILDING", 926},
    {"GROUP_CU_HERO_MADOK", 931}, {"GROUP_TOXICAREA_PERMANENT", 974}, {"GROUP_PROP_POD", 976},
    {"GROUP_CU_WALLMINE", 978}, {"GROUP_PROP_BARREL", 979}, {"GROUP_PLASMAEFFECT", 993},
    {"GROUP_CU_SPAWNFREAKPIT", 997}, {"GROUP_PROP_SMALL_TRIGGER_LEFT", 1015},
    {"GROUP_PROP_SMALL_TRIGGER_RIGHT", 1016}, {"GROUP_PROP_BIG_TRIGGER_LEFT", 1017},
    {"GROUP_PROP_BIG_TRIGGER_RIGHT", 1018}, {"GROUP_OBELISK_TRINITY", 1019}, {"GROUP_OBELISK_SPAWN", 1020},
    {"GROUP_OBELISK_EXTERMINATION", 1021}, {"GROUP_OBELISK_KINSHIP", 1022}, {"GROUP_CU_HERO_VOVA_2", 1023},
    {"GROUP_INTERFACE_MARKER", 1077}, {"GROUP_RES_CB_BLUE", 1088}, {"GROUP_RES_CB_RED", 1090},
    {"GROUP_RES_CB_YELLOW", 1091}, {"GROUP_RES_CB_GREEN", 1092}, {"EMITTER_FIRE_1", 1212}, {"GROUP_PROBE", 1221},
    {"EMITTER_RAIN_1", 1227}, {"EMITTER_RAIN_DROPS", 1230}, {"EMITTER_DESERTSTORM", 1231},
    {"EMITTER_EXPLOSION_HU_2", 1237}, {"EMITTER_EXPLOSION_HU_1", 1241}, {"EMITTER_EXPLOSION_HU_3", 1242},
    {"EMITTER_EXPLOSION_HU_4", 1243}, {"EMITTER_EXPLOSION_HU_5", 1244}, {"EMITTER_EXPLOSION_AI_1", 1245},
    {"EMITTER_EXPLOSION_AI_3", 1246}, {"EMITTER_EXPLOSION_AI_2", 1247}, {"EMITTER_EXPLOSION_AI_4", 1248},
    {"EMITTER_EXPLOSION_AI_5", 1249}, {"EMITTER_EXPLOSION_CU_1", 1250}, {"EMITTER_EXPLOSION_CU_2", 1251},
    {"EMITTER_EXPLOSION_CU_3", 1252}, {"EMITTER_EXPLOSION_CU_4", 1253}, {"EMITTER_EXPLOSION_CU_5", 1254},
    {"GROUP_HU_HERO_LEX", 1325}, {"GROUP_CU_HERO_RERIZ", 1326}, {"EMITTER_TEST", 1330},
    {"EMITTER_EXPLOSION_HU_2_WOSP", 1332}, {"EMITTER_EXPLOSION_HU_3_NOWEIGHT", 1333},
    {"EMITTER_EXPLOSION_DEBRIS_ONLY", 1337}, {"GROUP_PLASMAEFFECT_LARGE", 1372}, {"EMITTER_SPAWNEFFECT", 1376},
    {"EMITTER_EXPLOSION_SNARE", 1378},
};

// The selectable types under their section words, each section in alphabetical order.
constexpr const char* kSelectableUnits[] = {
    "GROUP_AI_ENHANCER", "GROUP_AI_WORKER", "GROUP_CU_TRANSPORTER", "GROUP_DUMMY_DMEASSIGNER1",
    "GROUP_DUMMY_FOWOPENER_320", "GROUP_DUMMY_FOWOPENER_640", "GROUP_DUMMY_FOWOPENER_SEMI_320",
    "GROUP_DUMMY_FOWOPENER_SEMI_640", "GROUP_DUMMY_GHOSTBUILDING", "GROUP_DUMMY_SHOTBLOCKER", "GROUP_HU_BUILDBOT",
    "GROUP_HU_EXTRACTOR", "GROUP_HU_HERO_LEX", "GROUP_HU_SILOROCKET_BUYABLE", "GROUP_HU_TRANSPORTER",
    "GROUP_INTERFACE_MARKER", "GROUP_NPC_SCIENTIST", "GROUP_PLASMAEFFECT", "GROUP_PLASMAEFFECT_LARGE", "GROUP_PROBE",
    "GROUP_TOXICAREA", "GROUP_TOXICAREA_PERMANENT",
};
// Names only; AddSelectable finds the numbers in kObjectTypes, so each name here must be spelled
// exactly as it is there. The rows appear in the order written, which nothing sorts: a new name
// has to be put in its alphabetical place by hand.
constexpr const char* kSelectableGeneral[] = {
    "GROUP_3DSHAPE", "GROUP_BGOBJECT", "GROUP_DUMMY_FOEOBJECT", "GROUP_DUMMY_PUSHCIRCLE", "GROUP_MAP",
    "GROUP_NAVIGATION_POINT", "GROUP_OBJECTMENUITEM", "GROUP_SOUNDEMITTER", "GROUP_UPGRADEMENUITEM",
};
// A type belongs to one section only: the three hand-written lists share no name, and a name added
// to two of them would show up twice in the selection.
constexpr const char* kSelectableArmed[] = {
    "GROUP_AI_BEHEMOTH", "GROUP_AI_DOMINATOR", "GROUP_AI_DRONESHIP", "GROUP_AI_GATESHIP", "GROUP_AI_HAYMAKER",
    "GROUP_AI_HERO", "GROUP_AI_REAPER", "GROUP_AI_SKIMMER", "GROUP_AI_STALKER", "GROUP_AI_TROOPER",
    "GROUP_CU_CULTIST", "GROUP_CU_CYBORG", "GROUP_CU_DOOMWAGON", "GROUP_CU_GOLGOTHA", "GROUP_CU_HERO_MADOK",
    "GROUP_CU_HERO_RERIZ", "GROUP_CU_HERO_VOVA", "GROUP_CU_HERO_VOVA_2", "GROUP_CU_MUTANT", "GROUP_CU_SCOUT",
    "GROUP_CU_SIEGEMACHINE", "GROUP_CU_SLAVE", "GROUP_CU_SLAVEMASTER", "GROUP_CU_SPAWN", "GROUP_CU_SPAWNFREAK",
    "GROUP_HU_ANTIAIR", "GROUP_HU_ARTILLERY", "GROUP_HU_BOMBER", "GROUP_HU_COMMANDER", "GROUP_HU_GUNSHIP",
    "GROUP_HU_HAR", "GROUP_HU_HEAVYTROOPER", "GROUP_HU_HERO", "GROUP_HU_HTANK", "GROUP_HU_SCOUT", "GROUP_HU_TROOPER",
    "GROUP_SUPERNEW", "GROUP_TESTUNIT",
};

// The numbers have gaps, for instance at 6, 28 and 29 and between 141 and 200. Since each number
// is written out, an entry can be added or moved without changing the others; renumbering one
// would give stored commands another meaning.
constexpr NameValue kGroupCmds[] = {
    {"GROUPCMD_GO", 1}, {"GROUPCMD_GO_LAND", 2}, {"GROUPCMD_GO_IMMEDIATE", 3}, {"GROUPCMD_CUTPATH", 4},
    {"GROUPCMD_ATTACK_REPRESS", 5}, {"GROUPCMD_BUILDBUILDING", 7}, {"GROUPCMD_WAIT", 8}, {"GROUPCMD_BEAMUNITSUP", 9},
    {"GROUPCMD_UNLOAD", 10}, {"GROUPCMD_GO_TORESOURCE", 11}, {"GROUPCMD_GO_TOEXTRACTORSTATION", 12},
    {"GROUPCMD_ISLASTMOVEMENTMAINCOMMAND", 13}, {"GROUPCMD_ANALYZETECHNOLOGY", 14},
    {"GROUPCMD_DELIVERTECHNOLOGY", 15}, {"GROUPCMD_SETBUILDING", 16}, {"GROUPCMD_REPAIRUNIT", 17},
    {"GROUPCMD_HALT", 18}, {"GROUPCMD_UNHALT", 19}, {"GROUPCMD_ISLASTCOMMAND", 20}, {"GROUPCMD_EXTRACT", 21},
    {"GROUPCMD_DELIVERRESOURCE", 22}, {"GROUPCMD_LOCKEXTRACTORSTATION", 23}, {"GROUPCMD_UNLOCKEXTRACTORSTATION", 24},
    {"GROUPCMD_DECONSTRUCT", 25}, {"GROUPCMD_QUEUEME", 26}, {"GROUPCMD_ISFIRSTINQUEUE", 27},
    {"GROUPCMD_SWITCHALTMODE", 30}, {"GROUPCMD_WAITFOROTHERS", 31}, {"GROUPCMD_ISINMOVEABLEOPMODE", 32},
    {"GROUPCMD_SETGROUNDTARGET", 33}, {"GROUPCMD_JMP_PATROLBEGIN", 40},
    {"GROUPCMD_SETDESTINATION_TOFIRSTOBJECT", 50}, {"GROUPCMD_SETSECONDARYDESTINATION_TOFIRSTOBJECT", 51},
    {"GROUPCMD_SETDESTINATION_TOMOSTDAMAGEDOBJECT", 52}, {"GROUPCMD_NOP", 60}, {"GROUPCMD_IDLE", 61},
    {"GROUPCMD_WAITFORTRIGGER", 70}, {"GROUPCMD_FIRETRIGGER", 71}, {"GROUPCMD_GROUPTO", 80},
    {"GROUPCMD_SETFORMATION", 81}, {"GROUPCMD_ENDCOMMANDS", 90}, {"GROUPCMD_CONTINUE", 91},
    {"GROUPCMD_WAITFORDISTANCE", 92}, {"GROUPCMD_WAITFORPATHCOMPLETE", 93}, {"GROUPCMD_ISINRANGE", 94},
    {"GROUPCMD_JMP", 100}, {"GROUPCMD_JMP_ONSTATE", 101}, {"GROUPCMD_JMP_ONSTATE_MAINCMD", 102},
    {"GROUPCMD_JMP_MAINCMD", 103}, {"GROUPCMD_JMP_ONSTATE_LABEL", 104}, {"GROUPCMD_JMP_LABEL", 105},
    {"GROUPCMD_ALL_JMP_ONSTATE", 110}, {"GROUPCMD_RECOMPUTEFORMATION", 120}, {"GROUPCMD_ASSIGNGETROUTETIX", 121},
    {"GROUPCMD_LOCKFORTHREAD", 122}, {"GROUPCMD_DODGEBUILDINGS", 123}, {"GROUPCMD_CHECKMAPTHERE", 124},
    {"GROUPCMD_ENTER", 130}, {"GROUPCMD_CASTEVENT", 140}, {"GROUPCMD_SETDME", 141},
    {"GROUPCMD_ASSIGNNEXTTARGET", 200}, {"GROUPCMD_GO_ATTACKPOS", 201}, {"GROUPCMD_ATTACK", 202},
    {"GROUPCMD_CHECKFORFOE", 203}, {"GROUPCMD_SQUADACTION", 250}, {"GROUPCMD_SQUADACTION_ISFINISHED", 251},
    {"GROUPCMD_SQUADACTION_ISPOSSIBLE", 252},

};

// A number space of its own, apart from the group commands: 2 is CMD_STOP here and
// GROUPCMD_GO_LAND there. A bare number can therefore be named only by someone who knows which
// table it belongs to.
constexpr NameValue kCmds[] = {
    {"CMD_INIT_YOURSELF", 1}, {"CMD_STOP", 2}, {"CMD_GO", 3}, {"CMD_WAIT_TO_CONTINUE", 4}, {"CMD_ATTACK", 5},
    {"CMD_ATTACK_STANDING", 6}, {"CMD_REPAIR", 7}, {"CMD_NEW_DESTINATION", 20}, {"CMD_NEW_DESTINATION_EXT", 21},
    {"CMD_NEW_TARGET", 22}, {"CMD_NEW_REPAIR_OBJECT", 23}, {"CMD_GET_ROUTE", 30}, {"CMD_GET_ROUTE_EXT", 31},
    {"CMD_GET_ATTACK_ROUTE", 32}, {"CMD_INIT_BUILD", 40}, {"CMD_BUILDING", 41}, {"CMD_BUILD_UNIT", 42},
    {"CMD_GOTO_BETTER_POSITION", 50}, {"CMD_GET_LOCATION", 51}, {"CMD_ADJUST_DIRECTION", 52}, {"CMD_GRADEUP", 100},
    {"CMD_ANALYZE", 101}, {"CMD_OPERATE", 102}, {"CMD_DRAWICON", 200},
};

// Opcodes 1 to 22 in order.
constexpr const char* kRouteCmds[] = {
    "RA_CMD_BREAK", "RA_CMD_IP_CLEAR", "RA_CMD_IP_SETORIGIN", "RA_CMD_IP_SETDESTINATION", "RA_CMD_IP_PREPAREMAPS",
    "RA_CMD_IP_FILLMAP", "RA_CMD_IP_GETDESTINATION", "RA_CMD_IP_FINDPATH", "RA_CMD_IP_STRAIGHTENPATH",
    "RA_CMD_IP_SMOOTHPATH", "RA_CMD_IP_COPYPATH", "RA_CMD_IP_COPYPATHTORECENT", "RA_CMD_WAITFORSPEED0",
    "RA_CMD_SETFORMATIONWIDTH", "RA_CMD_CLEARNAVPOINTS", "RA_CMD_IP_SETORIGIN_OBJPOS", "RA_CMD_SETERRORHANDLING",
    "RA_CMD_STEPBEGIN", "RA_CMD_IP_SETSECONDARYDEST", "RA_CMD_IP_DELETELASTNPS", "RA_CMD_IP_APPENDNP",
    "RA_CMD_IP_KEEPPATHASOBSTACLE",
};

// The value is the height itself, not the digit in brackets: the first row yields 100, not 1. The
// last row uses 0 as its mark for leaving the height alone, so 0 cannot also be offered as a
// height.
constexpr NameValue kHeightLevels[] = {
    {"(1)100 - low plateau", 100}, {"(2)500 - high plateau", 500}, {"--- don't change ---", 0},
};
// The empty choice is -100 and not 0. A value left at zero therefore reads as TRANSFUNC_LINEAR,
// and code that wants no function has to store -100 explicitly.
constexpr NameValue kTransFuncs[] = {
    {"TRANSFUNC_NONE", -100}, {"TRANSFUNC_LINEAR", 0}, {"TRANSFUNC_LINEAR_AFTER_4_5THS", 1},
    {"TRANSFUNC_SINUS", 2}, {"TRANSFUNC_EASEOUT", 3}, {"TRANSFUNC_EASEIN", 4},
};
// Here 0 is a real mode, SM_TOCV, so a zeroed field already selects something and cannot serve as
// a mark for unset.
constexpr NameValue kSms[] = {{"SM_TOCV", 0}, {"SM_SCREEN", 1}, {"SM_REFLECTION", 2}, {"SM_TOCV_FIXWIDTH", 3}};
// In contrast to the list above, 0 is the entry for none, so a zeroed field selects no movement of
// this kind.
constexpr NameValue kSmmfs[] = {{"SMMF_NONE", 0}, {"SMMF_ROTATE", 1}, {"SMMF_SINUS_X", 2}, {"SMMF_SINUS_Y", 3}};
// These names carry no prefix and are in lower case; a lookup by name has to use them exactly as
// written.
constexpr NameValue kAnimPlays[] = {{"straight", 0}, {"pingpong", 1}, {"opendoor", 2}};
// clang-format on

using Table = std::unique_ptr<_enumTable>;

// Takes a view of a constant array, so no list is copied on the way in. The caller owns the
// result; the accessors keep it in a static.
Table Build(std::span<const NameValue> entries)
{
    auto table = std::make_unique<_enumTable>();
    // Rows are added in source order, which matters for lists whose order is not that of their
    // values: the height levels end with 0 after 100 and 500.
    for (const NameValue& e : entries)
        table->add(e.name, e.value);
    return table;
}

// A section row: two dashes, the word right-aligned in 21 characters, a blank, 25 dashes.
void AddSection(_enumTable& table, const char* word)
{
    // A row has 2 + 21 + 1 + 25 = 49 characters and the closing zero, which fits. The 21 is a
    // minimum width: "unit" gets 17 blanks before it, while a longer word would widen the row, and
    // snprintf would cut it at 63 characters.
    char row[64];
    std::snprintf(row, sizeof row, "--%21s -------------------------", word);
    // No object type has the number -1, so a heading can be told from a selectable type by its
    // value. The headings share that number, so it does not tell which section a row opens.
    table.add(row, -1);
}

void AddSelectable(_enumTable& table, std::span<const char* const> names)
{
    // The number comes from the object type table, so it is kept in one place: "GROUP_AI_WORKER"
    // is looked up there and added with 324. The first lookup builds that table if nobody has
    // asked for it yet.
    for (const char* name : names)
        table.add(name, ObjectTypeNames().getValue(name, false));
}

// Builds the selection in display order, each heading directly before its rows. A row's section is
// given by its position alone, so a type added after the next heading would appear under the wrong
// word.
Table InitTypeSelectionNameTable()
{
    auto table = std::make_unique<_enumTable>();
    AddSection(*table, "unit");
    AddSelectable(*table, kSelectableUnits);
    AddSection(*table, "general");
    AddSelectable(*table, kSelectableGeneral);
    AddSection(*table, "unit_armed");
    AddSelectable(*table, kSelectableArmed);
    AddSection(*table, "emitter");
    // Holds pointers to the literals in kObjectTypes, not copies, so it can be dropped after the
    // rows are added.
    std::vector<const char*> emitters;
    // Emitters are gathered by their prefix, so a new EMITTER_ entry in kObjectTypes appears in
    // the selection by itself. A new GROUP_ entry does not; it has to be written into one of the
    // three lists.
    for (const NameValue& e : kObjectTypes)
        if (std::string_view(e.name).starts_with("EMITTER_"))
            emitters.push_back(e.name);
    // The views make the comparison go by text; comparing the bare pointers would order the names
    // by address. The result differs from the order of the numbers: EMITTER_EXPLOSION_AI_2 (1247)
    // comes before EMITTER_EXPLOSION_AI_3 (1246).
    std::sort(emitters.begin(), emitters.end(),
              [](const char* a, const char* b) { return std::string_view(a) < std::string_view(b); });
    AddSelectable(*table, emitters);
    return table;
}

// Numbers follow from positions in kRouteCmds, so a name inserted in the middle would shift the
// number of each one after it. New names belong at the end.
Table InitRouteCmdNameTable()
{
    auto table = std::make_unique<_enumTable>();
    // Counting starts at 1, which leaves 0 without a name.
    int32_t opcode = 1;
    // The table holds the opcode moved up by 11 bits, with the low 11 bits zero: RA_CMD_BREAK is 1
    // << 11 = 2048, RA_CMD_IP_CLEAR 4096 and the last, opcode 22, 45056. From opcode 16 on (32768)
    // the value no longer fits a signed 16-bit number. A caller with a full command word has to
    // clear the low bits before looking it up.
    for (const char* name : kRouteCmds)
        table->add(name, opcode++ << 11);
    return table;
}

} // namespace

const _enumTable& ObjectTypeNames()
{
    // A static inside the function is initialised once, at the first call, even when several
    // threads arrive together. That also lets other tables use this one while they are being
    // built, whatever the order of the source files.
    static const Table table = Build(kObjectTypes);
    return *table;
}

// The number of rows needed to index by object type, not the number of names: types have gaps, and
// row 0 counts too.
int32_t ObjectTypeRowCount()
{
    int32_t highest = 0;
    // Looks at each entry instead of trusting the last one, so the list need not stay sorted. The
    // highest number at present is 1378, which gives 1379 rows.
    for (const NameValue& e : kObjectTypes)
        highest = std::max(highest, e.value);
    return highest + 1;
}

const _enumTable& TypeSelectionNames()
{
    // Its construction calls ObjectTypeNames, which is therefore finished first and, as statics
    // are destroyed in reverse order, also outlives this table.
    static const Table table = InitTypeSelectionNameTable();
    return *table;
}

const _enumTable& GroupCmdNames()
{
    // The rows keep the order of kGroupCmds, so a reader who walks the table meets the commands by
    // rising number.
    static const Table table = Build(kGroupCmds);
    return *table;
}

const _enumTable& CmdNames()
{
    // Names object commands only; a group command's number looked up here would give the name of
    // an unrelated command or none.
    static const Table table = Build(kCmds);
    return *table;
}

const _enumTable& RouteCmdNames()
{
    // Holds shifted values, not bare opcodes: RA_CMD_IP_SETORIGIN is found under 6144, not under
    // 3.
    static const Table table = InitRouteCmdNameTable();
    return *table;
}

const _enumTable& HeightLevelNames()
{
    // The names are full labels with the height in them, so a changed height needs its text
    // changed as well.
    static const Table table = Build(kHeightLevels);
    return *table;
}

const _enumTable& TransFuncNames()
{
    // Values run from -100 to 4 with a wide gap, so they cannot serve directly as an array index.
    static const Table table = Build(kTransFuncs);
    return *table;
}

const _enumTable& SmNames()
{
    // Values run from 0 to 3 without a gap and match the row positions; a new entry keeps that
    // only at the end.
    static const Table table = Build(kSms);
    return *table;
}

const _enumTable& SmmfNames()
{
    // Shares the numbers 0 to 3 with the table of SmNames, so the two are easily confused: 1 is
    // SM_SCREEN there and SMMF_ROTATE here.
    static const Table table = Build(kSmmfs);
    return *table;
}

const _enumTable& AnimPlayNames()
{
    // A zeroed field reads as "straight", the first row; there is no entry for no play mode.
    static const Table table = Build(kAnimPlays);
    return *table;
}

} // namespace km
