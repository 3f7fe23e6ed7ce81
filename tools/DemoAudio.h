// The demo installation's sounds: GUI sounds as WAV and the menu music loop as Ogg Vorbis,
// synthesised here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace demo {

constexpr int kSoundRate = 22050;
constexpr int kMusicRate = 22050;
// The music loop: four bars of 4/4 at 120 beats a minute.
constexpr int kMusicSeconds = 8;

// Mono 16-bit samples at kSoundRate.
std::vector<int16_t> SynthClick();
std::vector<int16_t> SynthHover();
std::vector<int16_t> SynthOpen();
// A building falling in: low rumbling noise under three falling thuds, 1.2 s.
std::vector<int16_t> SynthCollapse();
// Interleaved stereo 16-bit samples at kMusicRate, kMusicSeconds long; its end joins its start.
std::vector<int16_t> SynthMusicLoop();

// A synthesised line of speech: syllables of a vowel-like tone at the MIDI pitch, falling for a
// unit's death.
std::vector<int16_t> SynthVoice(int pitch, int syllables, bool falling);

// The voices of the demo's units and announcer, as the misc text data base lists them.
struct VoiceFile
{
    std::string path; // below the demo folder
    int pitch;
    int syllables;
    bool falling;
};
const std::vector<VoiceFile>& DemoVoiceFiles();

// Writes "SFX/gui/click.wav", "hover.wav", "open.wav", the voices and "music/menu.ogg" below the folder.
bool WriteDemoSounds(const std::string& demoDir, std::string* error);
bool WriteDemoMusic(const std::string& demoDir, std::string* error);

} // namespace demo
