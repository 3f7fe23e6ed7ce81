// The command pipe: recording the engine's calls of a frame and replaying them.
#include "gfx/GfxEngine.h"

#include "gfx/Font.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_mempool.h"

#include <bit>
#include <new>

namespace {
// Handed to the arena's constructor in beginPipe; 0x4000 is 16384.
constexpr int32_t kArenaBlock = 0x4000;

// Reinterprets the bits instead of converting the number: 0x3F800000 gives 1.0f, not
// 1065353216.0f. The replay uses it for floats that a command carries in its integer fields lA and
// lB.
float BitsFloat(int32_t bits)
{
    return std::bit_cast<float>(bits);
}
} // namespace

// Null means only that there is no arena; a failed allocation with an arena throws instead. The
// memory is not freed piece by piece: it lasts until resetPipe drops the whole arena.
void* CGfxEngine::pipeAlloc(int32_t size)
{
    if (!m_pArena)
        return nullptr;
    void* p = m_pArena->alloc(size);
    if (!p)
        throw std::bad_alloc();
    return p;
}

// The command is already in the list when it is returned, so the caller fills in its fields
// through the pointer. It is built in arena memory and must not be deleted.
GfxCommand* CGfxEngine::record(int16_t opcode)
{
    // A recorder only runs while the pipe is open, and an open pipe always has its arena.
    auto* c = new (pipeAlloc(sizeof(GfxCommand))) GfxCommand();
    c->sOpcode = opcode;
    appendCommand(c);
    return c;
}

// Stores the pointer only. The order of the calls is the order of the replay.
void CGfxEngine::appendCommand(GfxCommand* command)
{
    m_commands.push_back(command);
}

void CGfxEngine::beginPipe()
{
    if (isRecording())
        km::ErrorBox("beginPipe() called twice.");
    // This also drops the previous arena, so each recording starts with a new one and no commands
    // left over.
    resetPipe();
    if (!m_pArena)
        m_pArena = std::make_unique<km::_mempool>(kArenaBlock);
    // The push is applied, not recorded: endPipe restores this rectangle.
    m_ulFlags &= ~F_RECORDING;
    pushClipRect(static_cast<uint16_t>(m_clip.x), static_cast<uint16_t>(m_clip.y),
                 static_cast<uint16_t>(m_clip.width), static_cast<uint16_t>(m_clip.height), 0);
    m_ulFlags |= F_RECORDING;
}

void CGfxEngine::endPipe()
{
    if (!isRecording())
        km::ErrorBox("endPipe() called without beginPipe().");
    // The flag is cleared first so that the pop takes effect now instead of being recorded. The
    // recorded commands stay in place for replayPipe.
    m_ulFlags &= ~F_RECORDING;
    popClipRect(0);
}

void CGfxEngine::resetPipe()
{
    // The remembered colour and draw mode are reset along with the commands, so that neither
    // carries over from a dropped recording into the next.
    m_ulLastRecordedColor = 0xFFFFFFFF;
    s_sLastRecordedDrawMode = -1;
    // The list points into the arena, so it is emptied before the arena goes.
    m_commands.clear();
    m_pArena.reset();
}

// Runs the commands in recorded order and leaves them in the list. The result of executeCommand is
// ignored, so an unknown opcode does not stop the rest.
void CGfxEngine::replayPipe()
{
    m_ulFlags |= F_REPLAYING;
    // Index walk: a replayed command may not append, but stay safe if one does.
    for (size_t i = 0; i < m_commands.size(); ++i)
        executeCommand(m_commands[i]);
    m_ulFlags &= ~F_REPLAYING;
}

void CGfxEngine::finishFrame()
{
    gfxCachesUnlock();
    replayPipe();
    // Only now may the arena go: the replay reads its commands from it.
    resetPipe();
}

