// What the game state's mouse commands read of the player's options: the mouse scheme and the
// edge-scroll values, set by the options screens' script functions.
#pragma once
#include <cstdint>

// 0: the left button selects and the right button orders; 1: the left button does both;
// 2: scheme 0, but a pending order of the order menu is given with the left button and cancelled
// with the right one. Any other value turns every scheme-dependent step off.
extern int16_t sMouseHandling;

// The edge-scroll parameters: the step while the mouse is away from the edges, the largest step,
// the growth of the step per scroll step and the game milliseconds per scroll step.
struct EdgeScrollParams
{
    int16_t sMin = 32;
    int16_t sMax = 32;
    int16_t sIncrease = 0;
    int32_t sDelay = 500;
};
extern EdgeScrollParams g_EdgeScroll;
