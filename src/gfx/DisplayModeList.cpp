// Filing the enumerated display modes and the queries over the lists.
#include "gfx/DisplayModeList.h"

#include "platform/DebugOutput.h"
#include "platform/render/DisplayModes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using platform::render::AdapterInfo;
using platform::render::PixelFormat;

namespace {

// Collects the display adapters and their modes once and answers index-based queries on the
// result. InitDirect3D first makes a record for each adapter with both format lists in place, then
// hands the modes to FileMode, which merges refresh rates of the same size, and finally sorts the
// rates and sets built. Most queries go through Modes and Mode, which check every index and find
// nothing until built is set. displayModes_findMode leaves out that test because FileMode needs it
// during the build.
constexpr uint32_t kVendorNvidia = 0x10DE;

// Cuts text that is too long and always ends it with a zero: a 512-byte field takes at most 511
// characters. The size must be at least 1, since size - 1 would wrap round at 0.
void CopyText(char* dst, size_t size, const std::string& src)
{
    const size_t n = std::min(size - 1, src.size());
    std::memcpy(dst, src.data(), n);
    dst[n] = 0;
}

// Checks the index but not built, which lets displayModes_findMode use it while the lists are
// filling.
const DisplayAdapterRecord* Adapter(const CDisplayModeList* list, int adapter)
{
    if (!list || adapter < 0 || static_cast<size_t>(adapter) >= list->adapters.size())
        return nullptr;
    return &list->adapters[adapter];
}

// Adds the built test and the format range to the adapter check, so callers need only test for
// null.
const std::vector<DisplayModeRecord>* Modes(const CDisplayModeList* list, int adapter, int format)
{
    if (!list || !list->built)
        return nullptr;
    const DisplayAdapterRecord* a = Adapter(list, adapter);
    if (!a || format < 0 || static_cast<size_t>(format) >= a->formats.size())
        return nullptr;
    return &a->formats[format];
}

const DisplayModeRecord* Mode(const CDisplayModeList* list, int adapter, int format, int mode)
{
    const auto* modes = Modes(list, adapter, format);
    if (!modes || mode < 0 || static_cast<size_t>(mode) >= modes->size())
        return nullptr;
    return &(*modes)[mode];
}

void FileMode(CDisplayModeList& list, int adapter, int format, int width, int height, int rate)
{
    // Not range-checked: the adapter record and its format lists must exist before the first mode
    // is filed.
    auto& modes = list.adapters[adapter].formats[format];
    const int index = displayModes_findMode(&list, adapter, format, width, height);
    const auto r = static_cast<int16_t>(rate);
    // A known size gains only a rate. 1280x1024 at 60 and then at 75 stays one record with two
    // rates and a highest rate of 75.
    if (index >= 0) {
        modes[index].refreshRates.push_back(r);
        modes[index].highestRate = std::max(modes[index].highestRate, r);
        return;
    }
    // Either side being too small drops the mode: 1280x720 goes because of its height, 1024x768
    // stays.
    if (width < 1024 || height < 768)
        return;
    DisplayModeRecord record;
    record.width = static_cast<int16_t>(width);
    record.height = static_cast<int16_t>(height);
    record.highestRate = r;
    std::snprintf(record.name, sizeof record.name, "%dx%d", width, height);
    record.refreshRates.push_back(r);
    modes.push_back(std::move(record));
}

} // namespace

CDisplayModeListD3D9::CDisplayModeListD3D9(Source source) : m_source(std::move(source))
{
    // An empty source is replaced here, so InitDirect3D can call it without a test.
    if (!m_source)
        m_source = platform::render::EnumerateAdapters;
}

bool CDisplayModeListD3D9::InitDirect3D()
{
    // A second build would renumber or free records whose indices and name pointers callers may
    // still hold.
    if (built)
        return true;
    std::vector<AdapterInfo> found;
    // On failure built stays false and the adapters are untouched, so a later call tries again.
    if (!m_source(found)) {
        platform::DebugOutput("Error initializing D3D.\n");
        return false;
    }
    // Starting empty keeps record a in step with found[a] in the second loop.
    adapters.clear();
    for (const AdapterInfo& info : found) {
        DisplayAdapterRecord record;
        CopyText(record.description, sizeof record.description, info.description);
        CopyText(record.driver, sizeof record.driver, info.driver);
        const uint32_t low = static_cast<uint32_t>(info.driverVersion);
        // For this vendor the low 16 bits are split as a decimal number: 9371 becomes 93 and 71.
        // Other vendors get the upper and lower 32 bits as they are.
        if (info.vendorId == kVendorNvidia) {
            const uint32_t build = low & 0xFFFF;
            record.versionHigh = static_cast<int32_t>(build / 100);
            record.versionLow = static_cast<int32_t>(build % 100);
        } else {
            record.versionHigh = static_cast<int32_t>(info.driverVersion >> 32);
            record.versionLow = static_cast<int32_t>(low);
        }
        record.formats.resize(kDisplayFormatCount);
        adapters.push_back(std::move(record));
    }
    // The order must match the list indices that callers pass as format.
    static const PixelFormat kFormats[kDisplayFormatCount] = {PixelFormat::X8R8G8B8, PixelFormat::R5G6B5};
    for (size_t a = 0; a < found.size(); ++a) {
        int total = 0;
        for (int f = 0; f < kDisplayFormatCount; ++f) {
            for (const auto& mode : found[a].modes) {
                // Modes in any other pixel format are neither filed nor counted.
                if (mode.format != kFormats[f])
                    continue;
                // Counts enumerated modes, not records: one size at three rates adds three.
                ++total;
                FileMode(*this, static_cast<int>(a), f, mode.width, mode.height, mode.refreshRate);
            }
        }
        // Capped at 32767, the most the 16-bit field holds.
        adapters[a].modeTotal = static_cast<int16_t>(std::min(total, 0x7FFF));
        // Rates were appended in enumeration order; sorting makes rate index 0 the lowest. The
        // sizes themselves keep the order in which they were found.
        for (auto& modes : adapters[a].formats)
            for (auto& mode : modes)
                std::sort(mode.refreshRates.begin(), mode.refreshRates.end());
    }
    // Set last, so the queries that test it never see half-filled lists.
    built = true;
    return true;
}

