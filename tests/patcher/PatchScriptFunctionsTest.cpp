// The patch script functions called through their binding callbacks, with the patch dialogs shown
// on the automatic front-end.
#include "patcher/PatchInstaller.h"

#include "support/BoxAnswers.h"
#include "support/TempDir.h"
#include "TestPatchFile.h"

#include "platform/MessageBox.h"
#include "platform/ProfileFile.h"
#include "platform/dialog/DialogFrontEnds.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptFuncCall.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptParam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;

// After a successful call, text holds the function's result text; after a refused one, it holds
// the text left on the script line, which is where the error is found.
struct Result
{
    bool ok = false;
    int32_t value = 0;
    std::string text;
};

class PatchScriptFunctions : public ::testing::Test
{
protected:
    // The installer is one global object, so it is reset first to keep the state of an earlier
    // test out. The registry variable points into the temporary folder, which keeps registry calls
    // away from the user's real file.
    void SetUp() override
    {
        ResetPatchInstaller();
        RegisterPatchDialogs();
        ASSERT_TRUE(RegisterPatchScriptFunctions(&m_context));
        setenv("KM_REGISTRY_FILE", (m_dir / "registry.ini").c_str(), 1);
        platform::SetDialogFrontEnd(std::make_shared<platform::AutoDialogFrontEnd>(
            std::vector<std::string>{}, [this](const std::string& line) { m_log.push_back(line); }));
    }
    // The front-end's callback holds a pointer to this fixture, so it must be removed before the
    // fixture goes away. Resetting the installer likewise drops a proceed function that refers to
    // locals of the finished test.
    void TearDown() override
    {
        platform::SetDialogFrontEnd(nullptr);
        platform::SetMessageBoxCallback({});
        unsetenv("KM_REGISTRY_FILE");
        ResetPatchInstaller();
    }

    // Replaces the front-end with one that presses the given buttons in this order. Call it before
    // the dialog opens; presses left from an earlier list go away with the old front-end.
    void pressing(std::vector<std::string> presses)
    {
        platform::SetDialogFrontEnd(std::make_shared<platform::AutoDialogFrontEnd>(
            std::move(presses), [this](const std::string& line) { m_log.push_back(line); }));
    }

    // Runs (or checks) a function as a compiled call with text arguments would.
    Result call(const char* name, std::vector<std::string> args = {}, int16_t kind = SFC_EXECUTE)
    {
        Result r;
        // Looks the function up by name, as a script would. An unknown name is recorded as a
        // failure and yields a Result with ok false instead of calling a null pointer.
        ScriptFunctionCallback callback = m_context.functionTable.getCallback(name);
        EXPECT_NE(callback, nullptr) << name;
        if (!callback)
            return r;
        CScriptLine line;
        line.pContext = &m_context;
        for (const std::string& a : args)
            line.addParam(new CScriptParamText(a.c_str()));
        r.ok = callback(nullptr, &m_context, &line, kind);
        r.value = line.getResultLong();
        // The result text may be null, and a std::string must not be built from a null pointer.
        r.text = line.getResultText() ? line.getResultText() : "";
        if (!r.ok)
            r.text = line.get();
        return r;
    }

    // A patch with these files behind a stand-in program image, loaded as the installer's payload.
    void loadPayload(const std::vector<StoredFile>& files, const std::string& readme = "")
    {
        const std::string path = m_dir / "patch.bin";
        WriteTestPatch(path, std::string("image ") + kPatchDataMark + " code",
                       {"function main() {}", readme, files});
        ASSERT_EQ(GetPatchInstaller().payload.load(path), CPatchPayload::Status::Ok);
    }

    bool logged(const std::string& line) const
    {
        return std::find(m_log.begin(), m_log.end(), line) != m_log.end();
    }
    // The prefix has 18 characters and is followed by a space, so cutting 19 leaves just the
    // percentage, such as "31".
    std::vector<std::string> progress() const
    {
        std::vector<std::string> out;
        for (const std::string& l : m_log)
            if (l.rfind("item 1013 progress", 0) == 0)
                out.push_back(l.substr(19));
        return out;
    }

    testsupport::TempDir m_dir;
    CScriptContext m_context{0};
    std::vector<std::string> m_log;
};

} // namespace

