// Synthesis of the GUI sounds and the menu music loop.
#include "tools/DemoAudio.h"

#include "tools/DemoCanvas.h"
#include "media/SoundWriters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace demo {

namespace {

// Builds sounds as float samples and writes them out as 16-bit files. The short sounds start from
// a silent buffer, add decaying tones and in some cases noise, and are converted once at the end,
// so layers can be summed freely before they are clipped. The music loop mixes its notes into a
// left and a right buffer and interleaves them last. Noise starts from fixed seeds, so each run
// gives the same samples. The writers stop at the first failure and put the reason in the error
// string if there is one.
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Clamps before scaling, because summed layers can pass 1.0 and would not fit the 16-bit range.
// The scale is 32767 both ways, so -1.0 gives -32767.
int16_t ToSample(float v)
{
    return static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

// MIDI note 69 is the A of 440 Hz, and 12 notes double the frequency: note 57 gives 220 Hz and
// note 81 gives 880 Hz.
float NoteHz(int midi)
{
    return 440.0f * std::pow(2.0f, (midi - 69) / 12.0f);
}

// A decaying tone with a short attack: the building block of the GUI sounds.
void AddPing(std::vector<float>& out, int start, float seconds, float hz, float gain, float decay)
{
    const int n = static_cast<int>(seconds * kSoundRate);
    // A tone that runs past the buffer is cut off there; the buffer never grows. The start must
    // not be negative.
    for (int i = 0; i < n && start + i < static_cast<int>(out.size()); ++i) {
        const float t = static_cast<float>(i) / kSoundRate;
        // The level rises over 2 ms, about 44 samples, because a tone that starts at full level
        // would click.
        const float attack = std::min(1.0f, t / 0.002f);
        const float env = attack * std::exp(-t * decay);
        out[static_cast<size_t>(start + i)] +=
            gain * env * (std::sin(kTwoPi * hz * t) + 0.25f * std::sin(kTwoPi * 2.0f * hz * t));
    }
}

std::vector<int16_t> ToSamples(const std::vector<float>& in)
{
    std::vector<int16_t> out(in.size());
    std::transform(in.begin(), in.end(), out.begin(), ToSample);
    return out;
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, std::string* error)
{
    if (!MakeParentFolders(path, error))
        return false;
    // The writer takes the data size in bytes, hence the factor for the two bytes of a sample.
    if (WriteWaveFile(path, WaveFormat::Pcm(1, 16, kSoundRate), samples.data(), samples.size() * sizeof(int16_t)))
        return true;
    if (error)
        *error = "cannot write '" + path + "'";
    return false;
}

} // namespace

std::vector<int16_t> SynthClick()
{
    // About 1323 samples, well over the 90 that the noise burst writes by direct index.
    std::vector<float> s(static_cast<size_t>(0.06f * kSoundRate), 0.0f);
    Noise noise(0xC11C4);
    // A short noise burst gives the edge, the tone the body.
    for (int i = 0; i < 90; ++i)
        s[static_cast<size_t>(i)] += 0.35f * noise.signedUnit() * (1.0f - i / 90.0f);
    AddPing(s, 0, 0.06f, 1760.0f, 0.45f, 90.0f);
    AddPing(s, 0, 0.06f, 880.0f, 0.25f, 60.0f);
    return ToSamples(s);
}

std::vector<int16_t> SynthHover()
{
    std::vector<float> s(static_cast<size_t>(0.05f * kSoundRate), 0.0f);
    AddPing(s, 0, 0.05f, 1318.5f, 0.22f, 110.0f);
    return ToSamples(s);
}

std::vector<int16_t> SynthOpen()
{
    std::vector<float> s(static_cast<size_t>(0.25f * kSoundRate), 0.0f);
    AddPing(s, 0, 0.2f, NoteHz(76), 0.35f, 18.0f);
    // Starts 70 ms after the first tone, while that still sounds, and seven semitones above it.
    // Its 0.18 s end with the buffer, at 0.25 s.
    AddPing(s, static_cast<int>(0.07f * kSoundRate), 0.18f, NoteHz(83), 0.35f, 18.0f);
    return ToSamples(s);
}

std::vector<int16_t> SynthCollapse()
{
    std::vector<float> s(static_cast<size_t>(1.2f * kSoundRate), 0.0f);
    Noise noise(0xC0117A);
    // Rumbling noise (smoothed, so it stays low) under three falling thuds of debris.
    float low = 0.0f;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / kSoundRate;
        // A simple low-pass filter: each step moves 8 percent of the way to the new noise value,
        // so fast changes average out. That also makes the signal weaker, which the gain of 2.2
        // below counters.
        low += 0.08f * (noise.signedUnit() - low);
        s[i] += 2.2f * low * std::min(1.0f, t / 0.01f) * std::exp(-t * 3.0f);
    }
    // The first pair names its type so that the type of the list can be deduced. The last thud
    // ends at 0.91 s, inside the 1.2 s buffer.
    for (const auto& [at, hz] : {std::pair{0.0f, 70.0f}, {0.18f, 55.0f}, {0.41f, 46.0f}})
        AddPing(s, static_cast<int>(at * kSoundRate), 0.5f, hz, 0.45f, 9.0f);
    return ToSamples(s);
}

