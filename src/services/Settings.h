// The program's settings: the two video settings records, the values of "Tarvok.ini", the 16-bit
// pixel format and its colour masks, and the view width.
#pragma once
#include "kmgen_lib/StoredRecord.h"

#include <cstdint>
#include <string>

// One video settings file ("video-settings.txt" for full screen, "video-settings_w.txt" for the
// window). The initial values are the defaults; a key missing from the file keeps its field.
struct VideoSettings
{
    int32_t lWidth = 1024;
    int32_t lHeight = 768;
    int32_t lBitDepth = 32;
    int32_t lFourth = 1; // no key; the window code and the display-mode script class may set it
    int32_t lRefreshRate = 60;
    int32_t lVsync = 1;
    int32_t lSkipFrames = 0;
};

// The record's fields in their fixed order (seven signed 32-bit values).
constexpr auto kVideoSettingsRecord = km::rec::record<VideoSettings>(
    "videoSettings", km::rec::field("lWidth", &VideoSettings::lWidth),
    km::rec::field("lHeight", &VideoSettings::lHeight), km::rec::field("lBitDepth", &VideoSettings::lBitDepth),
    km::rec::field("lFourth", &VideoSettings::lFourth), km::rec::field("lRefreshRate", &VideoSettings::lRefreshRate),
    km::rec::field("lVsync", &VideoSettings::lVsync), km::rec::field("lSkipFrames", &VideoSettings::lSkipFrames));
static_assert(kVideoSettingsRecord.size == 28);

extern VideoSettings g_VideoSettingsFullScreen;
extern VideoSettings g_VideoSettingsWindow;
// The program starts in full-screen mode; the window code switches this at run time.
extern bool g_bFullScreen;

// The values of "Tarvok.ini" that no other subsystem keeps itself (the network's latency and
// ports go straight to gNetClientLatency, gPortSession and gPortUdp).
struct ProgramSettings
{
    int32_t lShadowMinification = 0;
    int32_t lForcedPixelFormat = -1;
    int32_t lScreenPosX = 0;
    int32_t lScreenPosY = 0;
    float fTexCorrection[4] = {}; // ftu1Incr, ftv1Incr, ftu2Incr, ftv2Incr
    float fVidmemUsage = 0.0f;
    int32_t lVidmemMax = 0; // megabytes
    int32_t lScreenShotFrames = 0;
    char szScreenShotFiles[256] = {};
    char szLanguage[3] = "en";        // the text language, the "%s" of the text data base paths
    char szLanguageSet[129] = "en";   // read by the script functions
    char szLanguageVoice[3] = "en";   // the voice language
};
extern ProgramSettings g_Settings;

// Reads one video settings file into the record. Lines are "key value..." with the keys
// "resolution" (width and height), "bitdepth", "refreshrate", "vsync" and "skipframes", in any
// letter case; other lines are ignored and a missing value reads as 0. A file that cannot be
// opened leaves the record as it is.
void ReadVideoSettings(VideoSettings& record, const char* fileName);

// One key of a settings file as text, read into a 256-character buffer (a longer value is cut
// there); the default when the key is missing.
std::string ReadSettingsKey(const std::string& file, const char* section, const char* key,
                            const char* defaultValue);
// The key's leading number (blanks, sign, digits or a float); a key without one keeps the value.
// Integers beyond 32 bits saturate.
void ReadSettingsInt(const std::string& file, const char* section, const char* key, const char* defaultValue,
                     int32_t& out);
void ReadSettingsFloat(const std::string& file, const char* section, const char* key, float& out);

// Colour masks of the 16-bit pixel format, set by SetPixelFormatMasks.
struct PixelFormatMasks
{
    uint32_t ulRedMask = 0x7c00;
    uint32_t ulGreenMask = 0x3e0;
    uint32_t ulBlueMask = 0x1f;
    uint32_t ulRedShift = 10;
    uint32_t ulGreenShift = 5;
    uint32_t ulRedUnit = 1024;
    uint32_t ulGreenUnit = 32;
    uint32_t ulBlueUnit = 1;
    uint32_t ulGreyStep = 0x421; // n times this is the grey of level n
};
extern PixelFormatMasks g_PixelFormatMasks;

// Ids 0 and 2 select 5-5-5, id 1 selects 5-6-5; any other id leaves the masks unchanged.
// Returns the grey step of the masks in force.
uint32_t SetPixelFormatMasks(int32_t id);

// The pixel-format id of the run (the image-file code reads it; the image converters read
// GetGfxPixelFormat).
extern int32_t g_lPixelFormat;

// The view width and its target value, read by the view code.
extern float g_fViewWidth;
extern float g_fViewWidthTarget;
