// Key bindings of script lines, the shortcut defaults and the key file "user.keys".
#include "services/KeyBindings.h"

#include "kmgen_lib/_exception.h"
#include "kmgen_lib/ByteCodec.h"
#include "platform/FileReplace.h"
#include "services/Log.h"
#include "services/ShortcutSet.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptThread.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

// Binds keys to script lines and keeps the shortcut sets with their defaults and their file. A key
// press goes through dispatch to each binding; a matching one compiles its text as a child of the
// current game script thread, then runs it or hands it to the host's queue. The shortcut sets are
// global and separate from these bindings: SetDefaultKeyBindings fills them, and LoadUserKeys then
// replaces the stored ones block by block.
CKeyBindings g_KeyBindings;

namespace {

// The program fills these callbacks through GetKeyBindingScriptHost. Each is tested before use, so
// an empty one leads to a log line or a report, not to a call of an empty function.
KeyBindingScriptHost s_host;

void Report(const char* text)
{
    if (s_host.report)
        s_host.report(text);
    else
        log_printf("%s", text);
}

// Null becomes an empty string, so the result is never null. The caller owns the array and must
// free it with delete[].
char* Duplicate(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    char* copy = new char[n + 1];
    if (n)
        std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

// The casts matter: tolower is undefined for negative values, which a plain char above 127 can
// have.
bool SameKey(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// The four stored sets in file order.
CShortcutSet* const kStoredSets[4] = {&g_GameShortcuts, &g_CursorShortcuts, &g_ModifierQueryShortcuts,
                                      &g_ConfirmShortcuts};

// Keys beyond the fourth are dropped, and unused slots stay 0.
km::CShortcutBinding Binding(std::initializer_list<uint8_t> keys, uint16_t action, int16_t repeat = 0)
{
    uint8_t k[4] = {};
    size_t i = 0;
    for (uint8_t key : keys)
        if (i < 4)
            k[i++] = key;
    km::CShortcutBinding b;
    b.set(k, action, repeat);
    return b;
}

void CopySet(const CShortcutSet& from, CShortcutSet& to)
{
    to.usId = from.usId;
    std::memcpy(to.keyMask, from.keyMask, sizeof to.keyMask);
    to.bindings = from.bindings;
}

} // namespace

// ---- bindings ----

CKeyBinding::CKeyBinding(char key, const char* script, int32_t modifiers)
    : cKey(key), pszScript(Duplicate(script)), lKPAttribs(modifiers)
{
}

CKeyBinding::~CKeyBinding()
{
    delete[] pszScript;
}

// The base class takes no key; deriving classes decide what a press does.
bool CKeyBinding::handle(char, int32_t)
{
    return false;
}

CScriptKeyBinding::CScriptKeyBinding(char key, const char* script, int32_t modifiers, bool runAtOnce)
    : CKeyBinding(key, script, modifiers), bRunAtOnce(runAtOnce ? 1 : 0)
{
}

// True means that the key and modifiers matched, not that the script worked: compile and run
// errors are reported and still answer true. Only the low three modifier bits of the press are
// compared.
bool CScriptKeyBinding::handle(char key, int32_t modifiers)
{
    if (lKPAttribs != (modifiers & 7) || !SameKey(key, cKey))
        return false;
    CScriptThread* parent = s_host.currentThread ? s_host.currentThread() : nullptr;
    if (parent == nullptr) {
        Report("[E] key binding: no game script runs to take the line\n");
        return true;
    }
    auto line = std::make_unique<CScriptContext>(0);
    line->setParent(parent);
    const bool compiled = line->addDirectCode(pszScript) && line->compile();
    if (!compiled) {
        std::string text = line->get();
        text += "\n";
        Report(text.c_str());
        return true;
    }
    // A line run at once is finished here and its context is destroyed on return. A queued line
    // outlives this call, so its ownership moves to the host.
    if (bRunAtOnce) {
        if (line->execute(nullptr) != 0)
            Report(line->get());
        return true;
    }
    if (s_host.queueDirectLine)
        s_host.queueDirectLine(std::move(line));
    else
        Report("[E] key binding: the game script takes no direct lines\n");
    return true;
}

KeyBindingScriptHost& GetKeyBindingScriptHost()
{
    return s_host;
}

CKeyBindings::~CKeyBindings() = default;

// The result is true if at least one binding matched. handle() stands left of the ||, so a match
// does not keep the later bindings from being called.
bool CKeyBindings::dispatch(char key, int32_t modifiers)
{
    bool handled = false;
    // Indices, not iterators: a bound line may bind or clear keys while it runs.
    for (size_t i = 0; i < bindings.size(); ++i)
        handled = bindings[i]->handle(key, modifiers) || handled;
    return handled;
}

void CKeyBindings::clear()
{
    bindings.clear();
}

void CKeyBindings::bind(int32_t modifiers, char key, const char* script, bool executeAsOwnThread)
{
    // Rebinding replaces: a new line for 'a' with modifiers 2 removes the one on 'A' with
    // modifiers 2.
    std::erase_if(bindings, [&](const std::unique_ptr<CKeyBinding>& b) {
        return b->lKPAttribs == (modifiers & 7) && SameKey(b->cKey, key);
    });
    // The flag is turned round: executeAsOwnThread true stores bRunAtOnce 0, which sends the line
    // to the host's queue.
    bindings.push_back(std::make_unique<CScriptKeyBinding>(key, script, modifiers, !executeAsOwnThread));
}

bool CKeyBindings::save(km::_datastream& out)
{
    // load() reads these fields in exactly this order between the two marks, so a change to the
    // layout must be made in both.
    out.writeString("kbind");
    out.writeLong(static_cast<int32_t>(bindings.size()));
    for (const auto& b : bindings) {
        out.writeUChar(static_cast<uint8_t>(b->cKey));
        out.writeString(b->pszScript);
        out.writeLong(b->lKPAttribs);
        // A binding that is not a script binding is written with false here, and load() makes
        // every record a script binding.
        const auto* script = dynamic_cast<const CScriptKeyBinding*>(b.get());
        out.writeBool(script && script->bRunAtOnce);
    }
    out.writeString("/kbind");
    return true;
}

bool CKeyBindings::load(km::_datastream& in)
{
    // The old bindings go first and the new ones gather in a local list, so damaged data leaves no
    // bindings at all, never a part of them.
    clear();
    m_error[0] = '\0';
    // Asked before this function opens its own scope, so the answer is about the caller. If the
    // caller had one open, the exception is passed on; otherwise the result is false with the text
    // in m_error.
    const bool callerTry = km::_exception::isTryOpen();
    std::vector<std::unique_ptr<CKeyBinding>> loaded;
    try {
        km::_exception::TryScope scope;
        in.checkMark("kbind");
        int32_t count = 0;
        // The count comes from the data and is checked before the loop trusts it: with 80 bytes
        // left, 10 records pass and 11 are refused.
        in.readLong(count);
        // Every record takes at least 1 + 2 + 4 + 1 bytes.
        if (count < 0 || count > (in.getCapacity() - in.getPos()) / 8)
            km::_exception::raise(km::_string("kbind: binding count does not fit the data"));
        for (int32_t i = 0; i < count; ++i) {
            uint8_t key = 0;
            km::_string script;
            int32_t modifiers = 0;
            bool runAtOnce = false;
            in.readUChar(key);
            in.readStringTo(script);
            in.readLong(modifiers);
            in.readBool(runAtOnce);
            loaded.push_back(std::make_unique<CScriptKeyBinding>(static_cast<char>(key), script.getText(),
                                                                 modifiers, runAtOnce));
        }
        in.checkMark("/kbind");
    } catch (const km::_exception& e) {
        std::snprintf(m_error, sizeof m_error, "%s", e.getText() ? e.getText() : "kbind: damaged");
        if (callerTry)
            throw;
        return false;
    }
    bindings = std::move(loaded);
    return true;
}

// ---- shortcut defaults and "user.keys" ----

void SetDefaultKeyBindings()
{
    for (CShortcutSet* set :
         {&g_GameShortcuts, &g_CursorShortcuts, &g_DeveloperShortcuts, &g_ConfirmShortcuts,
          &g_ModifierQueryShortcuts, &g_TemplateShortcuts, &g_ModifierShortcuts})
        set->clear();
    // The template carries only marked keys at this point, so the three sets copied from it start
    // with the same marks and no bindings.
    CShortcutSet& t = g_TemplateShortcuts;
    for (uint8_t k : {8, 9, 13, 20, 27, 144, 145})
        t.markKey(k);
    t.markKeyRange(32, 47);
    t.markKeyRange('0', '9');
    t.markKeyRange('A', 'Z');
    t.markKeyRange(96, 111);
    t.markKeyRange(112, 124);
    t.markKeyRange(187, 190);
    g_ModifierShortcuts.markKeyRange(16, 18);
    g_CursorShortcuts.markKeyRange(37, 40);
    CopySet(t, g_GameShortcuts);
    CopySet(t, g_DeveloperShortcuts);
    CopySet(t, g_ConfirmShortcuts);
    // Must follow the copies, because CopySet overwrites the id as well.
    for (CShortcutSet* set :
         {&g_GameShortcuts, &g_CursorShortcuts, &g_DeveloperShortcuts, &g_ConfirmShortcuts})
        set->setId(SHORTCUT_EVENT_CLASS);

    g_ConfirmShortcuts.addBinding(Binding({13}, 631));
    // Three letters and a digit held together; kept out of every player-facing text.
    g_DeveloperShortcuts.addBinding(Binding({'7', 'K', 'Q', 'Z'}, ACTION_DEVELOPER_UNLOCK));
    CShortcutSet& g = g_GameShortcuts;
    const std::pair<uint8_t, uint16_t> single[] = {
        {'H', 601}, {'W', 602}, {'B', 603}, {'N', 604}, {'T', 605}, {'R', 606}, {'E', 607},
        {'M', 608}, {'A', 621}, {'S', 627}, {'D', 622}, {'F', 623}, {'G', 624}, {'X', 629},
        {32, 626},  {189, 628}, {190, 625}, {113, 651}, {114, 652}, {27, 653},
    };
    for (const auto& [key, action] : single)
        g.addBinding(Binding({key}, action));
    // Key 17 held with '3' gives action 673; the next loop gives '3' alone action 683.
    for (uint8_t d = 0; d < 10; ++d)
        g.addBinding(Binding({17, static_cast<uint8_t>('0' + d)}, static_cast<uint16_t>(670 + d)));
    for (uint8_t d = 0; d < 10; ++d)
        g.addBinding(Binding({static_cast<uint8_t>('0' + d)}, static_cast<uint16_t>(680 + d)));
    g.addBinding(Binding({46}, 663));
    g_ModifierQueryShortcuts.addBinding(Binding({9}, 641));
    g_ModifierQueryShortcuts.addBinding(Binding({16}, 661));
    g_ModifierQueryShortcuts.addBinding(Binding({17}, 662));
    CShortcutSet& c = g_CursorShortcuts;
    c.addBinding(Binding({38}, 4096, 50));
    c.addBinding(Binding({40}, 4097, 50));
    c.addBinding(Binding({37}, 4098, 50));
    c.addBinding(Binding({39}, 4099, 50));
    // A pair of keys is entered twice, once for the action of each key: 37 alone is 4098 and 38
    // alone is 4096, so 37 with 38 gets both.
    c.addBinding(Binding({37, 38}, 4096, 50));
    c.addBinding(Binding({37, 38}, 4098, 50));
    c.addBinding(Binding({38, 39}, 4096, 50));
    c.addBinding(Binding({38, 39}, 4099, 50));
    c.addBinding(Binding({37, 40}, 4097, 50));
    c.addBinding(Binding({37, 40}, 4098, 50));
    c.addBinding(Binding({39, 40}, 4097, 50));
    c.addBinding(Binding({39, 40}, 4099, 50));
    // A new default binding for either set belongs above these calls, so that the mask is updated
    // after it.
    g_GameShortcuts.updateKeyMask();
    g_ModifierQueryShortcuts.updateKeyMask();
}

// False means a missing file or a damaged one; only damage is logged. The sets should hold their
// defaults before the call, because whatever cannot be read is left as it is.
bool LoadUserKeys(const char* fileName)
{
    std::string data;
    if (!platform::ReadWholeFile(fileName, data))
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    size_t pos = 0;
    bool allGood = true;
    // The file is four blocks, each a 4-byte length and then that many bytes. The order of
    // kStoredSets is part of the format: changing it would load existing files into the wrong
    // sets.
    for (CShortcutSet* set : kStoredSets) {
        // pos never passes the end of the data, so this unsigned subtraction cannot wrap.
        if (data.size() - pos < 4) {
            allGood = false;
            break;
        }
        const int32_t length = km::bytes::get<int32_t>(bytes + pos);
        pos += 4;
        // The sign is tested before the cast, which would turn -1 into a huge size. With a bad
        // length the next block's start is unknown, so reading stops; sets loaded before it keep
        // their new keys.
        if (length < 0 || static_cast<size_t>(length) > data.size() - pos) {
            allGood = false;
            break;
        }
        // A block that does not load keeps this set's defaults; the next block still loads.
        if (!set->load(bytes + pos, static_cast<size_t>(length)))
            allGood = false;
        // Moves on by the stored length whatever load() made of the block, which keeps the next
        // one aligned.
        pos += static_cast<size_t>(length);
    }
    if (!allGood)
        log_printf("[W] %s is damaged; the damaged key sets keep their defaults\n", fileName);
    return allGood;
}

bool SaveUserKeys(const char* fileName)
{
    std::string file;
    km::_membuffer buffer(128);
    for (CShortcutSet* set : kStoredSets) {
        // The buffer is shared by all sets; rewinding makes getPos() after save() the length of
        // this block alone.
        buffer.rewind();
        set->save(buffer);
        uint8_t length[4];
        km::bytes::put<int32_t>(length, buffer.getPos());
        file.append(reinterpret_cast<const char*>(length), 4);
        file.append(reinterpret_cast<const char*>(buffer.getBuffer()), static_cast<size_t>(buffer.getPos()));
    }
    return platform::ReplaceFileAtomically(fileName, file);
}
