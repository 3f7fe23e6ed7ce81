// The settings the program's command line sets.
#include "services/CommandLineSettings.h"

namespace {
CommandLineSettings s_settings;
}

CommandLineSettings& GetCommandLine()
{
    return s_settings;
}

void ResetCommandLine()
{
    s_settings = CommandLineSettings();
}