std::vector<int16_t> SynthMusicLoop()
{
    constexpr int frames = kMusicRate * kMusicSeconds;
    constexpr int beat = kMusicRate / 2; // 120 beats a minute
    // A bar is 44100 frames, so the four bars below fill the 176400 frames of the loop exactly. A
    // change to the tempo, the bar count or kMusicSeconds has to keep that match, or the loop no
    // longer joins.
    constexpr int bar = 4 * beat;
    std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
    // Am, F, C, G: root notes of the bass and the three notes of each chord.
    const int roots[4] = {45, 41, 48, 43};
    const int chords[4][3] = {{57, 60, 64}, {57, 60, 65}, {55, 60, 64}, {55, 59, 62}};
    // Every note is written modulo the loop, so a tail that passes the end sounds at the start.
    auto add = [&](int start, int length, float hz, float gain, float pan, auto wave, auto envelope) {
        for (int i = 0; i < length; ++i) {
            const float t = static_cast<float>(i) / kMusicRate;
            const float v = gain * envelope(t, static_cast<float>(length) / kMusicRate) * wave(hz * t);
            // The last pad starts at frame 132300 and is 49612 long. It ends at 181912, so its
            // final 5512 frames are added to the start of the loop.
            const size_t at = static_cast<size_t>((start + i) % frames);
            left[at] += v * (1.0f - pan);
            right[at] += v * pan;
        }
    };
    // The wave functions take the phase in whole cycles, hz * t, and turn it into radians
    // themselves.
    auto soft = [](float phase) {
        return std::sin(kTwoPi * phase) + 0.3f * std::sin(2.0f * kTwoPi * phase) +
               0.12f * std::sin(3.0f * kTwoPi * phase);
    };
    auto pure = [](float phase) { return std::sin(kTwoPi * phase); };
    // Fades in over 0.4 s and out over the last 0.6 s. A pad lasts 2.25 s, a quarter second longer
    // than its bar, so neighbouring chords overlap.
    auto pad = [](float t, float len) { return std::min({1.0f, t / 0.4f, (len - t) / 0.6f}); };
    auto pluck = [](float t, float) { return std::min(1.0f, t / 0.004f) * std::exp(-t * 7.0f); };
    auto bass = [](float t, float len) { return std::min({1.0f, t / 0.01f, (len - t) / 0.05f}) * std::exp(-t * 1.5f); };
    for (int b = 0; b < 4; ++b) {
        for (int k = 0; k < 3; ++k)
            add(b * bar, bar + beat / 2, NoteHz(chords[b][k]), 0.07f, 0.3f + 0.2f * k, soft, pad);
        for (int q = 0; q < 4; ++q)
            add(b * bar + q * beat, beat, NoteHz(roots[b]), 0.22f, 0.5f, soft, bass);
        // An arpeggio of eighths over two octaves of the chord.
        for (int e = 0; e < 8; ++e) {
            // Notes 0 to 2 play the chord, 3 to 5 play it an octave up, and 6 and 7 begin it
            // again. The first bar gives 57, 60, 64, 69, 72, 76, 57, 60.
            const int note = chords[b][e % 3] + 12 * (e / 3 % 2);
            // Each note lasts a full beat but the next starts after half a beat, so they overlap,
            // alternating between left and right.
            add(b * bar + e * beat / 2, beat, NoteHz(note), 0.09f, e % 2 ? 0.75f : 0.25f, pure, pluck);
        }
    }
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        out[2 * static_cast<size_t>(i)] = ToSample(left[static_cast<size_t>(i)]);
        out[2 * static_cast<size_t>(i) + 1] = ToSample(right[static_cast<size_t>(i)]);
    }
    return out;
}

