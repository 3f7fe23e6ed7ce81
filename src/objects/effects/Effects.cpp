// The effects spawner, effect objects and their lists, and the status effects.
#include "objects/effects/Effects.h"

#include "gfx/G3DMeshSet.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "gfx/NamedRef.h"
#include "gfx/ResPtrList.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/color.h"
#include "kmgen_lib/geometry.h"
#include "kmgen_lib/itemDb.h"
#include "net/NetMessages.h"
#include "objects/effects/AnimStates.h"
#include "objects/commands/CmdGroups.h"
#include "objects/ops/DefaultTickHooks.h"
#include "objects/data/GameDataLoading.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/CommandLineSettings.h"
#include "services/GameClock.h"
#include "services/GameData.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace km {

// Spawns visual effects as pool objects, moves and draws them, and runs the status effects laid
// over ordinary objects. AddOtao fills a new effect either from a packed type word (built-in
// kinds) or from an item-db record (data-driven kinds). Callers pass parent, type row and offsets
// in the gEffect globals, set before the call, and find the result in gLastEffect. Status effects
// take another path: AssignObjectEffects sets bits, ProcessObjectEffects advances their counters,
// PipeObjectEffects gives the state to the engine, and DrawObjectEffectsSprite turns it into extra
// passes. InstallEffects hooks both paths into the object model.
_OBJECT* gEffectParent = nullptr;
int16_t gEffectTypeRow = 0;
float gEffectOffsetX = 0.0f;
float gEffectOffsetY = 0.0f;
float gEffectOffsetZ = 0.0f;
int16_t gEffectRotation = 0;
int32_t gEffectOwnerValue = 0;
uint8_t gEffectsOnScreenOnly = 0;
uint8_t gRecordEffects = 0;
int32_t gNoEffects = 0;
bool gSyncObjectEffects = false;
int32_t gEffectAgeOffset = 0;
_OBJECT* gLastEffect = nullptr;

EffectCounts& GetEffectCounts()
{
    static EffectCounts counts;
    return counts;
}

EffectRoutines& GetEffectRoutines()
{
    static EffectRoutines routines;
    return routines;
}

CResource* EffectResource(const char* name)
{
    static const char* const kNames[] = {"Gen_rect10x10",       "G3D_spark",          "Gen_WhiteCircle_Smooth",
                                         "Gen_SmokeTurning1",   "Gen_SmokeTurning2",  "Gen_SmokeTurning3",
                                         "Gen_SmokeStatic",     "Gen_BurnParticle",   "fx_shockwave01",
                                         "WAD_BigExplosion",    "WAD_LittleExplosion"};
    // This array is written out entry by entry, so a new name needs its own CNamedRef here. Frame
    // lists must stay at the end, since the lookup below tells them apart by index.
    static CNamedRef refs[std::size(kNames)] = {
        CNamedRef(kNames[0]), CNamedRef(kNames[1]), CNamedRef(kNames[2]), CNamedRef(kNames[3]),
        CNamedRef(kNames[4]), CNamedRef(kNames[5]), CNamedRef(kNames[6]), CNamedRef(kNames[7]),
        CNamedRef(kNames[8]), CNamedRef(kNames[9]), CNamedRef(kNames[10])};
    // Registered from the start, so a lookup that failed (the resources not loaded yet) is tried
    // again after the next reset of the registries, as a found one is.
    static const bool registered = [] {
        for (CNamedRef& ref : refs)
            ref.registerIn(&gGfxRefs);
        return true;
    }();
    (void)registered;
    // The last two are frame lists of the graphics list; the others 3D shape sets.
    constexpr size_t kFirstFrameList = std::size(kNames) - 2;
    for (size_t i = 0; i < std::size(kNames); ++i)
        if (name && std::strcmp(kNames[i], name) == 0)
            return i >= kFirstFrameList ? refs[i].resolveGfx(&gGfxRefs, true) : refs[i].resolveShapeSet();
    return nullptr;
}

