// The binding protocol of the game's script functions: the declaration form every game function
// and class member is written in, argument checks, usage texts, families.
#pragma once
#include "kmgen_lib/_string.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptFunctionTable.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptParam.h"
#include "zaririvo_lib/ScriptValue.h"

#include <array>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

// Answers SFC_CHECK and SFC_USAGE (and unknown kinds) for a game function: true only for
// SFC_EXECUTE, which the caller then runs; for the other kinds answer holds the callback's result.
// typeLists are tried in order ("" no parameters: any argument fails with "%d parameters
// expected..." and 0; null any number of any type). SFC_USAGE stores the usage text and answers
// true, also for functions that have none (usage null).
bool GameScriptPrelude(int16_t kind, CScriptContext* context, CScriptLine* line, const char* usage,
                       std::initializer_list<const char*> typeLists, bool& answer);

// The name under which the running call was registered ("game::startMap", "vector2d.unify").
const char* GameScriptCallName(CScriptContext* context, CScriptLine* line);

// ---------------------------------------------------------------------------------------------
// The declaration form. A function or member is one line
//
//     GAME_SCRIPT_FUNCTION(callback, Body, "(usage)", "type list", "another type list", ...)
//
// and a body whose parameters say what it needs and whose return type says what it hands back.
// The form answers the kinds (check: the type lists in order, as GameScriptPrelude; usage: the
// text, true also without one), and a run finds the body's receivers, reads its arguments left to
// right and sets the result. See src/gamescript/README.md.

class GameScriptResult;

// The running call as a body sees it.
struct GameScriptCall
{
    // The value a member function is called on; null for a plain function.
    CScriptValue* object;
    CScriptContext* context;
    CScriptLine* line;

    int32_t count() const { return line->getParamCount(); }
    const char* name() const { return GameScriptCallName(context, line); }
    // Fails the call with the formatted text as the line's error.
    GameScriptResult fail(const char* fmt, ...) const KM_PRINTF(2, 3);
};

// A text handed back as the result: the result's integer is 1 with a text, 0 without one (null).
// The text must outlive the body; a text the body builds is returned as a std::string (or a
// std::optional of one, empty for no text).
struct GameScriptText
{
    const char* text;
};

// The result of a body that decides at run time what it hands back, or fails.
class GameScriptResult
{
public:
    GameScriptResult(int32_t value) : m_kind(Kind::Long), m_long(value) {}
    GameScriptResult(float value) : m_kind(Kind::Float), m_float(value) {}
    GameScriptResult(GameScriptText text) : m_kind(Kind::Text), m_text(text.text) {}
    // The line's result stays as it is.
    static GameScriptResult none() { return GameScriptResult(Kind::None); }
    // The call fails; its text is the line's error text as the body left it.
    static GameScriptResult failed() { return GameScriptResult(Kind::Failed); }

    // Hands the result to the line; false for a failed call.
    bool apply(CScriptLine* line) const
    {
        switch (m_kind) {
        case Kind::Long:
            line->setResultLong(m_long);
            return true;
        case Kind::Float:
            line->setResultFloat(m_float);
            return true;
        case Kind::Text:
            ScriptSetResultText(line, m_text);
            return true;
        case Kind::None:
            return true;
        case Kind::Failed:
            break;
        }
        return false;
    }

private:
    enum class Kind : uint8_t { None, Long, Float, Text, Failed };
    explicit GameScriptResult(Kind kind) : m_kind(kind), m_long(0) {}

    Kind m_kind;
    union
    {
        int32_t m_long;
        float m_float;
        const char* m_text;
    };
};

// An argument left unread: for arguments read only on some paths, or read as either kind.
struct GameScriptArg
{
    CScriptLine* line = nullptr;
    int32_t index = 0;

    bool present() const { return index < line->getParamCount(); }
    CScriptParam* param() const { return line->getParam(index); }
    int32_t asLong() const { return ScriptArgLong(line, index); }
    float asFloat() const { return ScriptArgFloat(line, index); }
    bool isFloat() const { return ScriptArgIsFloat(line, index); }
    bool isText() const { return ScriptParamIsText(param()); }
    const char* text() const { return ScriptArgText(line, index); }
};

// What a body's reference parameter stands for. References come before the arguments and are
// found before any argument is read; a null one fails the call (a finder with something to say
// sets the line's text first). This one: the script value a member function runs on. A family
// specialises it for what its calls need (the current GUI, the display-mode list); a receiver
// named by the call's first arguments says how many (kArguments) and is found by
// find(call, index of its first argument), the body's arguments following them.
template <class T> struct GameScriptReceiver
{
    static T* find(const GameScriptCall& call)
    {
        static_assert(std::is_base_of_v<CScriptValue, T>, "a receiver needs a GameScriptReceiver specialisation");
        return call.object ? dynamic_cast<T*>(call.object->getReferencedVar()) : nullptr;
    }
};

