// "illo": members onto the HUD's illustration record, the picture's loading and the saved form.
#include "gamescript/ScriptVarIllo.h"

#include "gfx/GfxSet.h"
#include "gui/Illustrations.h"
#include "kmgen_lib/csb.h"
#include "platform/Paths.h"
#include "services/Log.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// The values are positions in the name list of registerMembers, counted from 0: "sFrameWidth" is
// the eighth name, so M_FRAMEWIDTH is 7. A member added or moved here has to be added or moved
// there at the same place, and kMemberCount has to follow.
enum IlloMember : int32_t {
    M_X,
    M_Y,
    M_W,
    M_H,
    M_XOFS,
    M_YOFS,
    M_BLENDFX,
    M_FRAMEWIDTH,
    M_COLOR,
    M_VISIBLE,
    M_TILEABLE,
    M_DXOFS,
    M_DYOFS,
};

// Serves both the getter and the setter, so a 16-bit member needs just one entry here. Null means
// that the member is the colour or one of the two flags, which the callers handle themselves, or
// that the number is unknown.
int16_t* ShortMember(CIllustration& r, int32_t member)
{
    switch (member) {
    case M_X:
        return &r.sX;
    case M_Y:
        return &r.sY;
    case M_W:
        return &r.sWidth;
    case M_H:
        return &r.sHeight;
    case M_XOFS:
        return &r.sScrollX;
    case M_YOFS:
        return &r.sScrollY;
    case M_BLENDFX:
        return &r.sDrawMode;
    case M_FRAMEWIDTH:
        return &r.sFrameWidth;
    case M_DXOFS:
        return &r.sScrollSpeedX;
    case M_DYOFS:
        return &r.sScrollSpeedY;
    default:
        return nullptr;
    }
}

} // namespace

bool CScriptVarIllo::registerMembers(CScriptClassInfo* info)
{
    GameScriptDefineMembers(info, {"sX", "sY", "sW", "sH", "sXOfs", "sYOfs", "sBlendFx", "sFrameWidth", "lColor",
                                   "bVisible", "bTileable", "sDxOfs", "sDyOfs"});
    return true;
}

// The HUD list and this value share ownership of one record. It is reset before it is listed, so
// it enters the list invisible and without tiles.
CScriptVarIllo::CScriptVarIllo() : m_record(std::make_shared<CIllustration>())
{
    reset();
    g_Illustrations.push_back(m_record);
}

// The record is found by pointer, not by content, so a copy with equal members keeps its own
// entry. Erasing the end iterator would be undefined, hence the test.
CScriptVarIllo::~CScriptVarIllo()
{
    const auto at = std::find(g_Illustrations.begin(), g_Illustrations.end(), m_record);
    if (at != g_Illustrations.end())
        g_Illustrations.erase(at);
}

// Lets go of this record's hold on the tiles only; an illo that shares them through copyData keeps
// its picture. The record stays in the HUD list, but invisible.
void CScriptVarIllo::reset()
{
    CIllustration& r = *m_record;
    const int16_t frame = r.sFrameWidth;
    r.sX = r.sY = r.sWidth = r.sHeight = 0;
    r.sScrollX = r.sScrollY = r.sDrawMode = r.sScrollSpeedX = r.sScrollSpeedY = 0;
    r.fScrollX = r.fScrollY = 0.0f;
    r.bVisible = r.bWrap = 0;
    // All bits set, which a script reads back as -1 because lColor is handed out as a signed
    // number.
    r.ulColour = 0xFFFFFFFFu;
    r.sFrameWidth = frame;
    r.image.reset();
    r.sTileRows = r.sTileColumns = r.sTileSize = 0;
    r.name.clear();
    m_path.clear();
    m_parseExtents = false;
}

