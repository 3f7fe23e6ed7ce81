// Catching SIGINT and SIGTERM for a while, so long work can stop and undo itself instead of dying.
#pragma once

namespace platform {

// While one lives, SIGINT and SIGTERM only set a flag. The work polls it (from any thread) and
// takes it when it stops; a signal nobody took is raised again when the catcher goes, with the
// handlers that were there before.
class InterruptCatcher
{
public:
    InterruptCatcher();
    ~InterruptCatcher();
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

    // True once a signal came; async-signal-safe to poll.
    static bool requested();
    // Whether one came, and forgets it: the caller handles it.
    static bool take();
};

} // namespace platform