int displayModes_getFormatCount(const CDisplayModeList* list, int adapter)
{
    const DisplayAdapterRecord* a = list && list->built ? Adapter(list, adapter) : nullptr;
    return a ? static_cast<int>(a->formats.size()) : 0;
}

int displayModes_getVideoModeCount(const CDisplayModeList* list, int adapter, int format)
{
    const auto* modes = Modes(list, adapter, format);
    return modes ? static_cast<int>(modes->size()) : 0;
}

bool displayModes_getVideoMode(const CDisplayModeList* list, int adapter, int format, int mode,
                               int16_t* width, int16_t* height, int16_t* highestRate, const char** name)
{
    const DisplayModeRecord* m = Mode(list, adapter, format, mode);
    if (!m)
        return false;
    // Each output may be null, and none is written when the mode does not exist. The name points
    // into the record itself, not to a copy.
    if (width)
        *width = m->width;
    if (height)
        *height = m->height;
    if (highestRate)
        *highestRate = m->highestRate;
    if (name)
        *name = m->name;
    return true;
}

int displayModes_getVideoModeFreqCount(const CDisplayModeList* list, int adapter, int format, int mode)
{
    const DisplayModeRecord* m = Mode(list, adapter, format, mode);
    return m ? static_cast<int>(m->refreshRates.size()) : 0;
}

int16_t displayModes_getVideoModeFreq(const CDisplayModeList* list, int adapter, int format, int mode,
                                      int index)
{
    const DisplayModeRecord* m = Mode(list, adapter, format, mode);
    // An unknown mode or index gives 0 in place of a rate.
    if (!m || index < 0 || static_cast<size_t>(index) >= m->refreshRates.size())
        return 0;
    return m->refreshRates[index];
}

bool displayModes_isVideoModeValid(const CDisplayModeList* list, int adapter, int width, int height, int rate)
{
    // The adapter is checked here because the loop below indexes the vector directly.
    if (!list || !list->built || !Adapter(list, adapter))
        return false;
    for (const auto& modes : list->adapters[adapter].formats) {
        for (const auto& m : modes) {
            if (m.width != width || m.height != height)
                continue;
            if (rate == -1)
                return true;
            return std::find(m.refreshRates.begin(), m.refreshRates.end(), rate) != m.refreshRates.end();
        }
    }
    return false;
}

bool displayModes_getVideoModeIndices(const CDisplayModeList* list, int adapter, int format, int width,
                                      int height, int rate, int* modeIndex, int* refreshIndex)
{
    const auto* modes = Modes(list, adapter, format);
    if (!modes)
        return false;
    for (size_t i = 0; i < modes->size(); ++i) {
        const DisplayModeRecord& m = (*modes)[i];
        if (m.width != width || m.height != height)
            continue;
        int found = -1;
        // Any rate will do, so the first one is reported, the lowest after sorting.
        if (rate == -1) {
            found = 0;
        } else {
            // Repeated rates yield the first position: in 60, 60, 75 a search for 60 gives 0 and
            // for 75 gives 2.
            const auto it = std::find(m.refreshRates.begin(), m.refreshRates.end(), rate);
            if (it != m.refreshRates.end())
                found = static_cast<int>(it - m.refreshRates.begin());
        }
        // The size exists without this rate; both outputs stay unwritten unless a later record
        // matches.
        if (found < 0)
            continue;
        if (modeIndex)
            *modeIndex = static_cast<int>(i);
        if (refreshIndex)
            *refreshIndex = found;
        return true;
    }
    return false;
}

// Returns -1 when nothing fits, since 0 is a valid index. FileMode adds a size only after this
// search fails, so a list holds each size once.
int displayModes_findMode(const CDisplayModeList* list, int adapter, int format, int width, int height)
{
    const DisplayAdapterRecord* a = Adapter(list, adapter);
    if (!a || format < 0 || static_cast<size_t>(format) >= a->formats.size())
        return -1;
    const auto& modes = a->formats[format];
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i].width == width && modes[i].height == height)
            return static_cast<int>(i);
    return -1;
}
