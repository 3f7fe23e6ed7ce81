// Small helpers several subsystems call: the 16-bit display colour, vector lengths, the selected
// object the HUD details, the music switch and the debug grid of flag words.
#pragma once
#include <cstdint>

struct PureGfx;

namespace km {

class CItemDb;
struct CTrackedObject;

// The red, green and blue masks and the red and green shifts of the display's 16-bit format,
// set by the shell when it picks the format (5-5-5, the shell's default, until then).
struct PixelFormatMasks
{
    uint32_t red = 0x7C00, green = 0x3E0, blue = 0x1F;
    int32_t redShift = 10, greenShift = 5;
};
void SetPixelFormatMasks(const PixelFormatMasks& masks);
const PixelFormatMasks& GetPixelFormatMasks();

// Opaque, every channel the 5-bit value times 8.
uint32_t Color16ToARGB(uint16_t pixel);

float GetVectorLength3D(float x, float y, float z);
int32_t GetVectorLength3DInt(int32_t x, int32_t y, int32_t z);

// What unit control tells the library about the current selection.
class SelectionServices
{
public:
    virtual ~SelectionServices() = default;
    // The object of the selection list's node at the position (0 first), null past the end.
    virtual CTrackedObject* getSelected(int32_t position) = 0;
    // The item data base the object types are read from; null while none is loaded.
    virtual const CItemDb* getItemDb() = 0;
};
void SetSelectionServices(SelectionServices* services);

// The first selected object, or the second when the first one's type has column 102 set.
CTrackedObject* GetFirstSelectedObject();
// The chosen object's type row, 0 when nothing is selected.
int16_t GetFirstSelectedType();

// The sound manager's streams, as the music switch drives them.
class MusicServices
{
public:
    virtual ~MusicServices() = default;
    virtual void fadeInStream(int32_t slot, int32_t ms) = 0;
    virtual void fadeOutStream(int32_t slot, int32_t ms) = 0;
    virtual void startStream(int32_t slot, float volume) = 0;
    virtual int32_t getSlotCount() = 0;
    // Restarts the sound of the slot; false when the slot holds none.
    virtual bool restartSound(int32_t slot) = 0;
};
void SetMusicServices(MusicServices* services);

// 1: the second stream fades out while the first fades in; 2: the first fades out and the second
// starts over. Other modes do nothing.
void SwitchMusicMode(int32_t mode);

// One cell of 16 x scale pixels per value, each flag drawn as a small picture of the standard
// debug graphics (through the graphics engine's services); answers the row count.
int32_t DrawDebugValueGrid(const uint32_t* values, uint32_t mask, int32_t columns, int32_t rows, int32_t x,
                           int32_t y, float scale);

} // namespace km
