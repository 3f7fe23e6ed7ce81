// Group commands: the command lines in sub-group names, run on a time line by the object logic.
#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/_enumTable.h"
#include "map/MapHooks.h"
#include "map/MapLayers.h"
#include "map/TileGroups.h"
#include "platform/TextCase.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace km {

// Runs the text commands held in the names of a tile group's sub-groups. runCommands walks these
// names as one time line, adding up the WAIT lines, and hands each line due in the asked window to
// runCommand. That finds the subject group by its path and acts on the map, the ops id grid or the
// hooks. Object, offset and party are not passed along but read from gTileCommandContext, so the
// SetTileCommand functions must be called first; the number of created objects comes back through
// the same context.
TileCommandContext gTileCommandContext;
TileRequest gTileRequest;

namespace {

constexpr int kMaxDepth = 1024;
constexpr int16_t kBuildShade = 96;


// Pieces of the text between runs of the separator.
std::vector<std::string> split(std::string_view text, char separator)
{
    // Empty pieces are dropped, so two spaces in a row still part two words, and a text of
    // separators alone gives an empty list.
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == separator) {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// Flattens the tree into one box per member tile, snapped down to multiples of 32: sX 70 becomes
// 64, -5 becomes -32.
void collectItems(const CTileGroup& group, std::vector<OpsIdItemBox>& items, int depth)
{
    if (depth > kMaxDepth)
        return;
    for (const _TILE* tile : group.members)
        items.push_back({static_cast<int16_t>(tile->sX & ~0x1F), static_cast<int16_t>(tile->sY & ~0x1F),
                         tile->sWidth, tile->sHeight});
    for (const CTileGroup* sub : group.subGroups)
        collectItems(*sub, items, depth + 1);
}

void setOpsIds(const CTileGroup& group, int16_t id, int16_t only)
{
    std::vector<OpsIdItemBox> items;
    collectItems(group, items, 0);
    // The pointers are taken only after items is complete, because a growing vector moves its
    // elements.
    std::vector<const OpsIdItemBox*> pointers;
    for (const OpsIdItemBox& item : items)
        pointers.push_back(&item);
    SetOpsIdsOfItems(pointers.data(), static_cast<int32_t>(pointers.size()), id, gTileCommandContext.x,
                     gTileCommandContext.y, only);
}

void updateMiniMap(const TileGroupBox& box)
{
    if (GetMapHooks().isDedicatedServer())
        return;
    GetMapHooks().updateMiniMapRegion(
        (box.x1 + gTileCommandContext.x) / kMinTileSize, (box.y1 + gTileCommandContext.y) / kMinTileSize,
        (box.x2 - box.x1 + 1) / kMinTileSize, (box.y2 - box.y1 + 1) / kMinTileSize);
}

} // namespace

const _enumTable& TileGroupCmdNames()
{
    static const _enumTable table(
        "EXPLOSION", TGC_EXPLOSION, "REMOVEGROUP", TGC_REMOVEGROUP, "INSERTGROUP", TGC_INSERTGROUP,
        "INSERTGROUPBUILD", TGC_INSERTGROUPBUILD, "FADEOUTGROUP", TGC_FADEOUTGROUP, "INSERTTHISGROUP",
        TGC_INSERTTHISGROUP, "ADDOBJECTS", TGC_ADDOBJECTS, "INSERTINTOBUILDGRID", TGC_INSERTINTOBUILDGRID,
        "DELETEFROMBUILDGRID", TGC_DELETEFROMBUILDGRID, "INVERTGROUP", TGC_INVERTGROUP,
        "INVERTGROUPCUSTOMCOLOR", TGC_INVERTGROUPCUSTOMCOLOR, "INSERTGROUPCUSTOMCOLOR",
        TGC_INSERTGROUPCUSTOMCOLOR, "PARTICLEEXPLOSION", TGC_PARTICLEEXPLOSION, "FLASH", TGC_FLASH,
        "SHOCKWAVE", TGC_SHOCKWAVE, nullptr);
    return table;
}

int32_t GetTileGroupCommand(const char* name)
{
    return name ? static_cast<int32_t>(TileGroupCmdNames().getValue(name, true)) : -1;
}

void SetTileCommandObject(_OBJECT* object, int16_t objectNumber)
{
    gTileCommandContext.object = object;
    gTileCommandContext.objectNumber = object ? objectNumber : 0;
}

void SetTileCommandOffset(int32_t x, int32_t y)
{
    gTileCommandContext.x = x;
    gTileCommandContext.y = y;
}

void SetTileCommandParty(int16_t party)
{
    gTileCommandContext.party = party;
}

// gTileRequest must be filled before the call, as the object's process is handed nothing but the
// object. The state returns to 0 even without an object, so no request is left standing.
void DispatchTileRequest()
{
    if (gTileCommandContext.object)
        GetMapHooks().runObjectProcess(gTileCommandContext.object);
    gTileRequest.state = 0;
}

// Runs the lines whose time lies in [start, start + window). The clock runs on from one sub-group
// to the next, so their order matters. With start 10 and window 5, a line after "WAIT 12" runs,
// while "WAIT 16" ends the walk with false. A target, if given, replaces the sub-group as the
// starting point of paths.
bool CTileGroup::runCommands(int32_t value, int32_t start, int32_t window, CTileGroup* target)
{
    gTileCommandContext.createdObjects = 0;
    if (window == 0)
        return false;
    int64_t time = 0;
    const int64_t end = static_cast<int64_t>(start) + window;
    for (CTileGroup* sub : subGroups) {
        if (!sub->name)
            continue;
        for (const std::string& line : split(*sub->name, ';')) {
            const std::vector<std::string> words = split(line, ' ');
            if (words.empty())
                continue;
            if (platform::EqualNoCase(words[0], "WAIT")) {
                time += words.size() > 1 ? std::atoi(words[1].c_str()) : 0;
                if (time > end)
                    return false;
                continue;
            }
            if (time >= start && time < end)
                runCommand(line.c_str(), target ? target : sub, value);
        }
    }
    return true;
}

// The path in the second word is resolved from group upward: its first part names an ancestor, so
// a line can reach groups beside the one that carries it. True comes back only for the four effect
// commands, which return before a subject is looked up; a command that was carried out gives
// false.
bool CTileGroup::runCommand(const char* line, CTileGroup* group, int32_t value)
{
    if (!line || !group)
        return false;
    const std::vector<std::string> words = split(line, ' ');
    if (words.empty())
        return false;
    const int32_t command = GetTileGroupCommand(words[0].c_str());
    switch (command) {
    case TGC_EXPLOSION:
    case TGC_PARTICLEEXPLOSION:
    case TGC_FLASH:
    case TGC_SHOCKWAVE:
        return true;
    case -1:
        return false;
    default:
        break;
    }
    CTileGroup* subject = group;
    if (command != TGC_INSERTTHISGROUP) {
        subject = words.size() > 1 ? group->findPath(words[1].c_str()) : nullptr;
        if (!subject)
            return false;
    }
    TileGroupBox box;
    subject->getBoundingBox(box, true, true);
    const int32_t x = box.x1 + gTileCommandContext.x;
    const int32_t y = box.y1 + gTileCommandContext.y;
    _OBJECT* object = gTileCommandContext.object;
    switch (command) {
    case TGC_REMOVEGROUP:
        gTileRequest = {2, subject, x, y, value};
        DispatchTileRequest();
        updateMiniMap(box);
        break;
    case TGC_FADEOUTGROUP:
        GetMapHooks().createGroupFadeOut(subject, x, y, words.size() > 2 ? std::atoi(words[2].c_str()) : 0,
                                         value, box.x2 - box.x1 + 1, box.y2 - box.y1 + 1);
        break;
    case TGC_ADDOBJECTS:
        // Adds to the count that runCommands sets to 0, so the sum covers one whole run.
        gTileCommandContext.createdObjects = static_cast<int16_t>(
            gTileCommandContext.createdObjects +
            GetMapHooks().createComplexObjects(subject, x, y, gTileCommandContext.party));
        break;
    case TGC_INSERTINTOBUILDGRID:
        if (object)
            setOpsIds(*subject, gTileCommandContext.objectNumber, kOpsIdNone);
        break;
    case TGC_DELETEFROMBUILDGRID:
        if (object)
            setOpsIds(*subject, kOpsIdNone, gTileCommandContext.objectNumber);
        break;
    default: {
        CMapLayers& map = gMapLayers;
        // In this branch value is the tile set slot, which must be selected before the group is
        // placed.
        map.setTileSetSlot(value);
        const int32_t column = x / kMinTileSize;
        const int32_t row = y / kMinTileSize;
        // For a custom colour, party 3 gives 0x83, which is -125 as int8_t. Bits 5 and 6 stay
        // clear, so the code lies between -128 and -97 and cannot coincide with the -1 set
        // afterwards.
        const bool custom = command == TGC_INVERTGROUPCUSTOMCOLOR || command == TGC_INSERTGROUPCUSTOMCOLOR;
        if (command == TGC_INSERTGROUPBUILD)
            map.setShadeOverride(kBuildShade);
        else if (custom)
            map.setShadeOverride(static_cast<int8_t>((gTileCommandContext.party & 0x1F) | 0x80));
        if (command == TGC_INVERTGROUP || command == TGC_INVERTGROUPCUSTOMCOLOR)
            map.toggleTileGroup(subject, column, row, false, &gChangedCells);
        else
            map.placeTileGroup(subject, column, row, false, &gChangedCells);
        // The override sits in the shared map layers and would otherwise still be set for later
        // placements.
        if (command == TGC_INSERTGROUPBUILD || custom)
            map.setShadeOverride(-1);
        if (command != TGC_INSERTTHISGROUP)
            updateMiniMap(box);
        break;
    }
    }
    return false;
}

} // namespace km
