// The player's mouse scheme and edge-scroll values.
#include "services/MouseCommands.h"

int16_t sMouseHandling = 0;
EdgeScrollParams g_EdgeScroll;