bool CScriptVarIllo::setMemberValue(int32_t member, int32_t value)
{
    CIllustration& r = *m_record;
    // Just the low 16 bits are kept: 70000 is stored as 4464 (70000 - 65536).
    if (int16_t* field = ShortMember(r, member)) {
        *field = static_cast<int16_t>(value);
        // Scrolling goes on from an offset the script sets.
        if (member == M_XOFS)
            r.fScrollX = *field;
        if (member == M_YOFS)
            r.fScrollY = *field;
        return true;
    }
    switch (member) {
    case M_COLOR:
        r.ulColour = static_cast<uint32_t>(value);
        return true;
    case M_VISIBLE:
        r.bVisible = value != 0 ? 1 : 0;
        return true;
    case M_TILEABLE:
        r.bWrap = value != 0 ? 1 : 0;
        return true;
    default:
        return false;
    }
}

// The record is reached through a pointer, so it can be changed even in this const method; that is
// what lets ShortMember be shared with the setter.
int32_t CScriptVarIllo::getMemberValue(int32_t member) const
{
    CIllustration& r = *m_record;
    if (const int16_t* field = ShortMember(r, member))
        return *field;
    switch (member) {
    case M_COLOR:
        return static_cast<int32_t>(r.ulColour);
    case M_VISIBLE:
        return r.bVisible;
    case M_TILEABLE:
        return r.bWrap;
    default:
        return 0;
    }
}

void CScriptVarIllo::copyData(const CScriptVarIllo& other)
{
    // The record stays this value's own (each is listed once); its contents and tiles are shared.
    *m_record = *other.m_record;
    m_path = other.m_path;
    m_parseExtents = other.m_parseExtents;
}

// Common part of loadImage and load. The old tiles go first, so each failing return leaves the
// record without a picture. Place and size change only after a successful load, and only with
// takePlace.
bool CScriptVarIllo::readImage(const char* path, bool parseExtents, bool takePlace)
{
    CIllustration& r = *m_record;
    r.image.reset();
    r.sTileRows = r.sTileColumns = r.sTileSize = 0;
    // The terminating zero needs a byte of the buffer too: 1023 characters pass, 1024 are refused.
    if (std::strlen(path) >= kPathBuffer) {
        log_printf("[E] illo.load: the path is longer than %zu characters\n", kPathBuffer - 1);
        return false;
    }
    const std::optional<std::string> file = platform::ResolvePath(path, "", platform::PathScope::Confined);
    if (!file) {
        log_printf("[E] illo.load: '%s' lies outside the game folder\n", path);
        return false;
    }
    // The picture is built aside and handed to the record only when complete, so a failed load
    // never leaves half-filled tiles there.
    auto image = std::make_shared<CGfxSet>();
    GfxContentRect extents;
    if (!LoadHugeImage(*image, file->c_str(), kTileSize, parseExtents ? &extents : nullptr, nullptr, 0, false))
        return false;
    r.image = std::move(image);
    r.sTileRows = r.image->sRows;
    r.sTileColumns = r.image->sColumns;
    r.sTileSize = kTileSize;
    if (takePlace) {
        if (parseExtents) {
            r.sX = extents.x;
            r.sY = extents.y;
            r.sWidth = extents.width;
            r.sHeight = extents.height;
        } else {
            // Without extents the size is that of the whole tile grid: 10 columns by 5 rows give
            // 320 by 160. The position stays at the 0, 0 that reset left.
            r.sWidth = static_cast<int16_t>(kTileSize * r.sTileColumns);
            r.sHeight = static_cast<int16_t>(kTileSize * r.sTileRows);
        }
    }
    return true;
}

// Because of the reset, place, colour and visibility set before the call are lost; a script has to
// set them, bVisible above all, after loading. The path is remembered even if the picture then
// fails to load, but one that is too long leaves it empty.
bool CScriptVarIllo::loadImage(const char* path, bool parseExtents)
{
    reset();
    path = path ? path : "";
    if (std::strlen(path) < kPathBuffer) {
        m_path = path;
        m_record->name = path;
    }
    m_parseExtents = parseExtents;
    return readImage(path, parseExtents, true);
}