namespace {

constexpr int16_t COL_EFFECT_SPRITES = 170;
constexpr int16_t COL_EFFECT_TEXTURE = 184;
constexpr int16_t kRecordElements = 18;
constexpr int32_t kScreenBorder = 256;

// A random integer from low to high, both included; a high below the low gives the low.
int32_t DrawRange(int32_t low, int32_t high)
{
    if (high <= low)
        return low;
    // DrawRange(-1, 1) has a span of 3 and adds 0, 1 or 2 to the low end. The span is 64-bit
    // because high - low + 1 can exceed an int32_t.
    const int64_t span = int64_t{high} - low + 1;
    return static_cast<int32_t>(low + DrawRand() % span);
}

float DrawRangeF(float low, float high)
{
    // Written as a negated comparison so that a NaN bound also returns low. Dividing the draw
    // 0..999 by 999 rather than 1000 lets the result reach high itself.
    if (!(high > low))
        return low;
    return low + (high - low) * static_cast<float>(DrawRand() % 1000) / 999.0f;
}

// A type's effect pictures: the meshes the type graphics loading put into the row (its .g3d
// section), else the resource of the graphics lists named there: a shape list, a frame list or a
// mesh.
CResource* ResourceOfRow(int16_t row)
{
    if (void* meshes = GetItemDbPointer(g_ItemDb, row, COL_EFFECT_SPRITES))
        return static_cast<CG3DMeshSet*>(meshes);
    const char* name = g_ItemDb.getString(row, COL_EFFECT_SPRITES, 0);
    if (!name || !*name)
        return nullptr;
    return FindGfxByName(name);
}

bool OutsideView(int32_t x, int32_t y)
{
    return !do_point_isOnScreen(x, y, kScreenBorder);
}

void Record(uint32_t typeWord, int32_t x, int32_t y, int16_t kind)
{
    // The messages carry 16-bit coordinates, so positions have to stay within -32768..32767 to
    // arrive unchanged.
    const auto x16 = static_cast<int16_t>(x), y16 = static_cast<int16_t>(y);
    if (typeWord == kNoTypeWord)
        net_post(NetMsg<NETMSG_ADDOTAO>{.x = x16, .y = y16, .kind = kind});
    else
        net_post(NetMsg<NETMSG_ADDOTAO_PARAM>{.x = x16, .y = y16, .kind = kind, .typeWord = typeWord});
}

_OBJECT* NewEffect(int16_t row, int32_t x, int32_t y, int16_t kind)
{
    // The flag is raised only around this allocation and put back before the null test, so a
    // failed allocation cannot leave it set for the next ordinary object.
    const bool saved = gAllocCosmetic;
    gAllocCosmetic = true;
    _OBJECT* e = AllocObject(gObjectPool, 0, row, static_cast<float>(x), static_cast<float>(y), ProcessOtao, DrawOtao,
                             gObjectList);
    gAllocCosmetic = saved;
    if (!e)
        return nullptr;
    e->otao.sKind = kind;
    e->fFogFade = 1.0f;
    ++GetEffectCounts().spawned;
    return e;
}

void Spark(_OBJECT* e, uint32_t colour, int32_t rotation, float scale)
{
    // Each spark is shifted by up to one unit on both axes, so several at one point do not all
    // coincide. Ten frames of 40 to 54 ms give a run of 400 to 540 ms. The rotation is kept in
    // sSubState, not in sRotation.
    _OTAO& o = e->otao;
    e->fX += static_cast<float>(DrawRange(-1, 1));
    e->fY += static_cast<float>(DrawRange(-1, 1));
    o.clrStart = o.clrEnd = colour;
    e->sSubState = static_cast<int16_t>(rotation);
    o.fScale = scale;
    e->sOffsetY = 20;
    o.animCounter.set(0, 9, static_cast<int16_t>(DrawRange(40, 54)), 0, false);
}

// Frames first to last of a particle at ms per frame, played once.
void ParticleFrames(_OBJECT* e, int16_t last, int32_t ms)
{
    // The counter takes its frame time as int16_t; 40000 ms would turn negative without the clamp
    // and is held at 32767.
    e->otao.animCounter.set(0, last, static_cast<int16_t>(std::clamp(ms, 0, 32767)), 0, false);
    e->sState = 1;
}

void Smoke(_OBJECT* e, uint32_t typeWord)
{
    static const char* const kTurning[3] = {"Gen_SmokeTurning1", "Gen_SmokeTurning2", "Gen_SmokeTurning3"};
    // The type word holds the choice in bits 0-7, a grey level in bits 8-15 and the scale in bits
    // 16-31. 0x00324064 is therefore choice 100, grey 0x40 and scale 50. The values set next are
    // defaults that single choices override below.
    const uint32_t choice = typeWord & 0xff;
    _OTAO& o = e->otao;
    o.clrStart = 0xff404080u;
    o.clrEnd = 0xff000000u;
    o.sRotation = static_cast<int16_t>(DrawRange(0, 359));
    o.sScale = static_cast<int16_t>(typeWord >> 16);
    e->sHeightDrawOffset = 256;
    const char* shapes = nullptr;
    int32_t ms = 46;
    // These three keep the default colours and 46 ms per frame, so their 32 frames last 1472 ms.
    if (choice <= 2) {
        shapes = kTurning[choice];
    } else if (choice == 3) {
        shapes = "Gen_SmokeStatic";
        o.clrStart = 0xff808080u;
        o.fSpeedY = -DrawRangeF(20.0f, 32.0f);
        ms = DrawRange(31, 62);
    } else if (choice == 4) {
        shapes = "Gen_BurnParticle";
        o.clrStart = 0xffffffffu;
        o.clrEnd = 0xff808080u;
        o.fSpeedY = -15.0f;
        ms = 62;
    } else if (choice == 5) {
        shapes = kTurning[DrawRange(0, 2)];
        o.clrStart = 0xff101020u;
        o.fSpeedX = -DrawRangeF(3.0f, 9.0f);
        o.fSpeedY = -DrawRangeF(3.0f, 9.0f);
    } else if (choice == 6) {
        shapes = kTurning[2];
        ms = 5;
    } else if (choice >= 100 && choice <= 102) {
        shapes = kTurning[choice - 100];
        o.fSpeedY = -DrawRangeF(2.0f, 3.0f);
        // The level is copied into all three channels: 0x80 becomes 0xff808080. Level 0 stands for
        // "not given" and takes 0xff404040, so pure black cannot be asked for here.
        const uint32_t grey = (typeWord >> 8) & 0xff;
        o.clrStart = grey ? (0xff000000u | grey << 16 | grey << 8 | grey) : 0xff404040u;
        ms = 31;
    }
    // Any other choice has no shapes and draws nothing.
    o.pShapes = shapes ? dynamic_cast<GfxShapeList*>(EffectResource(shapes)) : nullptr;
    ParticleFrames(e, 31, ms);
}

void Explosion(_OBJECT* e, uint32_t typeWord, bool big)
{
    _OTAO& o = e->otao;
    auto* frames = dynamic_cast<CGfxSet*>(EffectResource(big ? "WAD_BigExplosion" : "WAD_LittleExplosion"));
    o.pSprites = frames;
    // The low half of the type word goes into lEffectTime, which is why AddOtao leaves that field
    // alone for built-in kinds.
    e->lEffectTime = static_cast<int32_t>(typeWord & 0xffff);
    e->sSubState = static_cast<int16_t>(DrawRange(1000, 1999));
    const int32_t n = static_cast<int32_t>(typeWord >> 16);
    // For n = 5 the two counters become 500 and 3500. n must not exceed 297, or the second no
    // longer fits an int16_t.
    o.sCounters[2] = static_cast<int16_t>(n * 100);
    o.sCounters[3] = static_cast<int16_t>(n * 100 + 3000);
    o.clrStart = o.clrEnd = 0xffffffffu;
    o.sDrawMode = 1;
    o.sCounters[0] = static_cast<int16_t>(DrawRange(0, 359));
    // The second angle lies 9 degrees below to 8 degrees above the first and is not wrapped: 355 +
    // 8 stays 363.
    o.sCounters[1] = static_cast<int16_t>(o.sCounters[0] + DrawRange(-9, 8));
    o.sRotation = 0;
    // sScale holds the index of the last frame here, not a size: 12 frames give 11, and a missing
    // or empty set gives 0.
    o.sScale = static_cast<int16_t>(frames && frames->size() > 0 ? frames->size() - 1 : 0);
    e->sOffsetY = 500;
}

// The parameters of the built-in kinds; false for another kind.
bool SpecialKind(_OBJECT* e, uint32_t typeWord, int16_t kind)
{
    // The whole type word is kept on the effect, and each case then unpacks it with its own
    // layout, so the same bits mean different things from kind to kind.
    _OTAO& o = e->otao;
    o.typeWord = typeWord;
    switch (kind) {
    case OTAO_SPARK: {
        static constexpr uint32_t kColours[4] = {0xff282828u, 0xff806428u, 0xff646428u, 0xff3c3c28u};
        // Only the two lowest bits choose the colour, so any word is a valid index: 6 & 3 is entry
        // 2.
        Spark(e, kColours[typeWord & 3], DrawRange(0, 359), 1.0f);
        return true;
    }
    case OTAO_DIRSPARK: {
        const int32_t rotation = static_cast<int32_t>(typeWord & 0xffff);
        // An upper half of 1 gives a darker spark at scale 0.6; other values give the brighter one
        // at a random 1.0 to 1.33. The lower half is the rotation.
        if (typeWord >> 16 == 1)
            Spark(e, 0xff141414u, rotation, 0.6f);
        else
            Spark(e, 0xff282828u, rotation, 1.0f + static_cast<float>(DrawRange(0, 33)) / 100.0f);
        return true;
    }
    case OTAO_RECT:
    case OTAO_FRAME: {
        // The word 0x00020510 means side 16, colour index 5 and sSubState 2. Moving the position
        // back by half the side, here 8, makes the given point the centre; an odd side of 15 moves
        // it by 7.
        const int16_t side = static_cast<int16_t>(typeWord & 0xff);
        o.sSize = side;
        o.clrStart = o.clrEnd = GetIndexColor(static_cast<int32_t>((typeWord >> 8) & 0xff));
        e->sSubState = static_cast<int16_t>(typeWord >> 16);
        e->fX -= static_cast<float>(side / 2);
        e->fY -= static_cast<float>(side / 2);
        o.sDrawMode = 111;
        e->sOffsetY = 1024;
        return true;
    }
    case OTAO_FADINGFRAME:
        e->sSubState = static_cast<int16_t>(typeWord & 0xffff);
        o.sCounters[0] = static_cast<int16_t>(typeWord >> 16);
        o.clrStart = 0xffffffffu;
        o.clrEnd = 0;
        o.timer1.init(750, false);
        return true;
    case OTAO_LINE:
    case OTAO_CIRCLE: {
        // Line: colour, end y, end x; circle: filled flag, colour, radius (bits 0-3, 4-17, 18-31).
        const int32_t low = static_cast<int32_t>(typeWord & 0xf);
        // Low 1, middle 200 and high 300 pack to 78646401. For a line that is colour 1 with its
        // end at x 300, y 200. The 14-bit fields hold 0 to 16383, so the casts to int16_t below
        // lose nothing.
        const int32_t middle = static_cast<int32_t>((typeWord >> 4) & 0x3fff);
        const int32_t high = static_cast<int32_t>(typeWord >> 18);
        const bool line = kind == OTAO_LINE;
        o.clrStart = GetIndexColor(line ? low : middle);
        o.clrEnd = 0;
        e->sSubState = static_cast<int16_t>(high);
        o.sCounters[0] = static_cast<int16_t>(line ? middle : low);
        o.timer1.init(750, false);
        return true;
    }
    case OTAO_SMOKE:
        Smoke(e, typeWord);
        return true;
    case OTAO_BIGEXPLOSION:
    case OTAO_LITTLEEXPLOSION:
        Explosion(e, typeWord, kind == OTAO_BIGEXPLOSION);
        return true;
    case OTAO_WHITECIRCLE: {
        o.pShapes = dynamic_cast<GfxShapeList*>(EffectResource("Gen_WhiteCircle_Smooth"));
        // Byte 1 is the colour index, byte 0 times 100 the scale and the upper half the time in ms
        // of the single frame. The largest scale, 255 * 100 = 25500, still fits sScale.
        o.clrStart = GetIndexColor(static_cast<int32_t>((typeWord >> 8) & 0xff));
        o.clrEnd = 0xff000000u;
        o.sScale = static_cast<int16_t>((typeWord & 0xff) * 100);
        e->sOffsetY = 512;
        ParticleFrames(e, 0, static_cast<int32_t>(typeWord >> 16));
        return true;
    }
    case OTAO_SHOCKWAVE: {
        CResource* set = EffectResource("fx_shockwave01");
        o.pShapes = dynamic_cast<GfxShapeList*>(set);
        o.clrStart = 0xffffffffu;
        o.clrEnd = 0xff000000u;
        o.sDrawMode = 4;
        const int32_t scale = static_cast<int32_t>(typeWord >> 16);
        // A scale of 0 in the upper half means the default of 100. The lower half is an angle and
        // is reduced below 360.
        o.sScale = static_cast<int16_t>(scale > 0 ? scale : 100);
        o.sRotation = static_cast<int16_t>((typeWord & 0xffff) % 360);
        ParticleFrames(e, 32, 35);
        // This has to follow the assignment of sRotation, which it uses to turn the hot spot. If
        // the resource is not a CGfxSet, the cast gives null and the offsets stay as they are.
        AttachEmitterToObject(dynamic_cast<const CGfxSet*>(set), e);
        return true;
    }
    default:
        return false;
    }
}

// One value or a random range (two elements) at element i of the record cell.
int32_t RecordRange(const CItemDbCell* cell, int32_t index)
{
    const CItemDbCell* e = cell->getElement(static_cast<int16_t>(index));
    // A list such as {10, 20} is drawn anew on each call, so two effects of one record can differ.
    // A list of one value gives that value, and elements after the second are ignored.
    if (e && e->isList()) {
        if (e->getCount() >= 2)
            return DrawRange(e->getInt(0), e->getInt(1));
        return e->getInt(0);
    }
    return cell->getInt(static_cast<int16_t>(index));
}

// A list of one to four values: start, end, middle and the middle's place (0.5 with three).
template <class T, class Read>
uint8_t ReadCurve(const CItemDbCell* cell, int32_t index, T& start, T& end, T& mid, float& midPoint, Read read)
{
    const CItemDbCell* e = cell->getElement(static_cast<int16_t>(index));
    // A list is read from its own index 0, a plain value from the cell at index. {A, B, C} gives
    // start A, end B, middle C at 0.5 and returns 3; a plain value fills all three and returns 1.
    // Past the end of the cell nothing is written and 0 is returned.
    const CItemDbCell* src = e && e->isList() ? e : cell;
    const int32_t base = e && e->isList() ? 0 : index;
    const int32_t n = e && e->isList() ? e->getCount() : (cell->getCount() > index ? 1 : 0);
    if (n <= 0)
        return 0;
    start = read(src, base);
    end = n >= 2 ? read(src, base + 1) : start;
    mid = n >= 3 ? read(src, base + 2) : start;
    midPoint = n >= 4 ? src->getFloat(static_cast<int16_t>(base + 3)) : 0.5f;
    return static_cast<uint8_t>(std::min(n, 4));
}

void AttachToParent(_OBJECT* e, _OBJECT* parent, bool joinList)
{
    _OTAO& o = e->otao;
    // Modes 8 and 9 only take a direction from the parent and return early. They set no hParent,
    // so such an effect keeps its own position and does not end with the parent.
    if (o.sAttachMode == 8) {
        const CLine2D& line = parent->lnMoveIso;
        const float dx = line.x2 - line.x1, dy = line.y2 - line.y1;
        // A line without length has no angle, so the rotation from the record stays. The line's
        // length, capped at 90, goes into sRotation2.
        if (dx != 0.0f || dy != 0.0f)
            o.sRotation = static_cast<int16_t>(GetAngleOfVector(dx, dy));
        o.sRotation2 = static_cast<int16_t>(std::min(line.length(), 90.0f));
        return;
    }
    if (o.sAttachMode == 9) {
        o.sRotation = static_cast<int16_t>(Dir32ToDegrees(parent->sDDir));
        return;
    }
    // The handle is what lets ProcessOtao delete the effect once the parent is gone.
    e->hParent.set(parent);
    e->fX = parent->fX;
    e->fY = parent->fY;
    o.fParentX = parent->fX;
    o.fParentY = parent->fY;
    o.fParentZ = parent->fHeight;
    e->sOffsetX = parent->sOffsetX;
    e->sOffsetY = parent->sOffsetY;
    // Modes 4 and 5 start at height 0 however high the parent is.
    e->fHeight = (o.sAttachMode == 4 || o.sAttachMode == 5) ? 0.0f : parent->fHeight;
    // DataDrivenKind asks for this only for looping effects, so do_fx_stop and do_fx_isRunning
    // find loops but not effects that play once.
    if (joinList)
        GetFxList(parent)->add(e);
    e->fFogFade = parent->fFogFade;
}

bool DataDrivenKind(_OBJECT*& made, uint32_t typeWord, int32_t x, int32_t y, int16_t kind)
{
    // The result is true on every path; whether an effect exists is told by made alone. The kind
    // serves as the row that supplies pictures and routines.
    const int16_t row = kind;
    CResource* resource = ResourceOfRow(row);
    auto* shapes = dynamic_cast<GfxShapeList*>(resource);
    auto* sprites = dynamic_cast<CGfxSet*>(resource);
    // Tested before the allocation, so a type without a picture uses no pool object.
    if (!shapes && !sprites)
        return true;
    const uint16_t column = static_cast<uint16_t>(typeWord >> 16);
    const uint16_t record = static_cast<uint16_t>(typeWord & 0xffff);
    // The record comes from the casting type's row, while the pictures above come from the
    // effect's own row.
    const CItemDbCell* cell = g_ItemDb.getCell(gEffectTypeRow, static_cast<int16_t>(column));
    _OBJECT* e = NewEffect(row, x, y, kind);
    if (!e)
        return true;
    made = e;
    const EffectRoutines& routines = GetEffectRoutines();
    // The type's own routines come first, then the registered defaults, then the two basic
    // routines of this unit, so both pointers end up set.
    e->pfnProcess = GetTypeProcessRoutine(row);
    e->pfnDraw = GetTypeDrawRoutine(row);
    if (!e->pfnProcess)
        e->pfnProcess = routines.typeProcess ? routines.typeProcess : ProcessOtao;
    if (!e->pfnDraw)
        e->pfnDraw = routines.typeDraw ? routines.typeDraw : DrawOtao;
    _OTAO& o = e->otao;
    o.usColumn = column;
    o.usRecord = record;
    o.typeWord = typeWord;
    o.pShapes = shapes;
    o.pSprites = sprites;
    o.lValue = g_ItemDb.getInt(row, COL_EFFECT_TEXTURE);
    o.lOwnerValue = gEffectOwnerValue;
    e->sState = 1;
    if (cell) {
        // Record 3 starts at 3 * 18 = 54, so its lifetime, element 9, is read at 63.
        const int32_t base = static_cast<int16_t>(static_cast<uint16_t>(record * kRecordElements));
        const auto at = [&](int32_t e2) { return static_cast<int16_t>(static_cast<uint16_t>(base + e2)); };
        o.sSize = static_cast<int16_t>(cell->getInt(at(2)));
        o.sAttachMode = static_cast<int16_t>(cell->getInt(at(3)));
        o.sDrawMode = static_cast<int16_t>(cell->getInt(at(4)));
        o.bColorCount = ReadCurve(cell, at(5), o.clrStart, o.clrEnd, o.clrMid, o.fColorMidPoint,
                                  [](const CItemDbCell* c, int32_t i) { return static_cast<uint32_t>(c->getInt(static_cast<int16_t>(i))); });
        o.bColorFlag = static_cast<uint8_t>(cell->getInt(at(6)));
        o.bValueCount = ReadCurve(cell, at(7), o.fValStart, o.fValEnd, o.fValMid, o.fValMidPoint,
                                  [](const CItemDbCell* c, int32_t i) { return c->getFloat(static_cast<int16_t>(i)); });
        o.bValueFlag = static_cast<uint8_t>(cell->getInt(at(8)));
        o.lLifetime = RecordRange(cell, at(9));
        o.lFrameMs = cell->getInt(at(10));
        o.cLoop = cell->getInt(at(11)) != 0 ? 1 : 0;
        o.fSpeedX = static_cast<float>(RecordRange(cell, at(12)));
        o.fSpeedY = static_cast<float>(RecordRange(cell, at(13)));
        o.fSpeedZ = static_cast<float>(RecordRange(cell, at(14)));
        // gEffectRotation lets a caller turn the whole cast. Attach modes 8 and 9 can replace the
        // sum afterwards.
        o.sRotation = static_cast<int16_t>(RecordRange(cell, at(15)) + gEffectRotation);
        o.timer1.period = RecordRange(cell, at(16));
        const float scale = cell->getFloat(at(17));
        // A scale of 2 doubles the speeds and halves the times: a lifetime of 1000 ms becomes 500,
        // and the effect covers the same distance. A scale of 0 or less changes nothing.
        if (scale > 0.0f) {
            o.fTimeScale = scale;
            o.fSpeedX *= scale;
            o.fSpeedY *= scale;
            o.fSpeedZ *= scale;
            o.lLifetime = static_cast<int32_t>(static_cast<float>(o.lLifetime) / scale);
            o.lFrameMs = static_cast<int32_t>(static_cast<float>(o.lFrameMs) / scale);
        }
    }
    // Has to come after the record is read, since it depends on the attach mode and the loop flag
    // and may overwrite the position and rotation set so far.
    if (gEffectParent && o.sAttachMode >= 1 && o.sAttachMode <= 12)
        AttachToParent(e, gEffectParent, o.cLoop != 0);
    // At least one frame is assumed, which keeps the division below from dividing by zero.
    const int32_t frames = std::max(shapes ? shapes->shapeCount() : sprites->size(), 1);
    // Without a frame time the frames are spread over the lifetime: 1000 ms and 20 frames give 50
    // ms each. A given frame time also makes the animation loop, whatever the loop flag says.
    const int32_t msPerFrame = o.lFrameMs > 0 ? o.lFrameMs : std::max(o.lLifetime / frames, 1);
    const bool loop = o.lFrameMs > 0 || o.cLoop != 0;
    o.animCounter.set(0, static_cast<int16_t>(frames - 1), static_cast<int16_t>(std::clamp(msPerFrame, 1, 32767)),
                      loop ? ANIM_LOOP : 0, false);
    return true;
}

} // namespace

