// Screenshots as JPEG files through libjpeg.
#include "gfx/Screenshot.h"

#include "gfx/GfxEngine.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "services/Log.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <setjmp.h>
#include <string>
#include <string_view>

namespace {

ScreenCaptureHook g_captureHook;

struct JpegError
{
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void OnJpegError(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// The encoded picture in a block of libjpeg's, freed with the object.
struct JpegBytes
{
    unsigned char* data = nullptr;
    unsigned long size = 0;
    ~JpegBytes() { std::free(data); }
};

// Kept out of the function that calls setjmp, so no local of that one lives across a longjmp.
bool Compress(JpegBytes& out, int32_t quality, const uint8_t* rgb, int32_t width, int32_t height)
{
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out.data, &out.size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

bool WriteJpegScreenshot(const char* file, int32_t quality, const uint8_t* rgb, int32_t width, int32_t height)
{
    if (!file || !*file || !rgb || width <= 0 || height <= 0) {
        log_printf("can't open %s\n", file ? file : "");
        return false;
    }
    quality = quality < 1 ? 1 : (quality > 100 ? 100 : quality);
    // Encoded whole first, then written beside the target and renamed over it: a crash leaves
    // the old picture or the new one, never a part.
    JpegBytes encoded;
    const bool ok = Compress(encoded, quality, rgb, width, height) &&
                    platform::ReplaceFileAtomically(platform::NativePath(file),
                                                    std::string_view(reinterpret_cast<const char*>(encoded.data),
                                                                     encoded.size));
    if (!ok)
        log_printf("can't open %s\n", file);
    return ok;
}

bool CaptureScreen(std::vector<uint8_t>& rgb, int32_t& width, int32_t& height)
{
    if (g_captureHook)
        return g_captureHook(rgb, width, height);
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine)
        return false;
    width = CGfxEngine::s_lScreenWidth;
    height = CGfxEngine::s_lScreenHeight;
    const int32_t size = engine->subApi().screen_getMem();
    if (width <= 0 || height <= 0 || size != width * height * 3)
        return false;
    rgb.assign(static_cast<size_t>(size), 0);
    return engine->subApi().screen_capture(rgb.data()) == size;
}

void SetScreenCaptureHook(ScreenCaptureHook hook)
{
    g_captureHook = std::move(hook);
}