// The order and widths written here are the format that load reads, so the two must change
// together. The tiles are not written, just the path and the extents flag needed to fetch them
// again.
bool CScriptVarIllo::save(km::_datastream& stream) const
{
    const CIllustration& r = *m_record;
    for (int16_t v : {r.sFrameWidth, r.sX, r.sY, r.sWidth, r.sHeight, r.sScrollX, r.sScrollY, r.sDrawMode,
                      r.sScrollSpeedX, r.sScrollSpeedY})
        stream.writeShort(v);
    stream.writeFloat(r.fScrollX);
    stream.writeFloat(r.fScrollY);
    stream.writeBool(r.bVisible != 0);
    stream.writeBool(r.bWrap != 0);
    stream.writeLong(static_cast<int32_t>(r.ulColour));
    stream.writeString(m_path.c_str());
    stream.writeUChar(m_parseExtents ? 1 : 0);
    return true;
}

bool CScriptVarIllo::load(km::_datastream& stream)
{
    int16_t shorts[10] = {};
    float x = 0, y = 0;
    bool visible = false, wrap = false;
    int32_t colour = 0;
    char path[kPathBuffer] = {};
    uint8_t extents = 0;
    for (int16_t& v : shorts)
        if (!stream.readShort(v))
            return false;
    if (!stream.readFloat(x) || !stream.readFloat(y) || !stream.readBool(visible) || !stream.readBool(wrap) ||
        !stream.readLong(colour))
        return false;
    // Marks where the string begins, so that the bytes it took can be compared with the length
    // found in the buffer.
    const int32_t pathAt = stream.getPos();
    if (!stream.readStringTo(path) || !stream.readUChar(extents))
        return false;
    // A path with a zero inside is damaged: what follows the zero would be lost on the next save.
    if (std::strlen(path) + 2 + 1 != static_cast<size_t>(stream.getPos() - pathAt))
        return false;
    // From here on nothing makes the load fail, so the old contents may go. The reset has to come
    // before the assignments, as it would clear them.
    reset();
    CIllustration& r = *m_record;
    r.sFrameWidth = shorts[0];
    r.sX = shorts[1];
    r.sY = shorts[2];
    r.sWidth = shorts[3];
    r.sHeight = shorts[4];
    r.sScrollX = shorts[5];
    r.sScrollY = shorts[6];
    r.sDrawMode = shorts[7];
    r.sScrollSpeedX = shorts[8];
    r.sScrollSpeedY = shorts[9];
    r.fScrollX = x;
    r.fScrollY = y;
    r.bVisible = visible ? 1 : 0;
    r.bWrap = wrap ? 1 : 0;
    r.ulColour = static_cast<uint32_t>(colour);
    m_path = path;
    r.name = path;
    m_parseExtents = extents != 0;
    // A picture that no longer loads leaves the illo without tiles.
    if (!m_path.empty())
        readImage(path, m_parseExtents, false);
    return true;
}

void Illo_advanceScroll(CScriptVarIllo& illo, int32_t frameMs)
{
    illo.record().advance(frameMs);
}

namespace {

// An omitted second argument counts as 0, so size then comes from the tile grid.
int32_t Load(CScriptVarIllo& illo, const char* path, std::optional<int32_t> parseExtents)
{
    return illo.loadImage(path, parseExtents.value_or(0) != 0) ? 1 : 0;
}

// Clears the other members along with the picture, except the frame width. The illo can be loaded
// again afterwards.
int32_t Unload(CScriptVarIllo& illo)
{
    illo.reset();
    return 1;
}

} // namespace

GAME_SCRIPT_FUNCTION(illo_load, Load, "(strImgPath[,bParseExtents])", "string", "string,*")
GAME_SCRIPT_FUNCTION(illo_unload, Unload, "()", "")