void ClearEffectOffsets()
{
    gEffectOffsetX = gEffectOffsetY = gEffectOffsetZ = 0.0f;
}

bool AddOtao(uint32_t typeWord, int32_t x, int32_t y, int16_t kind)
{
    // Cleared before any exit, so a caller that tags gLastEffect afterwards cannot mark an earlier
    // effect by mistake. True does not promise an effect either: a failed allocation or a type
    // without pictures also returns true.
    gLastEffect = nullptr;
    if (kind == OTAO_TEXT)
        return false;
    // Posted before the local limits are tested, so the clients hear of an effect that this
    // machine skips because it is off screen, over the cap or running as a dedicated server.
    if (gRecordEffects && ObjIsHost())
        Record(typeWord, x, y, kind);
    if (gNoEffects != 0 || (gEffectsOnScreenOnly && OutsideView(x, y)))
        return false;
    if (!gObjectList || gObjectList->lObjectCnt > kEffectObjectCap)
        return false;
    if (IsDedicated())
        return false;
    _OBJECT* e = nullptr;
    const bool special = (kind >= OTAO_SPARK && kind <= OTAO_CIRCLE && kind != OTAO_DATA) || kind == OTAO_SHOCKWAVE;
    if (special) {
        e = NewEffect(0, x, y, kind);
        if (!e)
            return true;
        SpecialKind(e, typeWord, kind);
        // A built-in effect lives by its draw routine alone.
        e->pfnProcess = nullptr;
        e->pfnDraw = GetEffectRoutines().builtinDraw[kind & 0xff];
    } else {
        // OTAO_DATA takes both pictures and record from gEffectTypeRow; any other kind is itself
        // the picture row.
        DataDrivenKind(e, typeWord, x, y, kind == OTAO_DATA ? gEffectTypeRow : kind);
        if (!e)
            return true;
    }
    // Added only now because AttachToParent overwrites the position with the parent's.
    e->fX += gEffectOffsetX;
    e->fY += gEffectOffsetY;
    // An attached effect keeps the height it was given on attaching. One with a parent but no link
    // starts at the parent's sObjHeight, and one without a parent at 0.
    const float base = e->hParent.isSet() || !gEffectParent ? 0.0f : static_cast<float>(gEffectParent->sObjHeight);
    e->fHeight = (e->hParent.isSet() ? e->fHeight : base) + gEffectOffsetZ;
    e->sObjHeight = static_cast<int16_t>(e->fHeight);
    // An offset of 200 starts the age at -200, so under ProcessOtao a lifetime of 1000 ms ends
    // after 1200.
    e->otao.lAge = -gEffectAgeOffset;
    // Built-in kinds are left out because Explosion has stored its parameter in lEffectTime.
    if (!special)
        e->lEffectTime = -gEffectAgeOffset;
    gLastEffect = e;
    bool covered = false;
    const auto& fog = GetObjectOpsHooks().localFogCovers;
    // An effect without a parent that starts under fog is still created, but DrawOtao skips it.
    // The answer is taken once, at the spawn position.
    if (!gEffectParent && fog && fog(x, y, covered) && covered)
        e->otao.bHidden = 1;
    return true;
}

