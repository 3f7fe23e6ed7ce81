// The display adapters and their full-screen modes in the two back-buffer depths, built once at start-up.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace platform::render {
struct AdapterInfo;
}

struct DisplayModeRecord
{
    int16_t width = 0;
    int16_t height = 0;
    int16_t highestRate = 0;
    char name[34] = {};
    std::vector<int16_t> refreshRates; // ascending, duplicates kept
};

// Format lists: index 0 holds 32-bit colour modes (X8R8G8B8), index 1 16-bit colour modes (R5G6B5).
constexpr int kDisplayFormatCount = 2;

struct DisplayAdapterRecord
{
    int32_t versionLow = 0;
    int32_t versionHigh = 0;
    int16_t modeTotal = 0; // modes of both formats before sizes below 1024 x 768 were dropped
    char description[512] = {};
    char driver[512] = {};
    std::vector<std::vector<DisplayModeRecord>> formats;
};

class CDisplayModeList
{
public:
    virtual ~CDisplayModeList() = default;
    virtual bool build() = 0;

    std::vector<DisplayAdapterRecord> adapters;
    bool built = false;
};

// Builds its lists from the platform's adapter enumeration.
class CDisplayModeListD3D9 : public CDisplayModeList
{
public:
    using Source = std::function<bool(std::vector<platform::render::AdapterInfo>&)>;
    // The source defaults to platform::render::EnumerateAdapters; tests give their own.
    explicit CDisplayModeListD3D9(Source source = {});

    bool build() override { return InitDirect3D(); }
    // Lists the adapters and their modes once; later calls return true at once.
    bool InitDirect3D();

private:
    Source m_source;
};

int displayModes_getFormatCount(const CDisplayModeList* list, int adapter);
int displayModes_getVideoModeCount(const CDisplayModeList* list, int adapter, int format);
bool displayModes_getVideoMode(const CDisplayModeList* list, int adapter, int format, int mode,
                               int16_t* width = nullptr, int16_t* height = nullptr,
                               int16_t* highestRate = nullptr, const char** name = nullptr);
int displayModes_getVideoModeFreqCount(const CDisplayModeList* list, int adapter, int format, int mode);
int16_t displayModes_getVideoModeFreq(const CDisplayModeList* list, int adapter, int format, int mode,
                                      int index);
// Rate -1 accepts any rate of a listed size.
bool displayModes_isVideoModeValid(const CDisplayModeList* list, int adapter, int width, int height,
                                   int rate);
bool displayModes_getVideoModeIndices(const CDisplayModeList* list, int adapter, int format, int width,
                                      int height, int rate, int* modeIndex = nullptr,
                                      int* refreshIndex = nullptr);
// Answers also while the lists are being built.
int displayModes_findMode(const CDisplayModeList* list, int adapter, int format, int width, int height);
