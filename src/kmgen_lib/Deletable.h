// The common base of things that are deleted through a base pointer (the cells of a sector grid).
#pragma once

namespace km {

class CDeletable
{
public:
    CDeletable() = default;
    CDeletable(const CDeletable&) = default;
    CDeletable& operator=(const CDeletable&) = default;
    virtual ~CDeletable() = default;
};

} // namespace km