bool AddOtaoText(const char* text, int32_t x, int32_t y)
{
    gLastEffect = nullptr;
    // Nothing is posted here, so a text appears only on the machine that calls this.
    if (!text || gNoEffects != 0 || IsDedicated() || (gEffectsOnScreenOnly && OutsideView(x, y)))
        return false;
    if (!gObjectList || gObjectList->lObjectCnt > kEffectObjectCap)
        return false;
    _OBJECT* e = NewEffect(0, x, y, OTAO_TEXT);
    if (!e)
        return true;
    const size_t n = std::strlen(text);
    // The effect owns its copy of the text, and FreeFxList releases it with delete[], so it must
    // come from new[].
    e->otao.pText = new char[n + 1];
    std::memcpy(e->otao.pText, text, n + 1);
    e->sSubState = 2500;
    e->sOffsetY = 1024;
    e->otao.fSpeedY = -30.0f;
    e->pfnProcess = nullptr;
    e->pfnDraw = GetEffectRoutines().builtinDraw[OTAO_TEXT & 0xff];
    gLastEffect = e;
    return true;
}

bool IsEffectObject(const _OBJECT* obj)
{
    return obj && obj->otao.sKind != 0 && IsCosmeticUid(obj->uid);
}

void AttachEmitterToObject(const CGfxSet* sprites, _OBJECT* effect)
{
    if (!sprites || !effect)
        return;
    const PureGfx* first = sprites->get(0);
    if (!first)
        return;
    // The first frame's hot spot is turned by the effect's rotation, then reduced from tenths,
    // with y halved and negated. Hot spot (100, 40) gives the offset (10, -2) at 0 degrees and
    // (-4, -5) at 90.
    const float a = static_cast<float>(effect->otao.sRotation);
    const float px = static_cast<float>(first->sHotX), py = static_cast<float>(first->sHotY);
    const float x = px * CosDeg(a) - py * SinDeg(a);
    const float y = px * SinDeg(a) + py * CosDeg(a);
    effect->sOffsetX = static_cast<int16_t>(x / 10.0f);
    effect->sOffsetY = static_cast<int16_t>(-(y / 2.0f) / 10.0f);
}

