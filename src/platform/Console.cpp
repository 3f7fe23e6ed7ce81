// Terminal checks and a single key press through termios.
#include "platform/Console.h"

#include <cerrno>

#include <termios.h>
#include <unistd.h>

namespace platform {

bool StandardInputIsTerminal()
{
    return ::isatty(STDIN_FILENO) != 0;
}

namespace {

// One byte of standard input, raw when it is a terminal; -1 at the end of input.
int ReadOneByte()
{
    termios saved{};
    const bool raw = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (raw) {
        termios keys = saved;
        keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        keys.c_cc[VMIN] = 1;
        keys.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &keys);
    }
    unsigned char key = 0;
    ssize_t got;
    do
        got = ::read(STDIN_FILENO, &key, 1);
    while (got < 0 && errno == EINTR);
    if (raw)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return got == 1 ? key : -1;
}

} // namespace

void WaitForAnyKey()
{
    if (StandardInputIsTerminal())
        (void)ReadOneByte();
}

int ReadKeyPress()
{
    return ReadOneByte();
}

} // namespace platform