TEST_F(PatchScriptFunctions, RegisteredInTheirOrderAndFoundWithoutCase)
{
    const char* names[] = {"msgBox",          "errMsgBox",       "setTitle",         "dialog",
                           "dialogShort",     "getReadme",       "getRegKeyHKLM",    "setRegKeyHKLM",
                           "setIniFileKey",   "kmp::nextFile",   "kmp::processFile", "kmp::setDir",
                           "dialog::setText", "dialog::success", "dialog::failure",  "dialog::showNotes",
                           "kmp::errorCount"};
    // Starting at -1 and demanding a larger index each time checks two things at once: the name
    // exists, and it was registered after the one before it.
    int32_t previous = -1;
    for (const char* name : names) {
        const int32_t index = m_context.functionTable.find(name);
        EXPECT_GT(index, previous) << name;
        previous = index;
    }
    EXPECT_EQ(m_context.functionTable.find("KMP::NEXTFILE"), m_context.functionTable.find("kmp::nextFile"));
    EXPECT_FALSE(RegisterPatchScriptFunctions(&m_context)); // the names are taken
}

TEST_F(PatchScriptFunctions, CompileChecksCountArgumentsAndNoneGivesAUsageText)
{
    const struct
    {
        const char* name;
        std::vector<std::string> args;
        bool ok;
    } cases[] = {
        {"msgBox", {"a"}, true},
        {"msgBox", {}, false},
        {"setIniFileKey", {"a", "b", "c", "d"}, true},
        {"setIniFileKey", {"a"}, false},
        {"kmp::nextFile", {}, true},
        {"kmp::nextFile", {"x"}, false},
        {"kmp::setDir", {"x"}, true},
        {"kmp::setDir", {"x", "y"}, false},
    };
    for (const auto& c : cases) {
        // With SFC_CHECK the callback only judges the argument count, as the compiler does.
        // Nothing is shown or written, so "a" and "x" can be passed as paths and keys.
        const Result r = call(c.name, c.args, SFC_CHECK);
        EXPECT_EQ(r.ok, c.ok) << c.name << " " << c.args.size();
        if (!c.ok) {
            EXPECT_NE(r.text.find("parameters expected..."), std::string::npos) << r.text;
        }
    }
    EXPECT_FALSE(call("getReadme", {}, SFC_USAGE).ok);
}

TEST_F(PatchScriptFunctions, InstallRunsInsideProceedAndShowsEveryStepOnTheDialog)
{
    // The sizes 5, 6 and 5 add up to 16. After each file the progress is 5/16, 11/16 and 16/16,
    // cut down to whole percent: 31, 68 and 100. The third name differs from the first only in
    // case.
    loadPayload({{"a.txt", "alpha"}, {"gfx\\sub\\b.bin", "bravo!"}, {"A.TXT", "again"}}, "Read\r\nme");
    GetPatchInstaller().readme = "Read\r\nme";
    const std::string target = m_dir.mkdir("game");
    const std::string ini = m_dir / "game/Tarvok.ini";
    std::vector<int32_t> nextResults;
    // Runs when Proceed is pressed, while the dialog is still open, so the calls inside it act on
    // that dialog. It captures locals by reference, which works because the dialog call returns
    // before they go out of scope.
    GetPatchInstaller().proceed = [&] {
        call("kmp::setDir", {target});
        for (;;) {
            const int32_t more = call("kmp::nextFile").value;
            nextResults.push_back(more);
            if (!more)
                break;
            // The file has already been written by nextFile at this point; other tests call
            // nextFile alone and find the file in place.
            call("kmp::processFile");
        }
        // One more call after the end must keep giving 0 and not start over.
        nextResults.push_back(call("kmp::nextFile").value);
        call("setRegKeyHKLM", {"software\\kalmund\\Tarvok", "Version", "1.1"});
        call("setIniFileKey", {ini, "General", "patch", "1.1"});
        call("dialog::setText", {"Done."});
        call("dialog::success");
    };
    pressing({"Proceed", "OK"});
    call("setTitle", {"Tarvok patch 1.1"});
    const Result shown = call("dialog", {"Install the patch?", call("getReadme").text});
    EXPECT_TRUE(shown.ok);
    // The script function returns 1 although the dialog itself ends with -1 in the log.
    EXPECT_EQ(shown.value, 1);

    EXPECT_EQ(nextResults, (std::vector<int32_t>{1, 1, 1, 0, 0}));
    // A.TXT is matched to the existing a.txt without regard to case, so the content is replaced
    // under the first spelling.
    EXPECT_EQ(ReadFile(target + "/a.txt"), "again"); // the later record of the same name wins
    EXPECT_EQ(ReadFile(target + "/gfx/sub/b.bin"), "bravo!");
    EXPECT_EQ(call("getRegKeyHKLM", {"SOFTWARE\\kalmund\\tarvok", "version"}).text, "1.1");
    EXPECT_EQ(platform::ProfileReadString(ini, "general", "PATCH", "-"), "1.1");
    EXPECT_EQ(call("kmp::errorCount").value, 0);

    // The whole order matters here. The progress bar, 1013, is hidden until the installation
    // starts, and the buttons vanish while it runs. Success hides the bar and brings button 2 back
    // with the text OK. The carriage return of the readme is gone in item 1010.
    const std::vector<std::string> expected = {
        "open 101 \"Tarvok patch 1.1\"",
        "item 1 text \"Proceed\"",
        "item 2 text \"Cancel\"",
        "item 1008 text \"Install the patch?\"",
        "item 1010 text \"Read\\nme\"",
        "item 1013 hidden",
        "press 1 \"Proceed\"",
        "item 1013 shown",
        "item 1 hidden",
        "item 2 hidden",
        "item 1013 progress 31",
        "item 1013 progress 68",
        "item 1013 progress 100",
        "item 1008 text \"Done.\"",
        "item 1013 hidden",
        "item 2 text \"OK\"",
        "item 2 shown",
        "press 2 \"OK\"",
        "end 101 -1",
    };
    EXPECT_EQ(m_log, expected);
}

