// The operation codes of the engine's drawing pipe, as the drawing tests read the pipe back.
#pragma once
#include <cstdint>

namespace testsupport::pipeop {

constexpr int16_t kDrawMode = 0, kColour = 1, kMask = 11;
constexpr int16_t kRect = 203, kFrame = 204, kLine = 205, kCircle = 207, kDisc = 209, kShape = 215, kImage = 216,
                  kText = 218;

} // namespace testsupport::pipeop
