// netpeer as separate processes on loopback: a host, two clients, one of them killed; a lobby where
// clients name themselves, get ready, talk and start the session.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A child process whose standard output the test reads line by line, waiting on the pipe.
class Peer
{
public:
    explicit Peer(std::vector<std::string> args)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> argv;
            static std::string program = NETPEER_PROGRAM;
            argv.push_back(program.data());
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        m_out = fds[0];
    }
    ~Peer()
    {
        stop(SIGKILL);
        if (m_out >= 0)
            close(m_out);
    }

    // Reads until a line containing the text arrived; false after 20 s or at the end of the output.
    bool waitFor(const std::string& text, std::string* line = nullptr)
    {
        for (int turns = 0; turns < 400; ++turns) {
            for (size_t end; (end = m_buffer.find('\n', m_scanned)) != std::string::npos;) {
                const std::string found = m_buffer.substr(m_scanned, end - m_scanned);
                m_scanned = end + 1;
                if (found.find(text) != std::string::npos) {
                    if (line)
                        *line = found;
                    return true;
                }
            }
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            char chunk[4096];
            const ssize_t n = read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
        return false;
    }
    // The text anywhere in the output so far or still to come, whatever was read before; false
    // after 20 s or at the end of the output.
    bool waitForText(const std::string& text)
    {
        for (int turns = 0; turns < 400; ++turns) {
            if (m_buffer.find(text) != std::string::npos)
                return true;
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            char chunk[4096];
            const ssize_t n = read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
        return false;
    }
    void stop(int signal)
    {
        if (m_pid > 0) {
            kill(m_pid, signal);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    const std::string& output() const { return m_buffer; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
    size_t m_scanned = 0;
};

int PortAfter(const std::string& line, const std::string& key)
{
    const size_t at = line.find(key);
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + key.size());
}

TEST(NetpeerEndToEnd, HostTwoClientsQueryAndALostClient)
{
    Peer host({"host", "--name", "demo", "--max", "4"});
    std::string hosting;
    ASSERT_TRUE(host.waitFor("hosting 'demo' on tcp ", &hosting)) << host.output();
    const int tcp = PortAfter(hosting, " tcp ");
    const int udp = PortAfter(hosting, " udp ");
    ASSERT_GT(tcp, 0);
    ASSERT_GT(udp, 0);
    const std::string address = "127.0.0.1:" + std::to_string(tcp);

    {
        Peer query({"query", "127.0.0.1:" + std::to_string(udp)});
        EXPECT_TRUE(query.waitFor("demo 1/4 v0 port " + std::to_string(tcp))) << query.output();
    }

    Peer first({"join", address});
    ASSERT_TRUE(first.waitFor("sThisPlayer(clientNo) = 1")) << first.output();
    ASSERT_TRUE(host.waitFor("socket: 1 playerid: 1")) << host.output();
    Peer second({"join", address});
    ASSERT_TRUE(second.waitFor("sThisPlayer(clientNo) = 2")) << second.output();
    ASSERT_TRUE(host.waitFor("socket: 2 playerid: 2")) << host.output();

    first.stop(SIGKILL);
    EXPECT_TRUE(host.waitFor("socket 1 ")) << host.output();
    {
        Peer query({"query", "127.0.0.1:" + std::to_string(udp)});
        EXPECT_TRUE(query.waitFor("demo 2/4 v0 port " + std::to_string(tcp))) << query.output();
    }
    host.stop(SIGTERM);
    EXPECT_TRUE(second.waitFor("session ended")) << second.output();
}

TEST(NetpeerEndToEnd, LobbyOnLoopback)
{
    Peer host({"host", "--name", "demo", "--max", "4", "--dedicated"});
    std::string hosting;
    ASSERT_TRUE(host.waitFor("hosting 'demo' on tcp ", &hosting)) << host.output();
    const std::string address = "127.0.0.1:" + std::to_string(PortAfter(hosting, " tcp "));

    Peer bob({"join", address, "--name", "Bob", "--ready", "--say", "hi", "--players", "3"});
    ASSERT_TRUE(bob.waitFor("sThisPlayer(clientNo) = 1")) << bob.output();
    ASSERT_TRUE(bob.waitFor("1:'Bob'")) << bob.output();
    Peer cleo({"join", address, "--name", "Cleo", "--start", "demo", "--players", "3"});
    ASSERT_TRUE(cleo.waitFor("sThisPlayer(clientNo) = 2")) << cleo.output();

    // Both clients see both names in the table.
    for (Peer* client : {&bob, &cleo}) {
        std::string table;
        ASSERT_TRUE(client->waitFor("2:'Cleo'", &table)) << client->output();
        EXPECT_NE(table.find("1:'Bob'"), std::string::npos) << table;
    }
    EXPECT_TRUE(host.waitForText("status: Player 'Bob' is ready...\n")) << host.output();
    EXPECT_TRUE(cleo.waitForText("chat: \\1<Bob> hi\n")) << cleo.output();
    EXPECT_TRUE(host.waitForText("start event: 1 'demo' 'demo'\n")) << host.output();
    EXPECT_TRUE(bob.waitForText("NETMSG_STARTSESSION 'demo' 'demo'\n")) << bob.output();
    EXPECT_TRUE(cleo.waitForText("NETMSG_STARTSESSION 'demo' 'demo'\n")) << cleo.output();
}

} // namespace
