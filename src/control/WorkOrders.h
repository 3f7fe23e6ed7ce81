// The work orders of CGroupOrders (control/GroupOrders.h) and what they need from the building
// placement.
#pragma once
#include <cstdint>
#include <functional>

namespace km {

// Filled by InstallComplexModels (units/ComplexModels.cpp).
struct WorkOrderHooks
{
    // The placement test of a building type's complex at the site; without it every site passes
    // the test (the site list and the way there are still checked).
    std::function<bool(int16_t type, int32_t x, int32_t y)> checkComplexPlacement;
};
WorkOrderHooks& GetWorkOrderHooks();
void ResetWorkOrderHooks();

} // namespace km
