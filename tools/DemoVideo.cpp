// Drawing and writing the intro videos.
#include "tools/DemoVideo.h"

#include "tools/DemoFont.h"
#include "tools/DemoSprites.h"
#include "media/AviWriter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace demo {

namespace {

// Computes the frames and sound of two short clips and writes each as an AVI file. WriteVideo ties
// it together: it calls a frame function once per frame number, encodes each canvas, converts the
// float samples to bytes and hands both to the AVI writer. Both frame functions work from t, the
// clip's progress from 0 to 1, and darken the finished picture last so that the fade covers
// everything drawn. Picture and sound stay equally long because the same frame count sizes both.
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr int kSamplesPerFrame = kVideoSoundRate / kVideoRate;
constexpr int kStudioFrames = 18;
constexpr int kTitleFrames = 24;

// Brightness 0..1 that rises over the first quarter and falls over the last.
float Fade(int n, int frames)
{
    // The last frame has t = 1, so the first and last frames are fully black; of 18 frames, n = 1
    // gives 4/17, about 0.24. The max keeps a one-frame clip from dividing by zero.
    const float t = static_cast<float>(n) / std::max(1, frames - 1);
    return std::clamp(std::min(t * 4.0f, (1.0f - t) * 4.0f), 0.0f, 1.0f);
}

void Darken(Canvas& c, float brightness)
{
    if (brightness >= 1.0f)
        return;
    // Scales in 256ths with integers: brightness 0.5 gives k = 128 and turns a channel of 200 into
    // 100. Alpha is kept as it is.
    const auto k = static_cast<uint32_t>(std::clamp(brightness, 0.0f, 1.0f) * 256.0f);
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            const uint32_t p = c.at(x, y);
            c.set(x, y, (p & 0xFF000000u) | ((((p >> 16) & 0xFF) * k >> 8) << 16) | ((((p >> 8) & 0xFF) * k >> 8) << 8) |
                            ((p & 0xFF) * k >> 8));
        }
}

std::vector<uint8_t> ToPcm(const std::vector<float>& samples)
{
    std::vector<uint8_t> out;
    out.reserve(samples.size() * 2);
    for (float s : samples) {
        // Clamping before scaling keeps a loud sample from wrapping round in 16 bits; the bytes go
        // out low first, as WAVE PCM expects.
        const auto v = static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    return out;
}

// A rising sweep with a breath of noise: the studio sign's sound.
std::vector<float> StudioSound(int frames)
{
    std::vector<float> s(static_cast<size_t>(frames) * kSamplesPerFrame);
    Noise noise(0x5D10);
    float phase = 0.0f;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / s.size();
        // The phase is summed in cycles, sample by sample, because the pitch moves from 110 Hz up
        // to 440 Hz; multiplying the current pitch by the time would overshoot it.
        phase += (110.0f + 330.0f * t * t) / kVideoSoundRate;
        const float env = std::min({1.0f, t * 6.0f, (1.0f - t) * 5.0f});
        s[i] = env * (0.3f * std::sin(kTwoPi * phase) + 0.05f * noise.signedUnit());
    }
    return s;
}

// A swelling chord: the title's sound.
std::vector<float> TitleSound(int frames)
{
    std::vector<float> s(static_cast<size_t>(frames) * kSamplesPerFrame);
    const float notes[] = {220.0f, 277.18f, 329.63f, 440.0f};
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / kVideoSoundRate;
        const float u = static_cast<float>(i) / s.size();
        const float env = std::min({1.0f, u * 3.0f, (1.0f - u) * 4.0f});
        float v = 0.0f;
        for (float hz : notes)
            v += std::sin(kTwoPi * hz * t) + 0.2f * std::sin(kTwoPi * 2.0f * hz * t);
        // Each of the four notes peaks at 1.2 at most, so 0.09 keeps the sum below 0.44 and clear
        // of clipping.
        s[i] = 0.09f * env * v;
    }
    return s;
}

