// Presents software frames in an SDL window through a streaming window texture.
#pragma once
#include "platform/render/Presenter.h"

#include <cstdint>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform::render {

// Created by the window layer for its window; the window must outlive the presenter.
class SdlPresenter : public Presenter
{
public:
    explicit SdlPresenter(SDL_Window* window);
    ~SdlPresenter() override;
    SdlPresenter(const SdlPresenter&) = delete;
    SdlPresenter& operator=(const SdlPresenter&) = delete;

    // Scales the frame into the window with its aspect kept, centred between black bars; vsync
    // follows the interval (SDL knows on or off only). Mouse events of the window arrive in the
    // frame's coordinates from then on.
    bool present(const uint32_t* pixels, int width, int height, int interval) override;
    // Draws the last frame again and reads what the window shows (0xAARRGGBB rows, top down).
    bool readShown(std::vector<uint32_t>& pixels, int& width, int& height);
    // The window point that shows a point of the frame; false before the first frame.
    bool frameToWindow(int x, int y, int& windowX, int& windowY) const;
    // The size of the frames shown; false before the first frame.
    bool frameSize(int& width, int& height) const;

private:
    bool prepare(int width, int height, bool vsync);

    SDL_Window* m_window;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_vsync = -1;
};

} // namespace platform::render
