// Terminal checks and a single key press through termios.
#include "platform/Console.h"

#include <termios.h>
#include <unistd.h>

namespace platform {

bool StandardInputIsTerminal()
{
    return ::isatty(STDIN_FILENO) != 0;
}

void WaitForAnyKey()
{
    if (!StandardInputIsTerminal())
        return;
    termios saved{};
    const bool raw = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (raw) {
        termios keys = saved;
        keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        keys.c_cc[VMIN] = 1;
        keys.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &keys);
    }
    char key = 0;
    (void)::read(STDIN_FILENO, &key, 1);
    if (raw)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

} // namespace platform