bool WriteVideo(const std::string& path, int frames, Canvas (*draw)(int, int), const std::vector<float>& sound,
                std::string* error)
{
    AviWriteSettings settings;
    settings.width = kVideoWidth;
    settings.height = kVideoHeight;
    settings.bitCount = 24;
    settings.scale = 1;
    settings.rate = kVideoRate;
    settings.withAudio = true;
    settings.audioFormat = WaveFormat::Pcm(1, 16, kVideoSoundRate);
    std::vector<std::vector<uint8_t>> chunks;
    for (int n = 0; n < frames; ++n)
        chunks.push_back(EncodeAviFrame(settings, draw(n, frames).pixels().data()));
    if (!MakeParentFolders(path, error))
        return false;
    if (WriteAviFile(path, settings, chunks, ToPcm(sound)))
        return true;
    if (error)
        *error = "cannot write '" + path + "'";
    return false;
}

} // namespace

Canvas StudioFrame(int n, int frames)
{
    Canvas c(kVideoWidth, kVideoHeight, Rgb(6, 8, 12));
    const float cx = kVideoWidth / 2.0f, cy = kVideoHeight / 2.0f - 10;
    const float t = static_cast<float>(n) / std::max(1, frames - 1);
    // Three arcs close in and turn until they form one ring around a star.
    for (int i = 0; i < 3; ++i) {
        const float r = 28 + (1.0f - t) * 40;
        // At t = 0 the arcs span 60 degrees each at radius 68; at t = 1 they span 120 degrees at
        // radius 28 and so close the circle.
        const float start = i * 120.0f + t * 240.0f;
        c.ring(cx, cy, r, r + 4, Rgb(90, 130, 170), start, start + 60 + 60 * t);
    }
    const float grow = std::clamp((t - 0.3f) * 2.0f, 0.0f, 1.0f);
    if (grow > 0) {
        std::vector<Point> star;
        for (int i = 0; i < 10; ++i) {
            const float a = (-90.0f + i * 36.0f) * std::numbers::pi_v<float> / 180.0f;
            const float r = (i % 2 ? 8.0f : 20.0f) * grow;
            star.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        c.polygon(star, Rgb(255, 210, 100));
    }
    const std::string sign = "DEMO STUDIO";
    const FontStyle style{2, 2, false};
    DrawText(c, sign, (kVideoWidth - TextWidth(sign, style)) / 2, kVideoHeight - 42, style,
             Mix(Rgb(6, 8, 12), Rgb(200, 210, 225), grow));
    Darken(c, Fade(n, frames));
    return c;
}

Canvas TitleFrame(int n, int frames)
{
    // Built once and copied for every frame, since the drawing below changes the copy.
    static const Canvas ground = [] {
        Canvas g(kVideoWidth, kVideoHeight);
        g.gradientRect(0, 0, kVideoWidth, kVideoHeight, Rgb(8, 14, 24), Rgb(22, 38, 58));
        return g;
    }();
    Canvas c = ground;
    static const Canvas logo = DrawLogo(kVideoWidth - 16, 90);
    // The title rises into place, then a band of light passes over it.
    const float t = static_cast<float>(n) / std::max(1, frames - 1);
    const int rise = static_cast<int>((1.0f - std::min(1.0f, t * 2.5f)) * 30);
    c.draw(logo, 8, (kVideoHeight - 90) / 2 + rise);
    const float band = -40 + t * (kVideoWidth + 80);
    for (int y = 0; y < kVideoHeight; ++y) {
        // The band leans: its middle moves 0.4 pixels left per row. While it lies outside the
        // picture the clamped bounds cross and the row is skipped.
        const int from = std::max(0, static_cast<int>(band - y * 0.4f - 14));
        const int to = std::min(kVideoWidth - 1, static_cast<int>(band - y * 0.4f + 14));
        for (int x = from; x <= to; ++x) {
            // The bounds are cut to whole pixels, so the distance is tested again; beyond 14 the
            // alpha would turn negative before its unsigned cast.
            const float d = std::abs(x + y * 0.4f - band);
            if (d < 14)
                c.blend(x, y, Argb(static_cast<uint32_t>(50 * (1.0f - d / 14)), 255, 255, 255));
        }
    }
    Darken(c, Fade(n, frames));
    return c;
}

bool WriteDemoVideos(const std::string& demoDir, std::string* error)
{
    // The && stops at the first failure, so the title is not drawn once the studio clip fails.
    return WriteVideo(demoDir + "/video/zov.avi", kStudioFrames, StudioFrame, StudioSound(kStudioFrames), error) &&
           WriteVideo(demoDir + "/video/kmintro.avi", kTitleFrames, TitleFrame, TitleSound(kTitleFrames), error);
}

} // namespace demo