TEST_F(PatchScriptFunctions, FailedWritesAreReportedCountedAndNeverReachTheRoot)
{
    // Three files for three different kinds of bad target. A failed write still uses up its record
    // and returns 1, so each nextFile call below meets the next file.
    loadPayload({{"one.txt", "1"}, {"two.txt", "2"}, {"three.txt", "3"}});
    m_dir.write("blocker", "a file where a folder should be");
    testing::internal::CaptureStdout();
    EXPECT_EQ(call("kmp::nextFile").value, 1); // no target folder set
    call("kmp::setDir", {m_dir / "missing"});
    EXPECT_EQ(call("kmp::nextFile").value, 1);
    // The target exists but is a plain file, so nothing can be created below it. The registry and
    // ini calls that follow use paths under the same blocker.
    call("kmp::setDir", {m_dir / "blocker"});
    EXPECT_EQ(call("kmp::nextFile").value, 1);
    setenv("KM_REGISTRY_FILE", (m_dir / "blocker/registry.ini").c_str(), 1);
    call("setRegKeyHKLM", {"software\\kalmund\\Tarvok", "Path", "x"});
    call("setIniFileKey", {m_dir / "blocker/x.ini", "s", "k", "v"});
    // The capture ends before the checks, so that their own failure messages reach the console.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[E] no target folder set; 'one.txt' not written...\n"), std::string::npos) << out;
    EXPECT_NE(
        out.find("[E] target folder '" + (m_dir / "missing") + "' not found; 'two.txt' not written...\n"),
        std::string::npos);
    EXPECT_NE(out.find("'three.txt' not written"), std::string::npos);
    EXPECT_NE(out.find("[E] cannot write the registry value 'Path' of 'software\\kalmund\\Tarvok'...\n"),
              std::string::npos);
    EXPECT_NE(out.find("[E] cannot write the key 'k'"), std::string::npos);
    // Three files, one registry value and one ini key make five errors.
    EXPECT_EQ(call("kmp::errorCount").value, 5) << out;
    // With an empty target, joining folder and name would give "/one.txt", a file in the root
    // directory.
    EXPECT_FALSE(fs::exists("/one.txt"));
    // A missing target folder is reported, not created.
    EXPECT_FALSE(fs::exists(m_dir / "missing"));
    EXPECT_EQ(call("kmp::nextFile").value, 0);
}

