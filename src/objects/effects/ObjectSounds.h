// Sounds heard where they happen: at map points, attached to objects, delayed, and the sound lists
// of object types, placed by the listener, the fog of war and each object's hearing range.
#pragma once
#include "media/SoundManager.h"
#include "objects/record/Object.h"
#include "objects/ops/StateSync.h" // CMDFLAG_LOOPSOUND

#include <cstddef>
#include <cstdint>

namespace km {

// Item data base column of a looped object sound's fade-in (element 0) and fade-out (1) times, ms.
constexpr int16_t IDB_COL_SOUND_FADE = 193;

// Attenuation by distance: 1 up to near, falling linearly to 0 at far, 0 beyond.
float SoundAttenuation(double distance, int32_t nearRange, int32_t farRange);

class CObjectSoundLayer : public CSoundPositionalLayer
{
public:
    bool playAt(CSoundManager& manager, int32_t slot, int32_t x, int32_t y, int16_t objectNumber) override;
    bool playGlobal(CSoundManager& manager, int32_t slot, _OBJECT* object) override;
    bool stopAtObject(CSoundManager& manager, int32_t slot, _OBJECT* object) override;
    void updateSfxVolumes(CSoundManager& manager) override;
    void update(CSoundManager& manager, int32_t elapsedMs, int32_t nowMs) override;
    void detachObject(CSoundManager& manager, _OBJECT* object) override;
    int16_t objectNumber(const _OBJECT* object) const override;
    void releaseSound(CSoundBase& sound) override;
    void playTypeSound(CSoundManager& manager, int16_t column, _OBJECT* object, int16_t row) override;
    bool isTypeSoundPlaying(CSoundManager& manager, int16_t column, _OBJECT* object) override;
    void stopTypeSounds(CSoundManager& manager, int16_t column, _OBJECT* object) override;

    // The volume of a looped sound from its objects (or its fixed position) and its fade level.
    void applyLoopVolume(CSoundManager& manager, int32_t slot);
};

CObjectSoundLayer& GetObjectSoundLayer();

// A client executes the host's 800 (slot, x, y, object), 801 and 802 (object, slot): the payload
// follows the 16-bit id. A host number without an object of this machine skips the message after
// the network log's "hostobjnr" line; a wrong length changes nothing and logs one "[E]" line.
bool ReceiveObjectSoundMessage(int16_t id, const uint8_t* payload, size_t length);

// Makes the layer the game sound manager's and fills what reaches it: the event lines' sound
// lists, the detaching of dying, frozen and freed objects, the unit voices of kills, squad stops
// and group commands, and the client receivers of 800 to 802.
void InstallObjectSounds();

} // namespace km