// Draws a one-pixel frame around the command's rectangle. The drawing state it changes is saved
// first and put back afterwards, because the commands that follow in the replay rely on it.
void CGfxEngine::outlineDrawnRect(const GfxCommand* c)
{
    push(s_sDrawMode);
    push(m_lLineWidth);
    push(static_cast<int32_t>(m_colors[0]));
    setDrawMode(111);
    setColor(0xFF800000);
    setLineWidth(1);
    // The far corner is inclusive: x = 10 with width = 32 ends at 41.
    drawFrame(c->x, c->y, c->x + c->width - 1, c->y + c->height - 1);
    // Popped in the reverse order of the pushes: colour, line width, draw mode.
    setColor(static_cast<uint32_t>(pop()));
    setLineWidth(static_cast<int32_t>(pop()));
    setDrawMode(static_cast<int16_t>(pop()));
}

// Turns one command back into the engine call its opcode stands for. The meaning of lA, lB, pA, pB
// and even width depends on the opcode, so a recorder and its case here must be changed together.
// Returns false for a null command or an unknown opcode.
bool CGfxEngine::executeCommand(const GfxCommand* c)
{
    if (!c)
        return false;
    bool handled = true;
    const int32_t x = c->x, y = c->y, w = c->width, h = c->height;
    switch (c->sOpcode) {
    case 0:
        setDrawMode(static_cast<int16_t>(c->lA));
        break;
    case 1:
        setColor(static_cast<uint32_t>(c->lA));
        break;
    case 2: {
        // pB points to four colours here; opcode 24 reads five values.
        const auto* b = static_cast<const uint32_t*>(c->pB);
        setGradient(b[0], b[1], b[2], b[3]);
        break;
    }
    case 3:
        setLineWidth(c->lA);
        break;
    case 4:
        setClipRect(x, y, w, h, c->lA);
        break;
    case 5:
        // The width field carries the level here, not a size.
        setShadowLevel(c->width);
        break;
    case 6:
        setGrow(c->lA, c->lB);
        break;
    case 7:
        setScale(BitsFloat(c->lA), BitsFloat(c->lB));
        break;
    case 8:
        // pB holds an integer parameter in this command, so it is turned back into a number and
        // not followed as an address.
        setDrawEffect(c->lA, reinterpret_cast<intptr_t>(c->pB));
        break;
    case 9:
        setLayer(static_cast<int16_t>(c->lA));
        break;
    case 10:
        setMapView(c->lA, c->lB, c->width);
        break;
    case 11:
        clearMaskBuffer(c->lA != 0);
        break;
    case 12:
        setShapeOffset(static_cast<const float*>(c->pA));
        break;
    case 13:
        // Two signed 16-bit values share lA, the first in the low half. 0xFFFE0005 gives 5 and -2.
        // Opcode 22 is packed the same way.
        setShapeRotation(static_cast<int16_t>(c->lA & 0xFFFF),
                         static_cast<int16_t>(static_cast<uint32_t>(c->lA) >> 16));
        break;
    case 15:
        break;
    case 16:
        setShapeTexture(static_cast<PureGfx*>(const_cast<void*>(c->pB)));
        break;
    case 17:
        if (c->lA != 0)
            m_ulFlags |= F_OPCODE17;
        else
            m_ulFlags &= ~F_OPCODE17;
        break;
    case 18:
        setMinTileShade(static_cast<int16_t>(c->lA));
        break;
    case 19:
        setFont(static_cast<km::CFont*>(const_cast<void*>(c->pA)));
        break;
    case 20:
        m_pAux = c->pA;
        break;
    case 21:
        setShapeScale(BitsFloat(c->lA));
        break;
    case 22:
        setPivot(static_cast<int16_t>(c->lA & 0xFFFF),
                 static_cast<int16_t>(static_cast<uint32_t>(c->lA) >> 16));
        break;
    case 23:
        clearPivot();
        break;
    case 24: {
        const auto* b = static_cast<const uint32_t*>(c->pB);
        setGradientCentre(b[0], b[1], b[2], b[3], b[4]);
        break;
    }
    case 25:
        beginBounds();
        break;
    case 26:
        endBounds();
        break;
    case 100:
        pushClipRect(x, y, w, h, c->lA);
        break;
    case 101:
        popClipRect(c->lA);
        break;
    case 102:
        popScale();
        break;
    case 103:
        popGrow();
        break;
    case 104:
        pushGrow(c->lA, c->lB);
        break;
    case 105:
        // Only the low byte of width counts as the flag, so 0x100 would read as false.
        pushScale(BitsFloat(c->lA), BitsFloat(c->lB), (c->width & 0xFF) != 0);
        break;
    case 106:
        pushDrawEffect(c->lA, reinterpret_cast<intptr_t>(c->pB));
        break;
    case 107:
        popDrawEffect();
        break;
    case 200:
        drawPureGfxAt(static_cast<PureGfx*>(const_cast<void*>(c->pB)), x, y);
        break;
    case 203:
        // Width and height become inclusive corners, hence the -1.
        drawRect(static_cast<const PureGfx*>(c->pB), x, y, x + w - 1, y + h - 1);
        break;
    case 204:
        drawFrame(x, y, x + w - 1, y + h - 1, c->lA);
        break;
    case 205:
        // Here w and h are the distance to the end point, so nothing is subtracted: x = 10 with w
        // = 5 ends at 15.
        drawLine(x, y, x + w, y + h, c->lA);
        break;
    case 207:
    case 209: {
        // Both opcodes share one layout: four 16-bit values behind pB and the bits of a float in
        // lA.
        const auto* b = static_cast<const int16_t*>(c->pB);
        if (c->sOpcode == 207)
            drawCircle(b[0], b[1], b[2], b[3], BitsFloat(c->lA));
        else
            drawDisc(b[0], b[1], b[2], b[3], BitsFloat(c->lA));
        break;
    }
    case 208:
        drawPureGfxShadow(static_cast<PureGfx*>(const_cast<void*>(c->pB)), x, y);
        break;
    case 212:
        drawMinTile(static_cast<GfxMinTile*>(const_cast<void*>(c->pB)), x, y, BitsFloat(c->lA));
        break;
    case 213:
        drawMinTileShaded(static_cast<GfxMinTile*>(const_cast<void*>(c->pB)), x, y, c->width,
                          BitsFloat(c->lA), false);
        break;
    case 215:
        // The shape is placed by the middle of the rectangle, with integer halving: x = 10 and w =
        // 33 give 26. Bits 0 and 1 of lB are two separate switches.
        drawShape(false, static_cast<GfxMapShape*>(const_cast<void*>(c->pA)), x + w / 2, y + h / 2,
                  (c->lB & 1) != 0, (c->lB & 2) != 0);
        break;
    case 216:
        drawPureGfx(static_cast<PureGfx*>(const_cast<void*>(c->pB)), c->fx, c->fy, c->lA != 0);
        break;
    case 217:
    case 219:
    case 503:
        // These opcodes draw nothing but still count as handled.
        break;
    case 218:
        drawText(static_cast<const char*>(c->pA), x, y);
        break;
    case 220:
        drawHugeImage(static_cast<CGfxSet*>(const_cast<void*>(c->pB)), c->fx, c->fy, c->lA != 0);
        break;
    case 221:
        drawRectSized(static_cast<kmgTexture*>(const_cast<void*>(c->pB)), x, y, w, h);
        break;
    case 222: {
        const auto* b = static_cast<const int16_t*>(c->pB);
        // The fourth 16-bit value goes between fx and fy, so the arguments do not follow the order
        // of the block.
        drawEllipse(b[0], b[1], b[2], c->fx, b[3], c->fy);
        break;
    }
    case 400:
        cachePureGfx(static_cast<PureGfx*>(const_cast<void*>(c->pB)));
        break;
    case 501:
        sceneBegin();
        break;
    case 502:
        sceneEnd();
        break;
    case 504:
        sceneFlush();
        break;
    default:
        handled = false;
        break;
    }
    // Tested after the switch, so the outline is drawn over what the command drew.
    if ((m_ulFlags & F_SHOWRECTS) && c->uMarker == 0x8000)
        outlineDrawnRect(c);
    return handled;
}