uint32_t GetIndexColor(int32_t index)
{
    static constexpr uint32_t kColours[24] = {
        0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0xffffff00u, 0xffff00ffu, 0xff00ffffu, 0xff000000u, 0xffffffffu,
        0xff800000u, 0xff008000u, 0xff000080u, 0xff808000u, 0xff800080u, 0xff008080u, 0xff000000u, 0xff808080u,
        0xff400000u, 0xff004000u, 0xff000040u, 0xff404000u, 0xff400040u, 0xff004040u, 0xff000000u, 0xff404040u};
    // An index outside 0..23 gives opaque white.
    return index >= 0 && index < 24 ? kColours[index] : 0xffffffffu;
}

void ProcessOtao(_OBJECT* e)
{
    if (!e)
        return;
    _OTAO& o = e->otao;
    const int32_t ms = g_lFrameTicks;
    // Tested first, so a stopped effect neither moves nor ages again.
    if (o.bEnd) {
        e->bDeleteMark = 1;
        return;
    }
    // An effect that never had a parent passes this test; only a link whose object has gone ends
    // it.
    if (e->hParent.isSet() && !e->hParent.isAlive()) {
        e->bDeleteMark = 1;
        return;
    }
    // Speeds are in units per second: -30 over a tick of 33 ms moves the effect by -0.99.
    const float s = static_cast<float>(ms) / 1000.0f;
    e->fX += o.fSpeedX * s;
    e->fY += o.fSpeedY * s;
    e->fHeight += o.fSpeedZ * s;
    o.animCounter.advance(ms);
    o.lAge += ms;
    // A lifetime of 0 or less sets no limit, so here such an effect ends only through bEnd or its
    // parent.
    if (o.lLifetime > 0 && o.lAge >= o.lLifetime)
        e->bDeleteMark = 1;
}

