// The chat log: the last lines of player chat and information at the top of the game screen, each
// chat line on a band of the sender's party colour, and the line the local player types.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

constexpr size_t kChatMaxLines = 15;
constexpr int32_t kChatScrollDelayMs = 15000;
constexpr int16_t kChatSound = 107;
constexpr size_t kChatInputMax = 255;

// A scrolling store of text lines: a text is cut at its line breaks, and a full store drops its
// oldest line for each new one.
class ChatLines
{
public:
    explicit ChatLines(size_t capacity) : m_capacity(capacity) {}
    void append(const char* text);
    void dropOldest();
    void clear() { m_lines.clear(); }
    size_t count() const { return m_lines.size(); }
    const std::string& line(size_t index) const { return m_lines[index]; }

private:
    size_t m_capacity;
    std::deque<std::string> m_lines;
};

struct ChatLog
{
    ChatLines lines{kChatMaxLines};
    // The scroll timer: the oldest line leaves each time the position reaches the delay.
    int32_t delayMs = kChatScrollDelayMs;
    int32_t positionMs = 0;
};
extern ChatLog gChatLog;
// 0 off, 1 typing to the own team, 2 typing to all players.
extern int16_t gChatMode;

// Where the chat draws: the game font's metrics, the screen and the engine's drawing calls.
class ChatCanvas
{
public:
    virtual ~ChatCanvas() = default;
    virtual int32_t screenWidth() const = 0;
    // Font height plus line spacing of the game font.
    virtual int32_t lineHeight() const = 0;
    // The shell's hide-overlay display flag.
    virtual bool overlayHidden() const = 0;
    virtual uint32_t partyColor(int32_t party) const = 0;
    virtual void fillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, int32_t drawMode) = 0;
    virtual void drawText(int32_t x, int32_t y, const char* text, uint32_t argb, int32_t drawMode) = 0;
    virtual void setDrawEffect(uint32_t effect, bool on) = 0;
    // The input window at its place, with its text.
    virtual void drawInput(int32_t x, int32_t y, int32_t width, const char* text) = 0;
};
void chat_setCanvas(ChatCanvas* canvas);

struct ChatHooks
{
    // Plays a slot of the sound table.
    std::function<void(int16_t slot)> playSound;
    // Every line as it enters the log (a status window or a console may show it).
    std::function<void(const char* line)> lineAdded;
};
void SetChatHooks(const ChatHooks& hooks);

// The chat input line: made on first use and kept.
class ChatInput
{
public:
    const std::string& text() const { return m_text; }
    void setText(const std::string& text) { m_text = text.substr(0, kChatInputMax); }
    void clear() { m_text.clear(); }
    // Printable characters (WM_CHAR) are added, backspace removes the last; true when used.
    bool handleKey(uint32_t key, uint32_t message);

private:
    std::string m_text;
};

constexpr uint32_t kMsgKeyDown = 0x0100;
constexpr uint32_t kMsgChar = 0x0102;

// A line of a player (-1: the system) or an information line; both play the chat sound.
void chat_addMsg(int16_t player, const char* text);
void chat_addInfo(const char* text);
void chat_clear();
void chat_setScrollTimerDelay(int32_t ms);
void chat_update(int32_t frameMs);
void chat_draw();
ChatInput& chat_getInput();
void chat_showInput();
bool chat_handleKey(uint32_t key, uint32_t message);
// Sends the typed line to the own team (mode 1) or to all (mode 2); only in a network game.
void chat_send();