TEST_F(PatchScriptFunctions, EmptyFilesCompleteTheProgressAndAPayloadWithoutFilesEndsAtOnce)
{
    // The total is 0, so a percentage can't be found by dividing by it; the bar must still reach
    // 100.
    loadPayload({{"empty.txt", ""}});
    call("kmp::setDir", {m_dir.path()});
    GetPatchInstaller().proceed = [&] {
        EXPECT_EQ(call("kmp::nextFile").value, 1);
        call("dialog::failure");
    };
    pressing({"Proceed", "Quit"});
    call("dialog", {"", ""});
    EXPECT_EQ(progress(), std::vector<std::string>{"100"});
    EXPECT_TRUE(logged("item 2 text \"Quit\""));
    EXPECT_TRUE(fs::exists(m_dir / "empty.txt"));

    loadPayload({});
    // The position was moved on by the first payload and is set back by hand, so that the 0 below
    // comes from the empty list and not from an old position.
    GetPatchInstaller().nextFile = 0;
    EXPECT_EQ(call("kmp::nextFile").value, 0);
    ResetPatchInstaller(); // nothing loaded at all
    EXPECT_EQ(call("kmp::nextFile").value, 0);
}

TEST_F(PatchScriptFunctions, ShortDialogKeepsItsCancelTextAndNotesCutTheDialog)
{
    // Only the first press is used by the short dialog. Quit matches because the second argument
    // becomes the text of button 2.
    pressing({"Quit", "Proceed"});
    call("dialogShort", {"Nothing to do.", "Quit"});
    EXPECT_TRUE(logged("open 102 \"kalmund patcher 1.0\""));
    EXPECT_TRUE(logged("item 2 text \"Quit\""));
    EXPECT_TRUE(logged("press 2 \"Quit\""));
    EXPECT_TRUE(logged("end 102 -1"));

    // A later dialog 101 keeps the Cancel text; showNotes cuts the notes box off.
    m_log.clear();
    // The proceed function calls none of the kmp functions, so the log below shows neither the
    // progress bar appearing nor any progress.
    GetPatchInstaller().proceed = [&] { call("dialog::showNotes", {"x"}); };
    pressing({"Proceed", "Quit"});
    call("dialog", {"msg", "notes"});
    // Button 2 opens as Quit, not Cancel, because the text given to dialogShort stays in the
    // installer. The new size is logged when the notes box is cut off, and button 2 is then left
    // to close the dialog.
    const std::vector<std::string> expected = {
        "open 101 \"kalmund patcher 1.0\"",
        "item 1 text \"Proceed\"",
        "item 2 text \"Quit\"",
        "item 1008 text \"msg\"",
        "item 1010 text \"notes\"",
        "item 1013 hidden",
        "press 1 \"Proceed\"",
        "size 294x58",
        "item 1 hidden",
        "item 2 text \"Quit\"",
        "press 2 \"Quit\"",
        "end 101 -1",
    };
    EXPECT_EQ(m_log, expected);
}

TEST_F(PatchScriptFunctions, MessageBoxesAndDialogCallsWithoutADialog)
{
    // Answers the message boxes with Ok and records the requests, so the test doesn't wait for a
    // user.
    testsupport::BoxAnswers boxes(platform::BoxAnswer::Ok);
    EXPECT_EQ(call("msgBox", {"hello"}).value, 1);
    EXPECT_EQ(call("errMsgBox", {"bad"}).value, 1);
    ASSERT_EQ(boxes.requests.size(), 2u);
    EXPECT_EQ(boxes.requests[0].caption, "Message");
    EXPECT_EQ(boxes.requests[0].icon, platform::BoxIcon::Info);
    EXPECT_EQ(boxes.requests[1].text, "bad");
    EXPECT_EQ(boxes.requests[1].icon, platform::BoxIcon::Error);
    // No dialog open: the dialog functions find no items and do nothing.
    EXPECT_EQ(call("dialog::setText", {"x"}).value, 1);
    EXPECT_EQ(call("dialog::success").value, 1);
    EXPECT_EQ(call("getRegKeyHKLM", {"software\\none", "Path"}).text, "");
    // Message boxes take their own path and leave no line in the dialog front-end's log.
    EXPECT_TRUE(m_log.empty());
}
