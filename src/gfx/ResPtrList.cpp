// Named resource lists: lookup without regard to letter case, ownership of the resources.
#include "gfx/ResPtrList.h"

#include "platform/TextCase.h"
#include "services/GameHandleRegistry.h"

#include <cstddef>

namespace km {

ResPtrListGfx gResGfx;
ResPtrListG3D gResG3D;

CResource::~CResource()
{
    if (m_scriptHandle)
        CGameHandleRegistry::remove(m_scriptHandle);
}

int32_t CResource::scriptHandle()
{
    if (!m_scriptHandle)
        m_scriptHandle = CGameHandleRegistry::add(GameHandleKind::GfxResource, this);
    return m_scriptHandle;
}

ResPtrList::~ResPtrList() = default;

ResPtrEntry* ResPtrList::find(const char* name)
{
    if (!name)
        return nullptr;
    for (ResPtrEntry& entry : m_entries)
        if (platform::EqualNoCase(entry.name, name))
            return &entry;
    return nullptr;
}

bool ResPtrList::add(const char* name, CResource* resource, int32_t value)
{
    if (!name || find(name))
        return false;
    m_entries.push_back({name, resource, value});
    return true;
}

bool ResPtrList::remove(const char* name)
{
    if (!name)
        return false;
    const size_t before = m_entries.size();
    std::erase_if(m_entries, [&](const ResPtrEntry& e) { return platform::EqualNoCase(e.name, name); });
    return m_entries.size() != before;
}

void ResPtrList::deleteAll()
{
    // One entry at a time from the front: a resource's destructor may look into the list.
    while (!m_entries.empty()) {
        CResource* resource = m_entries.front().resource;
        m_entries.erase(m_entries.begin());
        delete resource;
    }
}

int32_t ResPtrList::removeUnkept(bool keepPermanent)
{
    size_t i = 0;
    while (i < m_entries.size()) {
        CResource* resource = m_entries[i].resource;
        if (keepPermanent && resource && resource->isPermanent()) {
            ++i;
            continue;
        }
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
        delete resource;
    }
    return static_cast<int32_t>(m_entries.size());
}

// The destructors free the names only: resources go with clear() at the program's exit, while the
// engines they belong to still exist.
ResPtrListGfx::~ResPtrListGfx() = default;

void ResPtrListGfx::clear()
{
    deleteAll();
}

ResPtrListG3D::~ResPtrListG3D() = default;

void ResPtrListG3D::clear()
{
    deleteAll();
}

} // namespace km