std::vector<int16_t> SynthVoice(int pitch, int syllables, bool falling)
{
    const float syllable = 0.11f;
    std::vector<float> s(static_cast<size_t>((syllables * syllable + 0.05f) * kSoundRate), 0.0f);
    const float base = NoteHz(pitch);
    // A falling voice drops 6 percent of the base pitch with each syllable: 1, 0.94, 0.88, 0.82.
    // Otherwise every second syllable is 4 percent higher.
    for (int k = 0; k < syllables; ++k) {
        // Each syllable a vowel-like pair of partials that glides a little, like a radio voice.
        const float glide = falling ? -0.06f * k : 0.04f * (k % 2);
        const int start = static_cast<int>(k * syllable * kSoundRate);
        AddPing(s, start, syllable, base * (1.0f + glide), 0.35f, 14.0f);
        AddPing(s, start, syllable, base * 2.5f * (1.0f + glide), 0.12f, 22.0f);
    }
    return ToSamples(s);
}

// The list is built at the first call and kept, so the returned reference stays valid for later
// calls.
const std::vector<VoiceFile>& DemoVoiceFiles()
{
    static const std::vector<VoiceFile> files = [] {
        std::vector<VoiceFile> out;
        const char* const folders[] = {"trooper", "aitrooper", "cyborg"};
        const char* const lines[] = {"ack1", "stop1", "attack1", "die1"};
        // Units are five semitones apart and their lines one. The last line of the last unit gets
        // 55 + 10 + 3 = 68, with four falling syllables instead of two level ones.
        for (int f = 0; f < 3; ++f)
            for (int l = 0; l < 4; ++l)
                out.push_back({std::string("SFX/lng/en/") + folders[f] + "/" + lines[l] + ".wav",
                               55 + 5 * f + l, l == 3 ? 4 : 2, l == 3});
        for (const char* message : {"underattack", "unitready", "buildingready"})
            out.push_back({std::string("SFX/lng/en/") + message + ".wav", 67, 3, false});
        return out;
    }();
    return files;
}

// Files written before a failure stay in place.
bool WriteDemoSounds(const std::string& demoDir, std::string* error)
{
    if (!WriteWav(demoDir + "/SFX/gui/click.wav", SynthClick(), error) ||
        !WriteWav(demoDir + "/SFX/gui/hover.wav", SynthHover(), error) ||
        !WriteWav(demoDir + "/SFX/gui/open.wav", SynthOpen(), error) ||
        !WriteWav(demoDir + "/SFX/buildings/collapse.wav", SynthCollapse(), error))
        return false;
    for (const VoiceFile& voice : DemoVoiceFiles())
        if (!WriteWav(demoDir + "/" + voice.path, SynthVoice(voice.pitch, voice.syllables, voice.falling),
                      error))
            return false;
    return true;
}

bool WriteDemoMusic(const std::string& demoDir, std::string* error)
{
    const std::string path = demoDir + "/music/menu.ogg";
    if (!MakeParentFolders(path, error))
        return false;
    const std::vector<int16_t> samples = SynthMusicLoop();
    std::string reason;
    // The samples are interleaved stereo, so half their number is the count of frames. The reason
    // goes to a local string because the caller's may be null.
    if (WriteOggFile(path, 2, kMusicRate, samples.data(), samples.size() / 2, 0.2f, &reason))
        return true;
    if (error)
        *error = "cannot write '" + path + "': " + reason;
    return false;
}

} // namespace demo
