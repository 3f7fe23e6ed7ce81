/*
 * Keeps a short scrolling log of chat and information lines, draws it over the game screen, and
 * edits and sends the line being typed. Incoming text is blanked, given a prefix and stored
 * through Add, which also calls the hooks; chat_update later removes lines by time. A player line
 * starts with a backslash and a party digit, which chat_draw turns into a coloured band and leaves
 * out of the text. gChatMode links the input functions: it decides whether keys are taken, whether
 * the input is shown and who receives the message. Drawing does nothing until chat_setCanvas has
 * supplied a canvas.
 */
#include "net/Chat.h"

#include "net/Lobby.h"
#include "net/Multiplayer.h"
#include "net/NetMessages.h"
#include "net/PlayerTable.h"
#include "net/Session.h"

#include <cctype>
#include <cstdio>
#include <memory>

ChatLog gChatLog;
int16_t gChatMode = 0;

namespace {

ChatCanvas* g_canvas = nullptr;
ChatHooks g_hooks;
std::unique_ptr<ChatInput> g_input;

constexpr int32_t kBandDrawMode = 111;
constexpr int32_t kTextDrawMode = 4;
constexpr uint32_t kTextColor = 0xFFA0A0A0u;
constexpr uint32_t kTextEffect = 0x10000000u;
constexpr float kBandBrightness = 0.35f;

// Scales red, green and blue and keeps alpha. Fractions are cut off: 0xFFFFFFFF at 0.35 gives
// 0xFF595959, since 255 * 0.35 is 89.25. The factor must not exceed 1, or a channel could spill
// into the next one.
uint32_t ScaleRgb(uint32_t argb, float factor)
{
    auto channel = [&](int shift) {
        return static_cast<uint32_t>(static_cast<float>((argb >> shift) & 0xFFu) * factor) << shift;
    };
    return (argb & 0xFF000000u) | channel(16) | channel(8) | channel(0);
}

// A party number that fits the one digit of the colour prefix.
int32_t PrefixParty(int16_t party)
{
    return party >= 0 && party < kMaxParties ? party : 0;
}

// The hooks get the line as built, with its colour prefix and closing line break.
void Add(const std::string& line)
{
    // A first line stays for a whole delay.
    if (gChatLog.lines.count() == 0)
        gChatLog.positionMs = 0;
    gChatLog.lines.append(line.c_str());
    if (g_hooks.lineAdded)
        g_hooks.lineAdded(line.c_str());
    if (g_hooks.playSound)
        g_hooks.playSound(kChatSound);
}

std::string Blanked(const char* text)
{
    std::string s = text ? text : "";
    net_blankControls(s.data());
    return s;
}

bool IsColoured(const std::string& line)
{
    return line.size() >= 2 && line[0] == '\\' && std::isdigit(static_cast<unsigned char>(line[1]));
}

} // namespace

// A closing line break adds no empty line, but one in the middle does: "a\n" stores "a", while
// "a\n\nb" stores "a", "" and "b". Null or empty text stores nothing.
void ChatLines::append(const char* text)
{
    std::string all = text ? text : "";
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        if (m_lines.size() >= m_capacity)
            m_lines.pop_front();
        m_lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
}

void ChatLines::dropOldest()
{
    if (!m_lines.empty())
        m_lines.pop_front();
}

bool ChatInput::handleKey(uint32_t key, uint32_t message)
{
    if (message == kMsgKeyDown && key == 8) {
        if (!m_text.empty())
            m_text.pop_back();
        return true;
    }
    if (message == kMsgChar && key >= 0x20 && key < 0x7F) {
        // A full line still counts the key as used, so it does not go on to another handler.
        if (m_text.size() < kChatInputMax)
            m_text.push_back(static_cast<char>(key));
        return true;
    }
    return false;
}

void chat_setCanvas(ChatCanvas* canvas)
{
    g_canvas = canvas;
}

void SetChatHooks(const ChatHooks& hooks)
{
    g_hooks = hooks;
}

void chat_addMsg(int16_t player, const char* text)
{
    const std::string body = Blanked(text);
    char line[512];
    if (player < 0 || player >= kMaxPlayers) {
        std::snprintf(line, sizeof line, "\\%d %s\n", 0, body.c_str());
    } else {
        const PlayerRecord& p = gPlayers[player];
        const int32_t party = PrefixParty(p.sParty);
        // The name is printed with the field's size as its limit, so it may fill the field without
        // a terminator. Ann of party 1 saying hi gives "\1<Ann> hi"; without a name the player
        // number stands in the brackets.
        if (p.strName[0])
            std::snprintf(line, sizeof line, "\\%d<%.*s> %s\n", party, static_cast<int>(sizeof p.strName), p.strName,
                          body.c_str());
        else
            std::snprintf(line, sizeof line, "\\%d<%d> %s\n", party, player, body.c_str());
    }
    Add(line);
}