void DrawOtao(_OBJECT* e)
{
    CGfxEngine* engine = GetObjectDrawEngine();
    if (!engine || !e || e->otao.bHidden)
        return;
    const auto* set = static_cast<const CGfxSet*>(e->otao.pSprites);
    // Only sprite sets are drawn here. An effect with just a shape list has no frame and returns
    // below.
    PureGfx* frame = set ? set->get(e->otao.animCounter.sCurrent) : nullptr;
    if (!frame)
        return;
    const auto& view = GetObjectHooks().shell.getView;
    const ObjectViewRect v = view ? view() : ObjectViewRect{};
    const _OTAO& o = e->otao;
    // The share of the lifetime that has passed blends start into end colour and stops at 1.
    // Without a lifetime the start colour stays.
    const float t = o.lLifetime > 0 ? std::min(1.0f, static_cast<float>(o.lAge) / static_cast<float>(o.lLifetime)) : 0.0f;
    engine->setDrawMode(1);
    engine->setColor(do_color_scaleAlpha(ColorBlend(o.clrStart, o.clrEnd, t), e->fFogFade));
    // Height lifts the picture on screen: 11.76 raises it by 10.
    engine->drawPureGfx(frame, e->fX + e->sOffsetX - static_cast<float>(v.x),
                        e->fY + e->sOffsetY - e->fHeight / 1.176f - static_cast<float>(v.y));
}

CObjectSet* GetFxList(_OBJECT* obj)
{
    // The list is created on first use and belongs to the object until FreeFxList deletes it. obj
    // must not be null.
    if (!obj->pFxList)
        obj->pFxList = new CObjectSet();
    return static_cast<CObjectSet*>(obj->pFxList);
}

