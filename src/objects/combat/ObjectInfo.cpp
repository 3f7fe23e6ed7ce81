// Figures of objects and types, and the mark-up of the name box, the object panel and the cost box.
#include "objects/combat/ObjectInfo.h"

#include "kmgen_lib/geometry.h"
#include "objects/events/ObjectGpe.h"
#include "objects/ops/GroupQueries.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectType.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"

#include <memory>

namespace km {

namespace {

// Columns of g_ItemDb. COL_WEAPON and COL_SECOND_WEAPON of a type's row hold the row of a weapon
// in the same table. The shot, splash, toxic, plasma, target, readiness and weapon-icon columns
// are read at that weapon row, the rest at the type's own row, so the two must not be swapped.
constexpr int16_t COL_WEAPON = 3;
constexpr int16_t COL_UNITS_PER_ORDER = 27;
constexpr int16_t COL_BONUS = 117;
constexpr int16_t COL_SHOTS = 128;
constexpr int16_t COL_SPLASH = 131;
constexpr int16_t COL_TARGET_58 = 136;
constexpr int16_t COL_WEAPON_ICON = 138;
constexpr int16_t COL_ARMOUR = 144;
constexpr int16_t COL_SECOND_WEAPON = 153;
constexpr int16_t COL_READINESS = 421;
constexpr int16_t COL_STAT_467 = 467;
constexpr int16_t COL_STAT_468 = 468;
constexpr int16_t COL_TARGET_KIND = 469;
constexpr int16_t COL_TARGET_54 = 470;
constexpr int16_t COL_TARGET_52 = 471;
constexpr int16_t COL_TARGET_57 = 472;
constexpr int16_t COL_PLASMA = 473;
constexpr int16_t COL_TARGET_50 = 474;
constexpr int16_t COL_TARGET_53 = 475;
constexpr int16_t COL_TOXIC = 478;
constexpr int16_t COL_TARGET_55 = 479;
// The type's text list in the text data base: column 5 of the type's row.
constexpr int16_t COL_TYPE_TEXTS = 5;
constexpr int32_t kGpeStatusMark = -125;
// Covers the three bits 0x20000, 0x40000 and 0x80000. The name box compares the masked value as a
// whole, so two bits set together match no mode icon.
constexpr uint32_t kGroupModeBits = 0xe0000;

InfoPanelHooks g_infoHooks;

// A null object or a party out of range becomes party 0, so the result can index g_Parties and
// pick an icon block without a further check.
int16_t PartyOf(const _OBJECT* obj)
{
    return obj && obj->sParty >= 0 && obj->sParty < kPartyCount ? obj->sParty : int16_t(0);
}

// Each party has a block of 100 icons: icon 86 of party 3 is 1300 + 86 = 1386.
int32_t PartyIcons(int16_t party)
{
    return 1000 + 100 * party;
}

int32_t Cell(int16_t row, int16_t column, int16_t element = 0)
{
    return g_ItemDb.getInt(row, column, element);
}

// Asks whether the cell exists, not what it holds, so a cell with the value 0 still counts.
bool HasColumn(int16_t row, int16_t column)
{
    return row > 0 && g_ItemDb.getCell(row, column) != nullptr;
}

// Any kind other than 0 reads the second weapon. Callers take a result of 0 or less as no weapon.
int16_t WeaponOf(int16_t row, int32_t kind)
{
    return static_cast<int16_t>(Cell(row, kind == 0 ? COL_WEAPON : COL_SECOND_WEAPON));
}

int32_t MaxEnergyOf(const _OBJECT* obj)
{
    return Cell(obj->sGroup, COL_CLASS) == 1 ? obj->usMaxEnergy : do_type_getMaxEnergy(obj->sGroup);
}

// A figure doubled and cut toward zero, held inside the integer range.
int32_t Doubled(float figure)
{
    // Doubling comes before the cut, so 2.5 gives 5 and not 4.
    return ClampedInt(figure * 2.0f);
}

const char* TypeName(int16_t row)
{
    return InfoPanel_getTypeText(row, 0);
}

} // namespace

const char* const kInfoSeparator = "<blank fixsize=2/><blank fixsize=1 custom=W/><blank fixsize=2/>";

// Hands out the one shared hook set for filling. The cost panel reads it anew on each call, so a
// changed entry takes effect with the next panel.
InfoPanelHooks& GetInfoPanelHooks()
{
    return g_infoHooks;
}

// Kind 0 is the damage per second, 1 its splash share, 2 the toxic and 3 the plasma figure. With
// shot elements 4, 2000 and 10, kind 0 gives 10 * 4 / 2 s = 20, and a splash factor of 0.5 makes
// kind 1 give 10. Kind 2 is the table's value as it stands, not divided by the reload time.
float do_stat_getWeaponValue(int32_t kind, int16_t weaponRow)
{
    const float reloadSeconds = static_cast<float>(g_ItemDb.getInt(weaponRow, COL_SHOTS, 1)) / 1000.0f;
    switch (kind) {
    case 0:
    case 1: {
        // A reload time of 0 would divide by zero. Kind 3 needs the same test, while kind 2 does
        // not use the time.
        if (g_ItemDb.getInt(weaponRow, COL_SHOTS, 1) == 0)
            return 0.0f;
        const float perSecond = static_cast<float>(g_ItemDb.getInt(weaponRow, COL_SHOTS, 2)) *
                                static_cast<float>(g_ItemDb.getInt(weaponRow, COL_SHOTS, 0)) / reloadSeconds;
        return kind == 0 ? perSecond : perSecond * g_ItemDb.getFloat(weaponRow, COL_SPLASH, 1);
    }
    case 2:
        return g_ItemDb.getFloat(weaponRow, COL_TOXIC, 1);
    case 3:
        if (g_ItemDb.getInt(weaponRow, COL_SHOTS, 1) == 0)
            return 0.0f;
        return g_ItemDb.getFloat(weaponRow, COL_PLASMA, 1) / reloadSeconds;
    default:
        return 0.0f;
    }
}

// Entry 0 is the type's name, 1 its description, 2 and 3 the name and text of the first weapon, 4
// and 5 those of the second. The result is never null: callers dereference it and pass it to %s
// untested.
const char* InfoPanel_getTypeText(int16_t row, int32_t entry)
{
    // The range is checked before the cast to 16 bits; without it entry 65536 would wrap to 0 and
    // return the name.
    if (row <= 0 || entry < 0 || entry > 32767)
        return "";
    const char* text = g_TextDb.getString(row, COL_TYPE_TEXTS, static_cast<int16_t>(entry));
    return text ? text : "";
}

// The icons do not follow the cell values in order: 103 gives 22 and 104 gives 21.
int32_t InfoPanel_iconFromAttrib144(int16_t row, int32_t fallback)
{
    switch (Cell(row, COL_ARMOUR)) {
    case 102: return 20;
    case 103: return 22;
    case 104: return 21;
    case 105: return 23;
    default: return fallback;
    }
}

int32_t InfoPanel_iconFromAttrib468(int16_t row)
{
    const int32_t v = Cell(row, COL_STAT_468);
    return v >= 0 && v <= 2 ? 40 + v : 40;
}

// Counts downward, unlike the icons of column 468: values 0, 1 and 2 give 32, 31 and 30, and
// anything else gives 32.
int32_t InfoPanel_iconFromAttrib467(int16_t row)
{
    const int32_t v = Cell(row, COL_STAT_467);
    return v >= 0 && v <= 2 ? 32 - v : 32;
}

int32_t InfoPanel_iconFromAttrib138(int16_t row, int32_t kind)
{
    // The kind is tested here because WeaponOf would read the second weapon for any kind but 0.
    const int16_t weapon = kind == 0 || kind == 1 ? WeaponOf(row, kind) : 0;
    if (weapon <= 0)
        return 14;
    // A class the table does not know counts as no weapon, so no weapon figures are shown for it.
    static constexpr int32_t kIcons[5] = {11, 10, 12, 13, 14};
    const int32_t v = Cell(weapon, COL_WEAPON_ICON);
    return v >= 0 && v <= 4 ? kIcons[v] : 14;
}

// Builds the name box: upgrade mark, optional progress bar, name with the member count, then the
// group's marks. The font number applies to the name only. A null object gives an empty string.
_string do_info_buildTooltip(int32_t font, _OBJECT* obj, bool withProgress)
{
    _string s;
    if (!obj)
        return s;
    const int16_t party = PartyOf(obj);
    const int32_t P = PartyIcons(party);
    s.append("<sfh><sfv>");
    s.append("<sfh>");
    if (party_isTypeUpgradeActive(obj->sGroup, g_Parties[party].upgradeStates))
        s.appendFormat("<cf spacing=1 align=cc>[i:%d]</cf>", P + 86);
    s.append("<blank/>");
    s.append("<sfv align=cc>");
    if (withProgress) {
        float p = do_obj_getBuildProgress(obj);
        // The two conversion figures are added and the larger of that sum and the build progress
        // is shown. Build progress 0.25 against 0.25 + 0.25 gives 0.5, written as e500, so the bar
        // is in thousandths.
        const float conversion = do_obj_getConversionProgress(obj) + do_obj_getConversionProgressB(obj);
        if (conversion > p)
            p = conversion;
        if (p > 0.0f)
            s.appendFormat("<blank fixheight=6 custom=e%d/>", ClampedInt(p * 1000.0f));
    }
    const int32_t members = do_group_getMemberCount(obj);
    if (members >= 2)
        s.appendFormat("<cf align=cc spacing=1>[f:%d]%s(x%d)[/f]</cf>", font, TypeName(obj->sGroup), members);
    else
        s.appendFormat("<cf align=cc spacing=1>[f:%d]%s[/f]</cf>", font, TypeName(obj->sGroup));
    s.append("</sfv>");
    s.append("<blank/>");
    const bool commander = do_group_hasCommander(obj);
    const bool flag26 = do_group_anyMemberFlag26(obj);
    // An object may belong to no group; it then has neither a status mark nor a mode, but the
    // commander and flag queries still count.
    const CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup;
    const bool statusMark = group && GpeSlotsHas(kGpeStatusMark, group->aStatusEffects);
    const uint32_t mode = group ? (group->lAttrs & kGroupModeBits) : 0;
    // Decides both the opening and the closing of the cell below. A new mark must be added to this
    // condition too, or its icon would land outside a cell.
    const bool marks = commander || flag26 || statusMark || mode != 0;
    if (marks)
        s.append("<cf spacing=1>");
    int32_t modeIcon = 0;
    switch (mode) {
    // The commander icon appears only when no mode bit is set; a mode icon takes its place.
    case 0: modeIcon = commander ? 85 : 0; break;
    case 0x20000: modeIcon = 81; break;
    case 0x40000: modeIcon = 83; break;
    case 0x80000: modeIcon = 82; break;
    default: break;
    }
    if (modeIcon != 0)
        s.appendFormat("[i:%d]", P + modeIcon);
    if (flag26)
        s.appendFormat("[i:%d]", P + 84);
    if (statusMark)
        s.appendFormat("[i:%d]", P + 80);
    if (marks)
        s.append("</cf>");
    s.append("</sfh>");
    s.append("</sfv></sfh>");
    return s;
}

// Joins the parts of the object panel. Layout 5 puts the name box, stats and description on top;
// the two weapon blocks follow for every layout.
_string do_info_buildPanel(_OBJECT* obj, int32_t layout)
{
    _string s;
    if (!obj)
        return s;
    // Layouts 0-4 are not used by the game: they get the weapon blocks alone.
    if (layout == 5) {
        // The first two tags opened here stay open across the name box, stats and description and
        // are closed at the end of this branch. The name box is asked for without its progress
        // bar.
        s.append("<sfh>").append("<sfv>").append("<sfh custom=1><sfv>");
        s.appendString(do_info_buildTooltip(2, obj, false));
        s.append("</sfv></sfh>").append(kInfoSeparator).append("<sfh>").append("<sfv>");
        s.appendString(do_info_buildStats(obj, layout));
        s.append("</sfv>").append("<sfv>");
        s.appendString(do_info_buildDescription(obj, layout));
        s.append("</sfv>").append("</sfh>").append(kInfoSeparator).append("</sfv>").append("</sfh>");
    }
    s.append(kInfoSeparator).append("<sfh>").append("<sfv>");
    // The first and second weapon stand side by side with a separator between them, which stays
    // even when a block comes back empty.
    s.appendString(do_info_buildWeaponBlock(obj, 0));
    s.append("</sfv>").append(kInfoSeparator).append("<sfv>");
    s.appendString(do_info_buildWeaponBlock(obj, 1));
    s.append("</sfv>").append("</sfh>");
    return s;
}

// Builds the stats column, for layout 5 only; other layouts and a null object give an empty
// string.
_string do_info_buildStats(_OBJECT* obj, int32_t layout)
{
    _string s;
    if (!obj || layout != 5)
        return s;
    const int16_t row = obj->sGroup;
    const int32_t P = PartyIcons(PartyOf(obj));
    s.append("<sfv custom=1 spacing=3>").append("<sfh>");
    // The same number serves twice: plain in the tooltip and shifted by the party's block in the
    // image. Icon 20 of party 2 has tooltip 20 and image 1220.
    const int32_t armour = InfoPanel_iconFromAttrib144(row, 20);
    s.appendFormat("<cf tooltip=\"\\%d\">[i:%d]</cf>", armour, P + armour);
    s.append("<blank fixwidth=7/>");
    const int32_t i468 = InfoPanel_iconFromAttrib468(row);
    s.appendFormat("<cf tooltip=\"\\%d\" align=cc>[i:%d]</cf>", i468, P + i468);
    s.append("<blank fixwidth=3/>");
    const int32_t i467 = InfoPanel_iconFromAttrib467(row);
    s.appendFormat("<cf tooltip=\"\\%d\" align=cc>[i:%d]</cf>", i467, P + i467);
    s.append("</sfh>");
    s.append("<sfh><blank fixheight=1 fixwidth=1/></sfh>");
    s.appendFormat("<sfh><cf tooltip=\"\\%d\">[i:%d]</cf><cf spacing=0 align=cr  fixwidth=94 custom=1>%d</cf></sfh>", 98,
                   P + 98, MaxEnergyOf(obj));
    s.append("<sfh><blank fixheight=1 fixwidth=1/></sfh>");
    const int32_t supply = Cell(row, COL_SUPPLY, 0);
    const int32_t members = do_group_getMemberCount(obj);
    // Element 0 is the supply the type uses, element 1 the supply it adds. The second is looked at
    // only when the first is 0, so one row at most appears. A group of 3 with supply 5 reads
    // 5(15).
    if (supply != 0) {
        if (members >= 2)
            s.appendFormat("<sfh><cf tooltip=\"\\%d\">[i:%d]</cf><cf spacing=0 fixwidth=94 align=cr "
                           "custom=1>%d(%d)</cf></sfh>",
                           99, P + 99, supply, supply * members);
        else
            s.appendFormat("<sfh><cf tooltip=\"\\%d\">[i:%d]</cf><cf spacing=0 fixwidth=94 align=cr custom=1>%d</cf></sfh>",
                           99, P + 99, supply);
    } else if (const int32_t bonus = Cell(row, COL_SUPPLY, 1); bonus != 0) {
        s.appendFormat("<sfh><cf tooltip=\"\\%d\">[i:%d]</cf><cf spacing=0 fixwidth=94 align=cr custom=1>+%d</cf></sfh>", 92,
                       P + 92, bonus);
    }
    // Independent of the supply rows above, so this row can appear beside either of them.
    if (const int32_t bonus = Cell(row, COL_BONUS); bonus != 0)
        s.appendFormat("<sfh><cf tooltip=\"\\%d\">[i:%d]</cf><cf spacing=0 fixwidth=94 align=cr custom=1>+%d</cf></sfh>", 91,
                       P + 91, bonus);
    s.append("</sfv>");
    return s;
}

// The cost panel calls this with a scratch object on which only the type and party are set, so
// nothing else of the object may be read here.
_string do_info_buildDescription(const _OBJECT* obj, int32_t layout)
{
    _string s;
    if (!obj || layout != 5)
        return s;
    const char* text = InfoPanel_getTypeText(obj->sGroup, 1);
    if (*text) {
        s.append("<sfh>");
        // The text goes in through %s, so a percent sign inside it is not taken as a format.
        s.appendFormat("<cf spacing=5 align=tl varwidth=4>%s</cf>", text);
        s.append("</sfh>");
    }
    return s;
}

// Collects icon numbers without the party offset. The order of the additions matters, because
// do_info_buildTargetIcons places icons by their position in the list. The list is cleared first,
// so a type without this weapon leaves it empty.
void do_info_collectTypeList(int16_t row, int32_t kind, std::vector<int16_t>& icons)
{
    icons.clear();
    const int16_t w = WeaponOf(row, kind);
    if (w <= 0)
        return;
    const auto add = [&icons](int16_t n) { icons.push_back(n); };
    // Value 2 adds both icons, 61 before 60. Value 3 gives the same icon as 0.
    switch (Cell(w, COL_TARGET_KIND)) {
    case 0: add(61); break;
    case 1: add(60); break;
    case 2: add(61), add(60); break;
    case 3: add(61); break;
    default: break;
    }
    const bool second = kind == 1;
    if (HasColumn(w, COL_PLASMA))
        add(51);
    if (HasColumn(w, COL_TARGET_52))
        add(52);
    // The row numbers in this function are type rows, not weapon rows, and count for the second
    // weapon only. Joining them to the column tests with "or" keeps an icon from being added
    // twice.
    if (HasColumn(w, COL_TARGET_57) || HasColumn(w, COL_TOXIC) || (row == 321 && second))
        add(57);
    if (HasColumn(w, COL_TARGET_55) || (row == 717 && second))
        add(55);
    if (HasColumn(w, COL_TARGET_58))
        add(58);
    // No column stands behind icon 62: these two types get it for their second weapon by row
    // alone.
    if ((row == 344 || row == 717) && second)
        add(62);
    if (const int32_t r = Cell(w, COL_READINESS); r == 1 || r == 2)
        add(63);
    if (HasColumn(w, COL_TARGET_50))
        add(50);
    if (HasColumn(w, COL_TARGET_54))
        add(54);
    if (HasColumn(w, COL_TARGET_53))
        add(53);
    if ((row == 348 || row == 472 || row == 714 || row == 848) && second)
        add(56);
}

_string do_info_buildTargetIcons(int32_t kind, const _OBJECT* obj)
{
    _string s;
    if (!obj)
        return s;
    std::vector<int16_t> list;
    do_info_collectTypeList(obj->sGroup, kind, list);
    const int32_t P = PartyIcons(PartyOf(obj));
    const auto icon = [P](int16_t n) {
        _string t;
        t.format("<cf spacing=0 tooltip=\"\\%d\">[i:%d,-4]</cf>", n, P + n);
        return t;
    };
    // Two icons are stacked. Three and four form two rows in which the later icons stand left of
    // the first ones: the list 61, 60, 51 shows 51 and 61 above 60. The empty list needs its own
    // case because the default reads the first entry.
    switch (list.size()) {
    case 0: break;
    case 2:
        s.append("<sfv>").appendString(icon(list[0])).appendString(icon(list[1])).append("</sfv>");
        break;
    case 3:
        s.append("<sfv>").append("<sfh>").appendString(icon(list[2])).appendString(icon(list[0])).append("</sfh>");
        s.appendString(icon(list[1])).append("</sfv>");
        break;
    case 4:
        s.append("<sfv>").append("<sfh>").appendString(icon(list[2])).appendString(icon(list[0])).append("</sfh>");
        s.append("<sfh>").appendString(icon(list[3])).appendString(icon(list[1])).append("</sfh>").append("</sfv>");
        break;
    default: s.appendString(icon(list[0])); break;
    }
    return s;
}

// Gives one of three results: the full block for a weapon that does damage, name and text alone
// for a named entry without such a weapon, or an empty string when there is no name either.
_string do_info_buildWeaponBlock(_OBJECT* obj, int32_t kind)
{
    _string s;
    if (!obj)
        return s;
    const int16_t row = obj->sGroup;
    const char* name = InfoPanel_getTypeText(row, kind == 0 ? 2 : 4);
    const char* text = InfoPanel_getTypeText(row, kind == 0 ? 3 : 5);
    const int16_t w = WeaponOf(row, kind);
    const int32_t P = PartyIcons(PartyOf(obj));
    const int32_t i = InfoPanel_iconFromAttrib138(row, kind);
    // The row is tested first, so no figures are read for a missing weapon. Only the kind-0 value
    // decides: a weapon with plasma or toxic damage but no plain damage goes to the name-only
    // branch.
    if (w > 0 && do_stat_getWeaponValue(0, w) != 0.0f) {
        s.append("<sfh custom=1>").append("<blank fixwidth=3/>");
        s.appendFormat("<cf spacing=0 align=bc tooltip=\"\\%d\">[i:%d]</cf>", i, P + i);
        s.append("<blank fixwidth=1/>");
        s.appendString(do_info_buildTargetIcons(kind, obj));
        s.append("<sfv align=cc>");
        s.appendFormat("<cf spacing=0 align=cc varwidth=1>[f:1]%s[/f]</cf>", name);
        s.append("</sfv>").append("</sfh>").append("<blank fixheight=1/>").append("<sfh custom=1>");
        s.append("<blank fixwidth=3/>");
        s.appendFormat("<cf spacing=0 align=tl tooltip=\"\\%d\">[i:%d]</cf>", 90, P + 90);
        _string main, bonus;
        do_info_buildDamageBonusText(w, main, bonus);
        s.appendFormat("<cf spacing=0 custom=1 varwidth=1 align=cc>%s %s</cf>", main.c_str(), bonus.c_str());
        s.append("</sfh>").append("<sfh><blank fixsize=10/>");
        s.appendFormat("<cf varwidth=1 spacing=3>%s</cf>", text);
        s.append("</sfh>");
    } else if (*name) {
        s.append("<sfh spacing=0 custom=1>").append("<blank fixwidth=3/>");
        s.appendFormat("<cf spacing=0 align=bc tooltip=\"\\%d\">[i:%d]</cf>", i, P + i);
        s.append("<sfv align=cc>");
        s.appendFormat("<cf spacing=0 align=cc varwidth=1>[f:1]%s[/f]", name);
        s.append("</cf>").append("</sfv>").append("</sfh>").append("<sfh><blank fixsize=10/>");
        s.appendFormat("<cf varwidth=1 spacing=3>%s</cf>", text);
        s.append("</sfh>");
    }
    return s;
}

// Builds the cost box of a type from its row, without an object: supply, name, prices and
// description. The supply and price icons are the same for every party and take no party offset.
_string do_info_buildCostPanel(int16_t row, int16_t party, bool withSecondName)
{
    _string s;
    // Must come before the lookup in g_Parties; an unknown party is shown as party 0.
    if (party < 0 || party >= kPartyCount)
        party = 0;
    const PartyRecord& record = g_Parties[party];
    s.append("<sfh>");
    const int32_t supply = Cell(row, COL_SUPPLY, 0);
    const int32_t perOrder = Cell(row, COL_UNITS_PER_ORDER);
    if (supply != 0) {
        // Units per order of 0 or 1 count as a single unit. With supply 2 and 3 units per order
        // the need is 6.
        const int32_t need = perOrder >= 2 ? supply * perOrder : supply;
        // Used and reserved supply are both taken off the limit: 50 - 40 - 6 leaves 4, so a need
        // of 6 gets the red form "2(6)". An exact fit keeps the plain form.
        const int32_t left = party_getSupplyLimit(record) - record.sSupplyUsed - record.sSupplyReserved;
        if (left < need) {
            if (perOrder < 2)
                s.appendFormat("<sfv><sfh><cf>[i:3010]</cf><cf  custom=%d fixwidth=50 align=cr "
                               "spacing=1>[r]%d[/r]</cf></sfh></sfv>",
                               2, supply);
            else
                s.appendFormat("<sfv><sfh><cf>[i:3010]</cf><cf  custom=%d fixwidth=50 align=cr "
                               "spacing=1>[r]%d(%d)[/r]</cf></sfh></sfv>",
                               2, supply, need);
        } else if (perOrder < 2) {
            // The plain forms close a font they never opened; panels compare these texts as they are.
            s.appendFormat("<sfv><sfh><cf>[i:3010]</cf><cf  custom=%d fixwidth=50 align=cr spacing=1>%d[/f]</cf></sfh></sfv>",
                           2, supply);
        } else {
            s.appendFormat("<sfv><sfh><cf>[i:3010]</cf><cf  custom=%d fixwidth=50 align=cr "
                           "spacing=1>%d(%d)[/f]</cf></sfh></sfv>",
                           2, supply, need);
        }
    }
    s.append("<blank/>").append("<sfv align=cc>");
    // The second name, text entry 2, goes before the unit count: when it is asked for, no (xN) is
    // shown even for a type ordered in groups.
    if (withSecondName)
        s.appendFormat("<cf align=cc spacing=0>[f:%d]%s (%s)[/f]</cf>", 2, TypeName(row), InfoPanel_getTypeText(row, 2));
    else if (perOrder < 2)
        s.appendFormat("<cf align=cc spacing=0>[f:%d]%s[/f]</cf>", 2, TypeName(row));
    else
        s.appendFormat("<cf align=cc spacing=0>[f:%d]%s(x%d)[/f]</cf>", 2, TypeName(row), perOrder);
    s.append("</sfv>").append("<blank/>").append("</sfh>").append(kInfoSeparator);
    const CPrice price = GetTypeCost(row);
    const CPrice have = g_infoHooks.partyResources ? g_infoHooks.partyResources(party) : CPrice{};
    s.append("<sfh>").append("<sfv align=cc custom=2>");
    for (int k = 0; k < kResourceKinds; ++k) {
        // The loop number sets the display order and the icon, while the slot says where that
        // resource lies in the price. Both prices must be read through the slot, not through k.
        const int field = PriceSlotOfKind(k);
        const float amount = price.amounts[field];
        if (amount == 0.0f)
            continue;
        const int32_t icon = 3012 + k;
        const int32_t value = ClampedInt(amount);
        // Compares the uncut amounts: a price of 100.5 against 100.2 in stock is marked red
        // although the figure shown is 100.
        if (amount > have.amounts[field])
            s.appendFormat(k == 0 ? "<sfh><cf>[i:%d]</cf><cf  fixwidth=50 align=cr spacing=1>[r]%d[/r][/f]</cf></sfh>"
                                  : "<sfh><cf>[i:%d]</cf><cf  fixwidth=50 align=cr spacing=1>[r]%d[/r]</cf></sfh>",
                           icon, value);
        else
            s.appendFormat("<sfh><cf>[i:%d]</cf><cf  fixwidth=50 align=cr spacing=1>%d[/f]</cf></sfh>", icon, value);
    }
    s.append("</sfv>").append("<sfv align=cc>");
    // A record of its own for the description only: it never enters a pool, a list, the uid
    // counter or the goid map.
    auto scratch = std::make_unique<_OBJECT>();
    scratch->sGroup = row;
    scratch->sParty = party;
    // Layout 5 is passed because the description is empty for any other.
    s.appendString(do_info_buildDescription(scratch.get(), 5));
    s.append("</sfv>").append("</sfh>");
    return s;
}

// Writes twice the figures of do_stat_getWeaponValue. Values of 20 plain, 10 splash, 3 plasma and
// 0 toxic give main "40" and bonus " (+spl 20, +pla 6)". Both strings are overwritten, so the
// caller may reuse them.
void do_info_buildDamageBonusText(int16_t weaponRow, _string& main, _string& bonus)
{
    main.format("%d", Doubled(do_stat_getWeaponValue(0, weaponRow)));
    const float splash = do_stat_getWeaponValue(1, weaponRow);
    const float plasma = do_stat_getWeaponValue(3, weaponRow);
    const float toxic = do_stat_getWeaponValue(2, weaponRow);
    _string text;
    bool any = false;
    // The test looks at the figure before doubling and cutting, so a splash of 0.4 is still
    // listed, as "+spl 0".
    if (splash != 0.0f) {
        text.appendFormat(" (+spl %d", Doubled(splash));
        any = true;
    }
    if (plasma != 0.0f) {
        // The first bonus present opens the bracket and later ones add a comma. The flag must
        // therefore be set after each part, and it also decides whether the bracket is closed.
        text.append(any ? ", " : " (");
        text.appendFormat("+pla %d", Doubled(plasma));
        any = true;
    }
    if (toxic != 0.0f) {
        text.append(any ? ", " : " (");
        text.appendFormat("+tox %d", Doubled(toxic));
        any = true;
    }
    if (any) {
        text.append(")");
        bonus.assignString(text);
    } else {
        // Without this a string reused from another weapon would keep its old bonus.
        bonus.clear();
    }
}

} // namespace km
