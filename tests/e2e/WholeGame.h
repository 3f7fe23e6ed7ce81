// Whole games of the demo level run by the real program, headless on a fixed frame step with their
// state traces on: a dedicated host with clients over loopback, a single-player game driven
// through the command file, and the comparison of two traces tick by tick with a report of where
// and in which objects they first part.
#pragma once
#include "e2e/OwnDemo.h"
#include "support/ChildRunner.h"
#include "support/DemoCopy.h"
#include "support/LoopbackPort.h"
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace wholegame {

// One line of a state trace: a world tick ("tick"), or a moment outside the ticks ("saved",
// "loaded"; no full sum).
struct TraceLine
{
    std::string what;
    int tick = 0;
    int objects = 0;
    uint32_t crc = 0;
    uint32_t full = 0;
    std::string text;
};

// An object of a position block: "pos <uid> <x> <y> party <p> type <row> oid <n>".
struct Placed
{
    int x = 0, y = 0, party = 0, type = 0;
};

struct Trace
{
    std::vector<TraceLine> lines;
    // The position blocks by the tick they follow: uid -> object.
    std::map<int, std::map<uint32_t, Placed>> blocks;
};

inline Trace ReadTrace(const std::string& path)
{
    Trace trace;
    std::istringstream in(testsupport::ReadFile(path));
    int tick = -1;
    for (std::string text; std::getline(in, text);) {
        TraceLine l;
        char what[16] = {};
        unsigned crc = 0, full = 0, uid = 0;
        Placed p;
        if (std::sscanf(text.c_str(), "tick %d objects %d crc %x full %x", &l.tick, &l.objects, &crc, &full) == 4) {
            l.what = "tick";
            tick = l.tick;
        } else if (std::sscanf(text.c_str(), "%15s tick %d objects %d crc %x", what, &l.tick, &l.objects, &crc) == 4) {
            l.what = what;
        } else if (std::sscanf(text.c_str(), "pos %u %d %d party %d type %d", &uid, &p.x, &p.y, &p.party, &p.type) == 5) {
            trace.blocks[tick][uid] = p;
            continue;
        } else {
            continue;
        }
        l.crc = crc;
        l.full = full;
        l.text = text;
        trace.lines.push_back(l);
    }
    return trace;
}

// The objects of the last position block of a trace.
inline std::map<uint32_t, Placed> LastBlock(const Trace& trace)
{
    return trace.blocks.empty() ? std::map<uint32_t, Placed>() : trace.blocks.rbegin()->second;
}

// The tick lines of the last level the trace shows (every level start sets the tick back), by tick.
inline std::map<int, TraceLine> LevelTicks(const Trace& trace)
{
    std::map<int, TraceLine> ticks;
    int previous = -1;
    for (const TraceLine& l : trace.lines) {
        if (l.what != "tick")
            continue;
        if (l.tick < previous)
            ticks.clear();
        ticks[l.tick] = l;
        previous = l.tick;
    }
    return ticks;
}

inline int LastTick(const Trace& trace)
{
    for (auto it = trace.lines.rbegin(); it != trace.lines.rend(); ++it)
        if (it->what == "tick")
            return it->tick;
    return -1;
}

// The objects in which two position blocks differ: uids only one side holds, and uids both hold of
// another party or type, or with `places` at another place (peers place objects each their own way).
inline std::string DifferingObjects(const std::map<uint32_t, Placed>& a, const std::map<uint32_t, Placed>& b,
                                    const char* aName, const char* bName, bool places)
{
    std::ostringstream out;
    const auto describe = [&](const char* side, uint32_t uid, const Placed& p) {
        out << "  " << side << " uid " << uid << " (0x" << std::hex << uid << std::dec << ") party " << p.party
            << " type " << p.type << " at " << p.x << "," << p.y << "\n";
    };
    for (const auto& [uid, p] : a) {
        const auto it = b.find(uid);
        if (it == b.end())
            describe(aName, uid, p);
        else if (it->second.party != p.party || it->second.type != p.type ||
                 (places && (it->second.x != p.x || it->second.y != p.y))) {
            describe(aName, uid, p);
            describe(bName, uid, it->second);
        }
    }
    for (const auto& [uid, p] : b)
        if (!a.count(uid))
            describe(bName, uid, p);
    return out.str();
}

// Compares the ticks both traces hold (from `from` on, before `to`): the object count and the
// agreed sum, and with `full` the full sum too. Empty when they agree; otherwise the first tick
// that differs, both lines, and the objects that differ in the first position blocks both wrote
// at or after it. `compared` counts the ticks compared.
inline std::string FirstDisagreement(const Trace& reference, const Trace& other, bool full, size_t* compared = nullptr,
                                     int from = 0, int to = 0x7fffffff, const char* refName = "host",
                                     const char* otherName = "client")
{
    const std::map<int, TraceLine> a = LevelTicks(reference), b = LevelTicks(other);
    size_t n = 0;
    for (const auto& [tick, line] : b) {
        if (tick < from || tick >= to)
            continue;
        const auto it = a.find(tick);
        if (it == a.end())
            continue;
        const TraceLine& r = it->second;
        if (r.objects == line.objects && r.crc == line.crc && (!full || r.full == line.full)) {
            ++n;
            continue;
        }
        std::ostringstream out;
        out << "the traces part at tick " << tick << " after " << n << " agreeing ticks\n  " << refName << ": "
            << r.text << "\n  " << otherName << ": " << line.text << "\n";
        for (const auto& [at, objects] : other.blocks) {
            const auto block = reference.blocks.find(at);
            if (at < tick || block == reference.blocks.end())
                continue;
            const std::string differing = DifferingObjects(block->second, objects, refName, otherName, full);
            out << "objects that differ at tick " << at
                << (differing.empty() ? (full ? ": none by uid, party, type and place\n" : ": none by uid, party and type\n")
                                      : ":\n")
                << differing;
            break;
        }
        if (compared)
            *compared = n;
        return out.str();
    }
    if (compared)
        *compared = n;
    return std::string();
}

// The environment of a headless game on a fixed frame step with its trace.
inline testsupport::ChildOptions GameOptions(const std::string& trace)
{
    testsupport::ChildOptions options;
    options.env = {{"KM_HEADLESS", "1"},
                   {"SDL_VIDEODRIVER", "dummy"},
                   {"SDL_AUDIODRIVER", "dummy"},
                   {"KM_FIXED_FRAME_MS", "16"},
                   {"KM_STATE_TRACE", trace}};
    return options;
}

// Polls until done() holds, the child ends or the deadline (which only ends a hang) passes,
// reading the child's output meanwhile so that it never blocks on a full pipe.
inline bool WaitWhileRunning(testsupport::ChildRunner& child, const std::function<bool()>& done, int deadlineMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    while (std::chrono::steady_clock::now() < until) {
        if (done())
            return true;
        if (!child.running())
            return done();
        child.waitForOutput("\n\x01", 100);
    }
    return done();
}

// A dedicated server hosting the demo level and clients joining it over loopback, each in its
// own copy of the installation (its "Tarvok.ini" as built, with the test's ports); the last client
// to join starts the level. Each keeps its trace in the test's folder.
class Session
{
public:
    Session(const testsupport::TempDir& dir, int clients) : m_dir(dir)
    {
        m_tcp = testsupport::FreeLoopbackPort(SOCK_STREAM);
        m_udp = testsupport::FreeLoopbackPort(SOCK_DGRAM);
        for (int i = 0; i <= clients; ++i) {
            const std::string name = i == 0 ? "host" : "client" + std::to_string(i);
            m_installs.push_back(dir / name);
            m_traces.push_back(dir / (name + ".trace"));
            testsupport::CopyDemoInstallation(e2e::BuiltDemo(), m_installs.back(), false);
            m_portsSet = testsupport::SetInstallationPorts(m_installs.back(), m_tcp, m_udp) && m_portsSet;
        }
    }

    // An environment variable of one player's program (0 the host), set before start().
    void setEnv(size_t player, const std::string& key, const std::string& value) { m_env[player][key] = value; }

    // Starts the host, then the clients one after another (each once the one before has its player
    // number); false with the reason in `why` when one does not get that far.
    bool start(std::string& why, int deadlineMs = 120000)
    {
        if (m_tcp <= 0 || m_udp <= 0 || !m_portsSet) {
            why = "no free loopback ports, or an installation without its port keys";
            return false;
        }
        m_players.push_back(std::make_unique<testsupport::ChildRunner>(
            m_installs[0] + "/Tarvok", std::vector<std::string>{"-ds:demo", "-lfi"}, GameOptions(m_traces[0])));
        if (!m_players[0]->waitForOutput("  vfps: ", deadlineMs)) {
            why = "the host did not start: " + m_players[0]->output();
            return false;
        }
        for (size_t i = 1; i < m_installs.size(); ++i) {
            std::ofstream script(m_installs[i] + "/scripts/join.script");
            script << "game::recordSession(\"127.0.0.1\", " << m_tcp << ", \"" << recording(i) << "\");\n";
            if (i + 1 == m_installs.size())
                script << "game::startSession(\"demo\", \"demo\");\n";
            script.close();
            testsupport::ChildOptions options = GameOptions(m_traces[i]);
            for (const auto& [key, value] : m_env[i])
                options.env[key] = value;
            m_players.push_back(std::make_unique<testsupport::ChildRunner>(
                m_installs[i] + "/Tarvok", std::vector<std::string>{"-nosound", "-lf", "-rf:scripts/join.script"},
                options));
            if (i + 1 == m_installs.size())
                break;
            const std::string numbered = "sThisPlayer(clientNo) = " + std::to_string(i);
            if (!WaitWhileRunning(*m_players[i], [&] { return log(i).find(numbered) != std::string::npos; },
                                  deadlineMs)) {
                why = "client " + std::to_string(i) + " got no player number:\n" + log(i);
                return false;
            }
        }
        return true;
    }

    // Waits until every player's trace reached the host tick (a client's lines carry the host's
    // ticks) or one of them ended. A client whose session the host ended first (the level's end)
    // counts as there: it traces a tick only once the next package runs, so its last ticks may
    // never come.
    bool waitForTick(int tick, int deadlineMs)
    {
        for (size_t i = 0; i < m_players.size(); ++i) {
            const auto there = [&] {
                return LastTick(ReadTrace(m_traces[i])) >= tick ||
                       (i > 0 && log(i).find("processing GCC_STOPSESSION") != std::string::npos);
            };
            if (!WaitWhileRunning(*m_players[i], there, deadlineMs))
                return false;
        }
        return true;
    }

    // Stops the clients, then the host; the exit statuses, host first.
    std::vector<int> stop()
    {
        std::vector<int> statuses(m_players.size(), -1);
        for (size_t i = m_players.size(); i-- > 0;)
            statuses[i] = m_players[i]->stop(SIGINT);
        return statuses;
    }

    size_t players() const { return m_installs.size(); }
    std::string log(size_t i) const { return testsupport::ReadFile(m_installs[i] + "/TKLog.txt"); }
    Trace trace(size_t i) const { return ReadTrace(m_traces[i]); }
    const std::string& install(size_t i) const { return m_installs[i]; }
    std::string recording(size_t i) const { return m_dir / ("client" + std::to_string(i) + ".rpl"); }
    testsupport::ChildRunner& player(size_t i) { return *m_players[i]; }

private:
    const testsupport::TempDir& m_dir;
    int m_tcp = -1, m_udp = -1;
    bool m_portsSet = true;
    std::vector<std::string> m_installs, m_traces;
    std::vector<std::unique_ptr<testsupport::ChildRunner>> m_players;
    std::map<size_t, std::map<std::string, std::string>> m_env;
};

// The level start of the menu's "Play" in the installation's menu script; empty without one.
inline std::string PlayCall(const std::string& install)
{
    const std::string script = testsupport::ReadFile(install + "/scripts/menu.script");
    const size_t function = script.find("function menu_play()");
    const size_t call = function == std::string::npos ? function : script.find("game::startMap(", function);
    return call == std::string::npos ? std::string() : script.substr(call, script.find('\n', call) - call);
}

// A single-player game of an installation, started by a script of its own that first unlocks
// developer mode (three presses of its key command), so that the game runs the command file.
class SinglePlayer
{
public:
    SinglePlayer(const std::string& install, const std::string& trace, const std::string& line)
        : m_install(install), m_trace(trace)
    {
        std::ofstream script(install + "/scripts/whole.script", std::ios::trunc);
        for (int i = 0; i < 3; ++i)
            script << "msg::post(50, 32767);\n";
        script << line << "\n";
        script.close();
        m_game = std::make_unique<testsupport::ChildRunner>(
            install + "/Tarvok", std::vector<std::string>{"-nosound", "-lf", "-rf:scripts/whole.script"},
            GameOptions(trace));
    }

    // Runs script text in the game at its next look at the command file (renamed into place, so
    // the game never reads half of it); true once the game took it.
    bool command(const std::string& text, int deadlineMs = 60000)
    {
        const std::string file = m_install + "/cmd.script";
        const auto gone = [&] { return !std::filesystem::exists(file); };
        if (!WaitWhileRunning(*m_game, gone, deadlineMs))
            return false;
        std::ofstream(file + ".new", std::ios::binary) << text;
        std::filesystem::rename(file + ".new", file);
        return WaitWhileRunning(*m_game, gone, deadlineMs);
    }

    bool waitForTick(int tick, int deadlineMs)
    {
        return WaitWhileRunning(*m_game, [&] { return LastTick(ReadTrace(m_trace)) >= tick; }, deadlineMs);
    }

    Trace trace() const { return ReadTrace(m_trace); }
    std::string log() const { return testsupport::ReadFile(m_install + "/TKLog.txt"); }
    testsupport::ChildRunner& child() { return *m_game; }

private:
    std::string m_install, m_trace;
    std::unique_ptr<testsupport::ChildRunner> m_game;
};

} // namespace wholegame
