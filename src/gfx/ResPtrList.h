// Named resource lists: the tables through which sprite sets, fonts and meshes are found by name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace km {

// What a named list holds: sprite sets and fonts (gResGfx), mesh sets (gResG3D). The list owns
// its resources and deletes them through this destructor.
class CResource
{
public:
    static constexpr uint32_t kPermanent = 0x1;

    CResource() = default;
    // A script's number of the resource finds nothing from here on.
    virtual ~CResource();
    CResource(const CResource&) = delete;
    CResource& operator=(const CResource&) = delete;

    bool isPermanent() const { return (resFlags & kPermanent) != 0; }
    void setPermanent(bool on) { resFlags = on ? (resFlags | kPermanent) : (resFlags & ~kPermanent); }
    // The number scripts hold for the resource (kind GfxResource), made on first use; 0 when the
    // numbers are used up.
    int32_t scriptHandle();

    uint32_t resFlags = 0;

private:
    int32_t m_scriptHandle = 0;
};

struct ResPtrEntry
{
    std::string name;
    CResource* resource = nullptr;
    int32_t value = 0;
};

// Entries in insertion order, names compared without regard to ASCII letter case.
class ResPtrList
{
public:
    ResPtrList() = default;
    virtual ~ResPtrList();
    ResPtrList(const ResPtrList&) = delete;
    ResPtrList& operator=(const ResPtrList&) = delete;

    // Deletes every resource and empties the list.
    virtual void clear() = 0;

    // The first entry of that name; null when none (or for a null name).
    ResPtrEntry* find(const char* name);
    // False, and nothing changes, when the name is already there (or null).
    bool add(const char* name, CResource* resource, int32_t value);
    // Erases every entry of that name; the resources are not deleted. True when one was erased.
    bool remove(const char* name);

    const std::vector<ResPtrEntry>& entries() const { return m_entries; }
    size_t size() const { return m_entries.size(); }

protected:
    void deleteAll();
    // Erases (and deletes) every entry whose resource is not kept; returns the entries left.
    int32_t removeUnkept(bool keepPermanent);

    std::vector<ResPtrEntry> m_entries;
};

// Sprite sets and fonts.
class ResPtrListGfx : public ResPtrList
{
public:
    ~ResPtrListGfx() override;
    void clear() override;
    // Level end: deletes the resources that are not permanent (all of them without the flag).
    int32_t removeTemporary(bool keepPermanent) { return removeUnkept(keepPermanent); }
};

// Mesh sets.
class ResPtrListG3D : public ResPtrList
{
public:
    ~ResPtrListG3D() override;
    void clear() override;
    int32_t removeTemporary(bool keepPermanent) { return removeUnkept(keepPermanent); }
};

extern ResPtrListGfx gResGfx;
extern ResPtrListG3D gResG3D;

} // namespace km