// How an argument is read, by the body's parameter type: int32_t, float, const char* (null: no
// text), CScriptValue* (the variable passed with "&", null without one), a pointer to a script
// class (null for any other value), std::optional of these (empty when the call has no argument
// at that place), GameScriptArg (unread).
template <class T> struct GameScriptArgReader
{
    static T read(CScriptLine* line, int32_t index)
    {
        if constexpr (std::is_same_v<T, int32_t>) {
            CScriptParam* p = line->getParam(index);
            return p ? p->getLong() : 0;
        } else if constexpr (std::is_same_v<T, float>) {
            CScriptParam* p = line->getParam(index);
            return p ? p->getFloat() : 0.0f;
        } else if constexpr (std::is_same_v<T, const char*>) {
            return ScriptArgText(line, index);
        } else if constexpr (std::is_same_v<T, CScriptValue*>) {
            return ScriptArgVariable(line, index);
        } else if constexpr (std::is_same_v<T, GameScriptArg>) {
            return GameScriptArg{line, index};
        } else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<CScriptValue, std::remove_pointer_t<T>>) {
            return dynamic_cast<T>(ScriptArgVariable(line, index));
        } else {
            static_assert(!sizeof(T), "no reader for this argument type");
        }
    }
};

template <class T> struct GameScriptArgReader<std::optional<T>>
{
    static std::optional<T> read(CScriptLine* line, int32_t index)
    {
        if (index >= line->getParamCount())
            return std::nullopt;
        return GameScriptArgReader<T>::read(line, index);
    }
};

namespace gamescript_form {

enum class Role { Call, Receiver, Argument };

template <class P> constexpr Role kRole = std::is_same_v<std::remove_cvref_t<P>, GameScriptCall> ? Role::Call
                                          : std::is_reference_v<P>                               ? Role::Receiver
                                                                                                 : Role::Argument;

// What a parameter is held as between finding or reading it and the body's call.
template <class P>
using Held = std::conditional_t<kRole<P> == Role::Argument, P,
                                std::conditional_t<kRole<P> == Role::Call, const GameScriptCall*,
                                                   std::remove_reference_t<P>*>>;

template <class R> inline bool setResult(CScriptLine* line, const R& result)
{
    if constexpr (std::is_same_v<R, GameScriptResult>) {
        return result.apply(line);
    } else if constexpr (std::is_same_v<R, float>) {
        line->setResultFloat(result);
        return true;
    } else if constexpr (std::is_same_v<R, GameScriptText>) {
        ScriptSetResultText(line, result.text);
        return true;
    } else if constexpr (std::is_same_v<R, std::string>) {
        ScriptSetResultText(line, result.c_str());
        return true;
    } else if constexpr (std::is_same_v<R, std::optional<std::string>>) {
        ScriptSetResultText(line, result ? result->c_str() : nullptr);
        return true;
    } else {
        static_assert(std::is_integral_v<R> && !std::is_same_v<R, bool>,
                      "a body returns void, an integer, float, a text or GameScriptResult");
        line->setResultLong(static_cast<int32_t>(result));
        return true;
    }
}

// How many of the call's arguments a parameter takes: one an argument, kArguments a receiver.
template <class P> constexpr int32_t arguments()
{
    if constexpr (kRole<P> == Role::Argument)
        return 1;
    else if constexpr (kRole<P> == Role::Receiver && requires { GameScriptReceiver<std::remove_cvref_t<P>>::kArguments; })
        return GameScriptReceiver<std::remove_cvref_t<P>>::kArguments;
    else
        return 0;
}

template <auto F, class Signature = decltype(F)> struct Binder;

template <auto F, class R, class... P> struct Binder<F, R (*)(P...)>
{
    static constexpr size_t kCount = sizeof...(P);
    static constexpr std::array<Role, kCount> kRoles{kRole<P>...};
    static constexpr std::array<int32_t, kCount> kTaken{arguments<P>()...};

    // The index of each parameter's (first) argument.
    static constexpr std::array<int32_t, kCount> argIndices()
    {
        std::array<int32_t, kCount> indices{};
        int32_t next = 0;
        for (size_t i = 0; i < kCount; ++i) {
            indices[i] = next;
            next += kTaken[i];
        }
        return indices;
    }

    static constexpr bool receiversFirst()
    {
        bool argumentSeen = false;
        for (Role role : kRoles) {
            if (role == Role::Receiver && argumentSeen)
                return false;
            argumentSeen = argumentSeen || role == Role::Argument;
        }
        return true;
    }
    static_assert(receiversFirst(), "a body's receivers come before its arguments");

    template <class Q, int32_t Index> static bool prepare(const GameScriptCall& call, Held<Q>& held)
    {
        if constexpr (kRole<Q> == Role::Call) {
            held = &call;
            return true;
        } else if constexpr (kRole<Q> == Role::Receiver) {
            using Receiver = GameScriptReceiver<std::remove_cvref_t<Q>>;
            if constexpr (arguments<Q>() > 0)
                held = Receiver::find(call, Index);
            else
                held = Receiver::find(call);
            return held != nullptr;
        } else {
            held = GameScriptArgReader<Q>::read(call.line, Index);
            return true;
        }
    }

    template <class Q> static Q pass(Held<Q>& held)
    {
        if constexpr (kRole<Q> == Role::Argument)
            return held;
        else
            return *held;
    }

    template <size_t... I> static bool run([[maybe_unused]] const GameScriptCall& call, std::index_sequence<I...>)
    {
        [[maybe_unused]] static constexpr std::array<int32_t, kCount> kIndices = argIndices();
        [[maybe_unused]] std::tuple<Held<P>...> held{};
        // Left to right, stopping at the first receiver that is not there.
        if (!(prepare<P, kIndices[I]>(call, std::get<I>(held)) && ...))
            return false;
        if constexpr (std::is_void_v<R>) {
            F(pass<P>(std::get<I>(held))...);
            return true;
        } else {
            return setResult<R>(call.line, F(pass<P>(std::get<I>(held))...));
        }
    }
};

template <class Signature> constexpr size_t ParamCount = 0;
template <class R, class... P> constexpr size_t ParamCount<R (*)(P...)> = sizeof...(P);

} // namespace gamescript_form

