// The two patch dialogs: their templates and the procedure that fills them and runs Proceed.
#include "patcher/PatchInstaller.h"

#include "kmgen_lib/DialogHelpers.h"

namespace {

// Registers two fixed dialog layouts and answers their messages from one shared installer state.
// The init message picks that state from its parameter and copies its texts into the items; later
// messages find it again through g_shown. Pressing Proceed calls the state's callback, while
// Cancel ends the dialog with -1.
const char* const kDefaultCaption = "kalmund patcher 1.0";

// The state the open dialog shows; a patch dialog is modal, so there is one at a time.
PatchInstallerState* g_shown = nullptr;

} // namespace

void RegisterPatchDialogs()
{
    using platform::DialogItemKind;
    const uint32_t text = platform::ItemMultiLine | platform::ItemReadOnly;

    platform::DialogTemplate main;
    main.id = kPatchDialogMain;
    main.caption = kDefaultCaption;
    main.width = 294;
    main.height = 215;
    // The progress bar covers the same strip as the two buttons (x 72 to 294, y 43 to 56), so the
    // two are not meant to show together; the init message hides the bar.
    main.items = {
        {kPatchItemProceed, DialogItemKind::PushButton, "Proceed", 192, 42, 50, 14,
         platform::ItemDefaultButton},
        {kPatchItemCancel, DialogItemKind::PushButton, "Cancel", 244, 42, 50, 14, 0},
        {kPatchItemMessage, DialogItemKind::Edit, "", 72, 2, 222, 35, text},
        {kPatchItemNotes, DialogItemKind::Edit, "", 0, 58, 294, 157, text},
        {-1, DialogItemKind::Bitmap, "", 2, 2, 68, 55, 0},
        {kPatchItemProgress, DialogItemKind::ProgressBar, "", 72, 43, 222, 13, 0},
    };
    platform::RegisterDialogTemplate(main);

    platform::DialogTemplate small;
    small.id = kPatchDialogShort;
    small.caption = kDefaultCaption;
    small.width = 294;
    small.height = 58;
    small.items = {
        {kPatchItemCancel, DialogItemKind::PushButton, "Cancel", 244, 42, 50, 14, 0},
        {kPatchItemMessage, DialogItemKind::Edit, "", 72, 23, 222, 12, text},
        {-1, DialogItemKind::Bitmap, "", 2, 0, 68, 58, 0},
    };
    platform::RegisterDialogTemplate(small);
}

intptr_t PatchDialogProc(platform::DialogHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == platform::kDialogInit)
        g_shown = lParam ? reinterpret_cast<PatchInstallerState*>(lParam) : &GetPatchInstaller();
    // Only the init message carries the state, so a message that arrives before it falls back to
    // the global installer state.
    PatchInstallerState& s = g_shown ? *g_shown : GetPatchInstaller();
    s.dialog = dialog;
    km::SetCurrentDialog(dialog);
    if (message == platform::kDialogInit) {
        km::DlgShowItem(kPatchItemProgress, false);
        platform::SetDialogCaption(dialog, s.title.empty() ? kDefaultCaption : s.title);
        km::DlgSetItemText(kPatchItemNotes, s.notes.c_str());
        km::DlgSetItemText(kPatchItemMessage, s.message.c_str());
        // An empty text keeps the template's "Cancel" on the button.
        if (!s.cancelText.empty())
            km::DlgSetItemText(kPatchItemCancel, s.cancelText.c_str());
    } else if (message == platform::kDialogCommand) {
        // The test on proceed matters because calling an empty std::function throws; without a
        // callback the press does nothing.
        if (wParam == static_cast<uintptr_t>(kPatchItemCancel))
            platform::EndDialog(dialog, -1);
        else if (wParam == static_cast<uintptr_t>(kPatchItemProceed) && s.proceed)
            s.proceed(); // the installation runs inside the button's press; the dialog stays open
    }
    return 0;
}
