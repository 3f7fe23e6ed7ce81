// Helpers of the image tests: images from pixel lists, stream words, recorded error boxes.
#pragma once
#include "gfx/PureGfx.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gfxtest {

struct ImageDeleter
{
    // unique_ptr skips the deleter for a null pointer, so tests may hold a null result in an
    // ImagePtr.
    void operator()(PureGfx* image) const { pureGfx_free(image); }
};
using ImagePtr = std::unique_ptr<PureGfx, ImageDeleter>;

inline ImagePtr image16(int16_t width, int16_t height, const std::vector<uint16_t>& pixels,
                        uint16_t format = PGA_FORMAT16BIT | PGA_FORMAT0555)
{
    ImagePtr image(pureGfx_create(2, width, height, nullptr));
    // The list must not exceed width x height, or the copy runs past the block. The format below
    // replaces the whole flag word and converts nothing, so a test can label raw pixels as any
    // layout.
    std::memcpy(image->pData, pixels.data(), pixels.size() * 2);
    image->uFormat = format;
    return image;
}

inline ImagePtr imageBytes(int16_t bpp, int16_t width, int16_t height, const std::vector<uint8_t>& bytes)
{
    ImagePtr image(pureGfx_create(bpp, width, height, nullptr));
    std::memcpy(image->pData, bytes.data(), bytes.size());
    return image;
}

inline std::vector<uint16_t> pixelsOf(const PureGfx* image)
{
    const auto* p = image->pixels16();
    // lSize counts bytes. For a compressed image this returns raw stream halves, so use expand
    // there.
    return std::vector<uint16_t>(p, p + image->lSize / 2);
}

inline std::vector<uint8_t> bytesOf(const PureGfx* image)
{
    return std::vector<uint8_t>(image->pData, image->pData + image->lSize);
}

inline std::vector<uint32_t> wordsOf(const PureGfx* image)
{
    std::vector<uint32_t> words(static_cast<size_t>(image->lSize) / 4);
    std::memcpy(words.data(), image->pData, words.size() * 4);
    return words;
}

// The pixels a compressed stream stands for, row by row.
inline std::vector<uint16_t> expand(const PureGfx* image)
{
    // Each row starts with its length in bytes, counting that word, and a zero word ends the
    // stream. {16, 2, 5, 0x00070005, 0} is a row of four words: 2 is one transparent pixel, 5 is
    // two opaque ones, giving 0, 5, 7. Run lengths are not checked against the block, so the
    // stream must be well formed.
    std::vector<uint16_t> out;
    const auto words = wordsOf(image);
    size_t i = 0;
    while (i < words.size() && words[i] != 0) {
        const size_t rowEnd = i + words[i] / 4;
        ++i;
        while (i < rowEnd) {
            const uint32_t run = words[i++];
            const uint32_t n = run >> 1;
            if (run & 1) {
                const auto* p = reinterpret_cast<const uint16_t*>(words.data() + i);
                out.insert(out.end(), p, p + n);
                // Pixels are packed two to a word, so three of them take two words.
                i += (n + 1) / 2;
            } else {
                out.insert(out.end(), n, 0);
            }
        }
    }
    return out;
}

// Answers every box with Yes and keeps the texts, without the appended button help.
class ErrorBoxes
{
public:
    ErrorBoxes()
    {
        platform::SetMessageBoxCallback([this](const platform::BoxRequest& request) {
            // Without a blank line find returns npos, and substr keeps the whole text.
            texts.push_back(request.text.substr(0, request.text.find("\n\n")));
            return platform::BoxAnswer::Yes;
        });
    }
    // The callback captures this, so it must be removed before the object goes. There is one
    // callback slot, so two live objects would disturb each other.
    ~ErrorBoxes() { platform::SetMessageBoxCallback({}); }
    ErrorBoxes(const ErrorBoxes&) = delete;
    ErrorBoxes& operator=(const ErrorBoxes&) = delete;

    std::vector<std::string> texts;
};

} // namespace gfxtest
