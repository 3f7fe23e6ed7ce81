// Windows, file choosers, clipboard, local time and error texts.
#include "kmgen_lib/SysHelpers.h"

#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_file.h"

#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/FileChooser.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace km {
namespace {
// Puts null checks, default texts and buffer limits in front of the platform's windows, file
// chooser, clipboard and clock. ChooseOpenFile and ChooseSaveFile both run through ChooseFileInto,
// which builds the request, copies the chosen name out and restores the working folder. The error
// helpers turn errno or a given code into readable text.
constexpr size_t kChooserBufferSize = 256;

// A '\0'-separated list ended by an empty entry.
std::string FilterList(const char* filter)
{
    std::string out;
    if (!filter)
        return out;
    while (*filter) {
        // For "Text\0*.txt\0\0" the loop appends 5 and then 6 bytes, each with its zero, and stops
        // at the closing zero, so the result is 11 bytes long with zeros inside.
        const size_t n = std::strlen(filter);
        out.append(filter, n + 1);
        filter += n + 1;
    }
    return out;
}
} // namespace

bool ChooseFileInto(bool save, char* fileBuffer, size_t size, const char* filter,
                    const char* defaultExtension)
{
    if (!fileBuffer || size == 0)
        return false;
    // Remembered before the chooser opens, and restored below whether a file was chosen or not.
    const _string before = GetCurrentFolder();
    platform::FileChooserRequest request;
    request.save = save;
    request.filter = FilterList(filter);
    request.defaultExtension = defaultExtension ? defaultExtension : "";
    std::string chosen;
    // Strictly less leaves room for the terminator: 255 characters fit into 256 bytes. A longer
    // name counts as a cancel, and the caller's buffer keeps its old content.
    const bool ok = platform::ChooseFile(request, chosen) && chosen.size() < size;
    if (ok)
        std::memcpy(fileBuffer, chosen.c_str(), chosen.size() + 1);
    // Choosing a file never moves the program's working folder.
    SetCurrentFolder(before.c_str());
    return ok;
}

// The owner window is not used. The caller's buffer must really have 256 bytes, since no size is
// passed in to check.
bool ChooseOpenFile(platform::WindowHandle, char* fileBuffer, const char* filter,
                    const char* defaultExtension)
{
    return ChooseFileInto(false, fileBuffer, kChooserBufferSize, filter, defaultExtension);
}

bool ChooseSaveFile(platform::WindowHandle, char* fileBuffer, const char* filter,
                    const char* defaultExtension)
{
    return ChooseFileInto(true, fileBuffer, kChooserBufferSize, filter, defaultExtension);
}

void RegisterWindowClass(platform::WindowProc proc, const platform::WindowIcon* icon, const char* className)
{
    if (className)
        platform::RegisterWindowClass(proc, icon, className);
}

platform::WindowHandle CreateAppWindow(const char* title, const char* className, int32_t x, int32_t y,
                                       int32_t clientWidth, int32_t clientHeight, uint32_t style,
                                       uint32_t exStyle)
{
    // Null is also what DestroyWindowIfAny accepts, so a caller can pass the result on without
    // testing it.
    if (!className)
        return nullptr;
    return platform::CreateAppWindow(title ? title : "", className, x, y, clientWidth, clientHeight, style,
                                     exStyle);
}

void DestroyWindowIfAny(platform::WindowHandle window)
{
    if (window)
        platform::DestroyAppWindow(window);
}

intptr_t DefaultWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return platform::DefaultWindowMessage(window, message, wParam, lParam);
}

void ShowMainWindow(platform::WindowHandle window, bool restore)
{
    platform::ShowAppWindow(window ? window : platform::GetMainWindow(), restore);
}

uint16_t ClipboardSetText(const char* text)
{
    // A null text is put on the clipboard as an empty one and can still succeed.
    return platform::ClipboardPutText(text ? text : "") ? 0 : 0xFFFF;
}

const char* ClipboardGetText()
{
    // The platform gets this same string to fill on each call, so a pointer returned earlier must
    // not be used after another call, even one that returns null.
    static std::string copy;
    if (!platform::ClipboardGetText(copy))
        return nullptr;
    return copy.c_str();
}

int16_t GetLocalTimePart(int32_t part)
{
    // The clock is read anew on each call, so parts fetched one by one can belong to different
    // moments: the hour read at 10:59:59 and the minute read a second later combine to 10:00.
    const platform::LocalTime t = platform::GetLocalTime();
    switch (part) {
    case 1:
        return static_cast<int16_t>(t.day);
    case 2:
        return static_cast<int16_t>(t.month);
    case 3:
        return static_cast<int16_t>(t.year);
    case 4:
        return static_cast<int16_t>(t.minute);
    case 5:
        return static_cast<int16_t>(t.hour);
    case 6:
        return static_cast<int16_t>(t.second);
    default:
        return 0;
    }
}

void GetLastErrorText(_string* out)
{
    // errno is read only now, so this has to be called right after the failure, before another
    // library call changes it.
    if (out)
        out->assign(std::strerror(errno));
}

void ErrorCodeBox(uint32_t code, const char* context)
{
    if (code == 0)
        return;
    // The text takes 25 characters plus the terminator; code 5 shows as 0x00000005.
    char codeText[32];
    std::snprintf(codeText, sizeof codeText, "Unknown Error: 0x%08X", code);
    // The fixed parts and the code take 39 characters, so a context of more than 216 pushes the
    // end of the code out of the message.
    char message[256];
    std::snprintf(message, sizeof message, "Error in %s:\n\n  %s", context ? context : "", codeText);
    MessageBoxHooked(message, "Oops...", platform::BoxButtons::Ok);
}

} // namespace km