void FreeFxList(_OBJECT* obj)
{
    if (!obj)
        return;
    if (IsEffectObject(obj))
        ++GetEffectCounts().ended;
    delete static_cast<CObjectSet*>(obj->pFxList);
    // Clearing both pointers keeps a second call from freeing them again, and lets GetFxList start
    // a new list.
    obj->pFxList = nullptr;
    delete[] obj->otao.pText;
    obj->otao.pText = nullptr;
}

namespace {

// Whole steps of `step` ms gathered in the accumulator.
int32_t Steps(int32_t& acc, int32_t ms, int32_t step)
{
    // With 5 ms left over, a tick of 20 ms and steps of 7 ms, 25 ms give 3 steps and leave 4.
    // Carrying the rest over makes the speed independent of the tick length.
    acc += ms;
    const int32_t n = acc / step;
    acc %= step;
    return n;
}

template <int16_t Id>
void StatusRecord(int32_t bits, const _OBJECT* obj)
{
    // HUD and marker objects carry no uid and exist on this machine only: their number names
    // another object on the clients.
    constexpr uint32_t kLocalOnlyUid = 0xFFFFFFFFu;
    if (!ObjIsHost() || !gSyncObjectEffects || obj->uid == kLocalOnlyUid)
        return;
    net_post(NetMsg<Id>{.objNr = obj->sObjNr, .bits = bits});
}

// Marks the draw effects that carry an object's status record.
constexpr int32_t kStatusEffectMark = 0x40000000;

// One pass of the sprite in a mode and colour, optionally grown.
void Pass(CGfxEngine* engine, PureGfx* sprite, int32_t x, int32_t y, int16_t mode, uint32_t colour, float grow = 0.0f)
{
    engine->setDrawMode(mode);
    engine->setColor(colour);
    if (grow != 0.0f) {
        engine->setGrow(static_cast<int32_t>(grow), static_cast<int32_t>(grow));
        engine->drawPureGfx(sprite, static_cast<float>(x), static_cast<float>(y));
        // The growth is reset here, but mode and colour stay set; DrawObjectEffectsSprite restores
        // those once after its last pass.
        engine->setGrow(0, 0);
    } else {
        engine->drawPureGfx(sprite, static_cast<float>(x), static_cast<float>(y));
    }
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    // Each channel is capped at 255. The parameters are unsigned, so a difference that went below
    // zero would arrive as a huge number and come out as 255; callers have to keep their
    // subtractions in range.
    return (std::min(a, 255u) << 24) | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
}

} // namespace

void AssignObjectEffects(int32_t bits, _OBJECT* obj)
{
    if (!obj)
        return;
    _OBJEFFECTSTATE& st = obj->effectState;
    if (bits & 0x1) {
        st.bCounterA = 0;
        // The start depends on the y position, so objects in different places do not pulse in
        // step: y = 1200 gives 3600 % 3000 = 600 ms. The remainder is negative for a negative y
        // and is brought back into range.
        st.lAccA = static_cast<int32_t>((3 * static_cast<int64_t>(obj->fY)) % 3000);
        if (st.lAccA < 0)
            st.lAccA += 3000;
    }
    if (bits & 0x2)
        st.bCounterB = 0, st.lAccB = 0;
    if (bits & 0x4)
        st.bCounterC = 0;
    if (bits & 0x80)
        st.lAccD = 0;
    // Fading up starts at 0 and fading down at 255. Both bits share bFade and its accumulator, so
    // if they are set together the second assignment wins.
    if (bits & 0x20)
        st.bFade = 0, st.lAccFade = 0;
    if (bits & 0x40)
        st.bFade = 255, st.lAccFade = 0;
    if (bits & 0x800000)
        st.bCounterE = 0, st.lAccE = 0;
    if (bits & (0x400000 | 0x200000))
        st.bFade = 255;
    // The counters above are reset even if a bit was already set, so assigning an effect again
    // restarts it.
    obj->lEffectBits |= bits;
    StatusRecord<NETMSG_ASSIGNOBJECTEFFECTS>(bits, obj);
}

void DeassignObjectEffects(int32_t bits, _OBJECT* obj)
{
    if (!obj)
        return;
    StatusRecord<NETMSG_DEASSIGNOBJECTEFFECTS>(bits, obj);
    // Only the bits go; the counters keep their values until the next assignment resets them.
    obj->lEffectBits &= ~bits;
}

void ProcessObjectEffects(_OBJECT* obj, int32_t ms)
{
    if (!obj || obj->lEffectBits == 0)
        return;
    _OBJEFFECTSTATE& st = obj->effectState;
    // DeassignObjectEffects changes lEffectBits during this run. The copy keeps every test below
    // on the state from the start of the tick.
    const int32_t bits = obj->lEffectBits;
    // This counter wraps on purpose of its type: 256 steps of 11 ms make a cycle of 2816 ms that
    // repeats until the bit is removed.
    if (bits & 0x1)
        st.bCounterA = static_cast<uint8_t>(st.bCounterA + Steps(st.lAccA, ms, 11));
    if (bits & 0x80) {
        st.lAccD += ms;
        if (st.lAccD >= 100)
            DeassignObjectEffects(0x80, obj);
    }
    if (bits & 0x2) {
        // The counter passes 255 after 256 steps of 7 ms, 1792 ms in all, and the effect then
        // removes itself. Bit 0x800000 runs the same way below.
        const int32_t next = st.bCounterB + Steps(st.lAccB, ms, 7);
        if (next > 255)
            DeassignObjectEffects(0x2, obj);
        else
            st.bCounterB = static_cast<uint8_t>(next);
    }
    // The two fades stop at 255 and 0 and hold there. Their bits stay set, so the end state is
    // drawn until someone removes them.
    if (bits & 0x20)
        st.bFade = static_cast<uint8_t>(std::min(255, st.bFade + Steps(st.lAccFade, ms, 7)));
    if (bits & 0x40)
        st.bFade = static_cast<uint8_t>(std::max(0, st.bFade - Steps(st.lAccFade, ms, 7)));
    if (bits & 0x800000) {
        const int32_t next = st.bCounterE + Steps(st.lAccE, ms, 7);
        if (next > 255)
            DeassignObjectEffects(0x800000, obj);
        else
            st.bCounterE = static_cast<uint8_t>(next);
    }
}

