// SDL presentation of the software frame buffer.
#include "platform/render/SdlPresenter.h"

#include <SDL.h>

namespace platform::render {

SdlPresenter::SdlPresenter(SDL_Window* window) : m_window(window) {}

SdlPresenter::~SdlPresenter()
{
    if (m_texture)
        SDL_DestroyTexture(m_texture);
    if (m_renderer)
        SDL_DestroyRenderer(m_renderer);
}

bool SdlPresenter::prepare(int width, int height, bool vsync)
{
    if (!m_window)
        return false;
    if (!m_renderer) {
        m_renderer = SDL_CreateRenderer(m_window, -1, vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
        if (!m_renderer)
            return false;
        m_vsync = vsync ? 1 : 0;
    }
    if (m_vsync != (vsync ? 1 : 0)) {
        SDL_RenderSetVSync(m_renderer, vsync ? 1 : 0);
        m_vsync = vsync ? 1 : 0;
    }
    if (!m_texture || m_width != width || m_height != height) {
        if (m_texture)
            SDL_DestroyTexture(m_texture);
        m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      width, height);
        if (!m_texture)
            return false;
        // The renderer scales and letterboxes the frame and maps mouse events back into it, so
        // the pointer is drawn where the mouse is at every window size.
        SDL_SetTextureScaleMode(m_texture, SDL_ScaleModeLinear);
        SDL_RenderSetLogicalSize(m_renderer, width, height);
        m_width = width;
        m_height = height;
    }
    return true;
}

bool SdlPresenter::present(const uint32_t* pixels, int width, int height, int interval)
{
    if (!pixels || width <= 0 || height <= 0 || !prepare(width, height, interval > 0))
        return false;
    if (SDL_UpdateTexture(m_texture, nullptr, pixels, width * 4) != 0)
        return false;
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
    SDL_RenderPresent(m_renderer);
    return true;
}

bool SdlPresenter::frameSize(int& width, int& height) const
{
    if (!m_texture)
        return false;
    width = m_width;
    height = m_height;
    return true;
}

bool SdlPresenter::frameToWindow(int x, int y, int& windowX, int& windowY) const
{
    if (!m_renderer || !m_texture)
        return false;
    // Points are mapped to pixel centres, so a point read back from a mouse event is the same.
    SDL_RenderLogicalToWindow(m_renderer, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, &windowX,
                              &windowY);
    return true;
}

bool SdlPresenter::readShown(std::vector<uint32_t>& pixels, int& width, int& height)
{
    width = height = 0;
    if (!m_renderer || !m_texture)
        return false;
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(m_renderer, &w, &h) != 0 || w <= 0 || h <= 0)
        return false;
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
    // A read covers the renderer's viewport, which the logical size narrows to the frame's box:
    // the whole output, black bars included, is read with the logical size lifted for the read.
    SDL_RenderSetLogicalSize(m_renderer, 0, 0);
    pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    const bool ok = SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4) == 0;
    SDL_RenderSetLogicalSize(m_renderer, m_width, m_height);
    SDL_RenderPresent(m_renderer);
    if (!ok)
        return false;
    width = w;
    height = h;
    return true;
}

} // namespace platform::render
