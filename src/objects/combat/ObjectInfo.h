// Figures of objects and types that the info panel, the estimates and the weapon figures show, and
// the layout-frame mark-up of the name box, the object text panel and the build menu's cost box.
#pragma once
#include "kmgen_lib/_string.h"
#include "services/Price.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace km {

struct _OBJECT;

// A weapon row's figure: 0 damage per second, 1 splash damage per second, 2 toxic, 3 plasma per
// second; 0 for other kinds and for per-second figures of a weapon without a reload time.
float do_stat_getWeaponValue(int32_t kind, int16_t weaponRow);

// What the mark-up needs of the shell: a party's current resources (the four amounts of a price).
// Nothing in the game fills it yet (only tests do): every slot stays empty and its step is skipped.
struct InfoPanelHooks
{
    std::function<CPrice(int16_t party)> partyResources;
};
InfoPanelHooks& GetInfoPanelHooks();

// The separator between the panel's blocks.
extern const char* const kInfoSeparator;

// Text entry n of a type's text list (0 name, 1 description, 2 and 3 the first weapon's name and
// text, 4 and 5 the second's); "" when missing.
const char* InfoPanel_getTypeText(int16_t row, int32_t entry);
// The stat icons: armour (column 144 rows 102-105, else the default), columns 468 and 467, and
// the weapon icon of a kind (14 without a weapon).
int32_t InfoPanel_iconFromAttrib144(int16_t row, int32_t fallback);
int32_t InfoPanel_iconFromAttrib468(int16_t row);
int32_t InfoPanel_iconFromAttrib467(int16_t row);
int32_t InfoPanel_iconFromAttrib138(int16_t row, int32_t kind);

_string do_info_buildTooltip(int32_t font, _OBJECT* obj, bool withProgress);
_string do_info_buildPanel(_OBJECT* obj, int32_t layout);
_string do_info_buildStats(_OBJECT* obj, int32_t layout);
_string do_info_buildDescription(const _OBJECT* obj, int32_t layout);
_string do_info_buildWeaponBlock(_OBJECT* obj, int32_t kind);
void do_info_collectTypeList(int16_t row, int32_t kind, std::vector<int16_t>& icons);
_string do_info_buildTargetIcons(int32_t kind, const _OBJECT* obj);
_string do_info_buildCostPanel(int16_t row, int16_t party, bool withSecondName);
// The damage per second doubled as the main text; the splash, plasma and toxic figures doubled as
// " (+spl %d, +pla %d, +tox %d)" with the zero ones left out, or "" when all are 0.
void do_info_buildDamageBonusText(int16_t weaponRow, _string& main, _string& bonus);

} // namespace km