void PipeObjectEffects(CGfxEngine* engine, _OBJECT* obj)
{
    if (!engine || !obj)
        return;
    if (obj->lEffectBits == 0) {
        // Setting an empty draw effect keeps this object from being drawn with the one set for the
        // object before it.
        engine->setDrawEffect(0, 0);
        return;
    }
    void* record = &obj->effectState;
    if (engine->isRecording()) {
        // The pipe is replayed later: it keeps the values of this moment.
        void* copy = engine->pipeAlloc(static_cast<int32_t>(sizeof(_OBJEFFECTSTATE)));
        if (!copy)
            return;
        std::memcpy(copy, &obj->effectState, sizeof(_OBJEFFECTSTATE));
        record = copy;
    }
    // The mark tells DrawObjectEffectsSprite that the number passed along is a pointer to a status
    // record. When not recording it points into the object itself, which must therefore outlive
    // the draw.
    engine->setDrawEffect(obj->lEffectBits | kStatusEffectMark, reinterpret_cast<intptr_t>(record));
}

void DrawObjectEffectsSprite(CGfxEngine* engine, PureGfx* sprite, int32_t x, int32_t y, int32_t bits,
                             intptr_t record)
{
    if (!engine || !sprite)
        return;
    // The plain sprite comes first, and every pass below is laid over it.
    engine->drawPureGfx(sprite, static_cast<float>(x), static_cast<float>(y));
    // Other draw effects (text shadows, outlines, marker kinds) carry no status record: they are
    // drawn as they are.
    if (!(bits & kStatusEffectMark) || record == 0)
        return;
    bits &= ~kStatusEffectMark;
    const auto* st = reinterpret_cast<const _OBJEFFECTSTATE*>(record);
    const uint32_t a = st->bCounterA, b = st->bCounterB, c = st->bCounterC, f = st->bFade;
    if (bits & (0x1 | 0x80)) {
        Pass(engine, sprite, x, y, 1, 0xffbfffbfu);
        // Below 30 the product a * 8 is at most 232, so the subtraction cannot wrap. At 11 ms per
        // step this gives a flash of about 330 ms that fades in each cycle.
        if ((bits & 0x1) && a < 30)
            Pass(engine, sprite, x, y, 1, Argb(255, 255 - a * 8, 255 - a * 8, 255 - a * 8));
    }
    // Runs from red at b = 0 to white at 255; b = 100 gives 0xffff6464.
    if (bits & 0x2)
        Pass(engine, sprite, x, y, 0, Argb(255, 255, b, b));
    if (bits & 0x4) {
        // Starts in the upper half of the counter, with alpha rising from 2 at c = 129 to 254 at c
        // = 255.
        if (c > 128)
            Pass(engine, sprite, x, y, 6, Argb(2 * c - 256, 255, 255, 255));
        const float t = static_cast<float>(g_lGameTick % 1000) / 1000.0f;
        // Swings between -2 and 2 once per second. With c = 255 the scale s moves between 0.98 and
        // 1.02, with c = 0 between 1.18 and 1.22.
        const float pulse = (SinDeg(360.0f * t) + 1.0f) / 2.0f * 4.0f - 2.0f;
        const float s = 1.0f + (pulse + 20.0f * (1.0f - static_cast<float>(c) / 255.0f)) / 100.0f;
        const float level = static_cast<float>(c) / 255.0f;
        // Green stays at 127 until the level reaches 0.8, then falls to 0 at 1.
        const uint32_t g = level < 0.8f ? 127u : static_cast<uint32_t>(127.0f * (1.0f - level) / 0.2f);
        // Three copies lie inside one another. For s = 1.2 and a width of 50 the outer one grows
        // by 10 and the inner by about 4; a product below 1 makes the copy smaller than the
        // sprite.
        for (const float k : {1.0f, 0.95f, 0.9f})
            Pass(engine, sprite, x, y, 1, Argb(255, 0, g, 0), (s * k - 1.0f) * static_cast<float>(sprite->sWidth));
    }
    if (bits & (0x20 | 0x40)) {
        Pass(engine, sprite, x, y, 1, Argb(255, 255 - f, 255 - f, 255 - f));
        // The larger copy grows from 3 at f = 0 to 28 at f = 255, as Pass drops the fraction,
        // while its colour darkens to almost black.
        Pass(engine, sprite, x, y, 1, Argb(255, 0, 255 - f, 128 - f / 2), 3.0f + static_cast<float>(f) / 10.0f);
    }
    if (bits & 0x800000)
        Pass(engine, sprite, x, y, 1, Argb(255, 255 - st->bCounterE, 255 - st->bCounterE, 255 - st->bCounterE));
    if (bits & 0x400000)
        Pass(engine, sprite, x, y, 1, Argb(255, f / 2, f / 2, f / 2));
    if (bits & 0x200000)
        Pass(engine, sprite, x, y, 2, 0xff303030u);
    // Mode and colour go back to their neutral values, or the next sprite would be drawn with
    // those of the last pass.
    engine->setDrawMode(0);
    engine->setColor(0xffffffffu);
}

void InstallEffects()
{
    ObjectLaterHooks& later = GetObjectHooks().later;
    // The hook takes the kind first and the value last, whereas AddOtao expects the type word
    // first, so the arguments are reordered here. Its result is dropped; gLastEffect still holds
    // the effect.
    later.AddOtao = [](int32_t kind, int32_t x, int32_t y, int32_t value) {
        AddOtao(static_cast<uint32_t>(value), x, y, static_cast<int16_t>(kind));
    };
    GetDefaultTickHooks().do_status_advance = [](_OBJECT* obj, int32_t ms) { ProcessObjectEffects(obj, ms); };
    ObjectSpriteRoutine() = DrawObjectEffectsSprite;
}

} // namespace km