// SFC_CHECK of a function whose accepted argument lists are not type lists.
using GameScriptCheck = bool (*)(CScriptContext* context, CScriptLine* line);

// Every kind but a run: usage (the text, answering true), check (check when given, else the type
// lists in order), a run without a line and unknown kinds (false).
bool GameScriptAnswer(int16_t kind, CScriptContext* context, CScriptLine* line, const char* usage,
                      std::span<const char* const> typeLists, GameScriptCheck check);

// Runs Body for a call: finds its receivers, reads its arguments, sets its result.
template <auto Body> inline bool GameScriptRun(const GameScriptCall& call)
{
    using Binder = gamescript_form::Binder<Body>;
    return Binder::run(call, std::make_index_sequence<gamescript_form::ParamCount<decltype(Body)>>{});
}

template <auto Body, class Usage>
inline bool GameScriptBind(const GameScriptCall& call, int16_t kind, Usage usage, std::span<const char* const> typeLists,
                           GameScriptCheck check = nullptr)
{
    // Running a call is what happens most; the other kinds answer out of line.
    if (kind == SFC_EXECUTE && call.line) [[likely]]
        return GameScriptRun<Body>(call);
    return GameScriptAnswer(kind, call.context, call.line, kind == SFC_USAGE ? usage() : nullptr, typeLists,
                            check);
}

// Declares the callback of a game function or member in its family's header.
#define GAME_SCRIPT_CALLBACK(name)                                                                           \
    bool name(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)

// Defines the callback of a game function or member: the body, its usage text (null for none) and
// its argument lists ("" for none, null for any number of any type).
#define GAME_SCRIPT_FUNCTION(callback, body, usage, ...)                                                     \
    bool callback(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)            \
    {                                                                                                         \
        static constexpr const char* kTypeLists[] = {__VA_ARGS__};                                           \
        return GameScriptBind<body>(GameScriptCall{object, context, line}, kind,                              \
                                    []() -> const char* { return usage; }, kTypeLists);                       \
    }

// The same with a check of its own instead of type lists.
#define GAME_SCRIPT_FUNCTION_CHECK(callback, body, usage, check)                                             \
    bool callback(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)            \
    {                                                                                                         \
        return GameScriptBind<body>(GameScriptCall{object, context, line}, kind,                              \
                                    []() -> const char* { return usage; }, {}, check);                        \
    }

// ---------------------------------------------------------------------------------------------

// The families of game functions and classes. A family that is not built yet is represented by
// placeholders, so that the registration order (and with it every compiled index) is fixed.
enum GameFamily : int {
    FAM_RESOURCE,
    FAM_SCREEN,
    FAM_FLOW,
    FAM_SAVEDGAME,
    FAM_SESSION,
    FAM_PLAYER,
    FAM_SETTINGS,
    FAM_SHORTCUT,
    FAM_WORLD,
    FAM_RECORDFILTER,
    FAM_PARTY,
    FAM_WEAPON,
    FAM_PLACEMENT,
    FAM_MISSION,
    FAM_MAP,
    FAM_MARKER,
    FAM_SOUND,
    FAM_CAMERA,
    FAM_DATABASE,
    FAM_MATH,
    FAM_DEBUG,
    FAM_BATTLE,
    FAM_SAVEABLE,
    FAM_OLSS,
    FAM_SECTOR,
    FAM_PRICE,
    FAM_ILLO,
    FAM_SESSIONINFO,
    FAM_VECTOR,
    FAM_CLUSTER,
    FAM_GUIELEM,
    FAM_DISPLAYMODES,
    FAM_GFXENGINE,
    FAM_OBJECT,
    FAM_OBJECTARRAY,
    FAM_PATHPROBE,
    FAM_OBJECTMEMBER,
    FAM_CMDGROUP,
    FAM_CONSOLE,
    FAM_COUNT
};

// "game flow functions", ...
const char* GameFamilyName(GameFamily family);

// A function of a family not built yet: every argument list passes the check, the usage is
// none, and a run fails the line with "<name>: not built yet (<family>)".
bool GamePlaceholderCall(GameFamily family, CScriptContext* context, CScriptLine* line, int16_t kind);

template <GameFamily F>
bool GamePlaceholder(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return GamePlaceholderCall(F, context, line, kind);
}