void chat_addInfo(const char* text)
{
    char line[512];
    std::snprintf(line, sizeof line, "(i) %s\n", Blanked(text).c_str());
    Add(line);
}

void chat_clear()
{
    gChatLog.lines.clear();
    gChatLog.positionMs = 0;
}

void chat_setScrollTimerDelay(int32_t ms)
{
    gChatLog.delayMs = ms;
}

// At most one line leaves per call, and time beyond the delay is not carried over: with a delay of
// 15000, position 14990 plus a frame of 20 drops a line and restarts at 0.
void chat_update(int32_t frameMs)
{
    gChatLog.positionMs += frameMs;
    if (gChatLog.positionMs < gChatLog.delayMs)
        return;
    gChatLog.lines.dropOldest();
    gChatLog.positionMs = 0;
}

void chat_draw()
{
    if (!g_canvas || g_canvas->overlayHidden())
        return;
    const int32_t x = g_canvas->screenWidth() / 4;
    const int32_t width = g_canvas->screenWidth() - x;
    const int32_t lineHeight = g_canvas->lineHeight();
    const ChatLines& lines = gChatLog.lines;
    // The bands are drawn in a pass of their own, so that no band can cover text already drawn. A
    // line keeps its row number in both passes, with or without a band.
    for (size_t i = 0; i < lines.count(); ++i) {
        const std::string& line = lines.line(i);
        if (!IsColoured(line))
            continue;
        const uint32_t band = ScaleRgb(g_canvas->partyColor(line[1] - '0'), kBandBrightness);
        g_canvas->fillRect(x, static_cast<int32_t>(i) * lineHeight, width, lineHeight, band, kBandDrawMode);
    }
    g_canvas->setDrawEffect(kTextEffect, true);
    for (size_t i = 0; i < lines.count(); ++i) {
        const std::string& line = lines.line(i);
        const char* text = IsColoured(line) ? line.c_str() + 2 : line.c_str();
        g_canvas->drawText(x, static_cast<int32_t>(i) * lineHeight, text, kTextColor, kTextDrawMode);
    }
    g_canvas->setDrawEffect(kTextEffect, false);
}

ChatInput& chat_getInput()
{
    if (!g_input)
        g_input = std::make_unique<ChatInput>();
    return *g_input;
}

void chat_showInput()
{
    if (gChatMode == 0 || !g_canvas)
        return;
    const int32_t width = g_canvas->screenWidth();
    // The input sits one row below the last line: 3 lines of height 12 put it at y = 36.
    const int32_t y = static_cast<int32_t>(gChatLog.lines.count()) * g_canvas->lineHeight();
    g_canvas->drawInput(width / 4, y, width * 3 / 4, chat_getInput().text().c_str());
}

// With chat off no key is taken. Enter is only claimed here, while the sending is done by
// chat_send; Escape discards the typed text and turns chat off.
bool chat_handleKey(uint32_t key, uint32_t message)
{
    if (gChatMode == 0)
        return false;
    if (message == kMsgKeyDown && key == 13)
        return true;
    if (message == kMsgKeyDown && key == 27) {
        gChatMode = 0;
        chat_getInput().clear();
        return true;
    }
    return chat_getInput().handleKey(key, message);
}

void chat_send()
{
    if (!css_isInSession() || (gChatMode != 1 && gChatMode != 2))
        return;
    const std::string& text = chat_getInput().text();
    if (text.empty() || sThisPlayer < 0 || sThisPlayer >= kMaxPlayers)
        return;
    const int16_t target = gChatMode == 1 ? gPlayers[sThisPlayer].sParty : int16_t{-1};
    // The size counts the terminator too, so the text travels as a complete C string. A target of
    // -1 stands for all players.
    const NetMsg<NETMSG_TALKTO> talk{
        .from = sThisPlayer, .to = target, .text = {reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1}};
    // The host adds its own line to the log itself. A client only sends, and the typed text stays
    // in the input in both cases.
    if (css_isHost()) {
        net_send(talk);
        chat_addMsg(sThisPlayer, text.c_str());
    } else {
        net_sendImm(talk);
    }
}
