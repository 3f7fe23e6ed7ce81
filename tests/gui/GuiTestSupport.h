// GUI mark-up tests: a scratch game folder with a "GUI" folder, files written into it and parsed.
#pragma once
#include "gui/GuiElement.h"
#include "gui/GuiGrammarFile.h"
#include "kmgen_lib/GrammarFile.h"
#include "platform/DebugOutput.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace guitest {

class GuiFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.entered());
        folder.mkdir("GUI");
        platform::SetDebugOutputSink([this](const char* text) { debugOutput += text; });
    }
    void TearDown() override
    {
        platform::SetDebugOutputSink({});
        km::GuiTextDb = nullptr;
    }

    // Writes GUI/<name> and reads it as "GUI\<name>".
    std::unique_ptr<km::GuiGrammarFile> Load(const std::string& text, const std::string& name = "test.txt")
    {
        folder.write("GUI/" + name, text);
        return std::make_unique<km::GuiGrammarFile>(("GUI\\" + name).c_str());
    }

    // The dump of a text that must parse.
    std::string Dump(const std::string& text)
    {
        auto grammar = Load(text);
        EXPECT_TRUE(grammar->isLoaded());
        EXPECT_TRUE(grammar->parse()) << grammar->errorText_get();
        return km::DumpGuiDefinitions(*grammar);
    }

    // The report of a text that must fail.
    std::string Report(const std::string& text, const std::string& name = "test.txt")
    {
        auto grammar = Load(text, name);
        EXPECT_TRUE(grammar->isLoaded());
        EXPECT_FALSE(grammar->parse()) << km::DumpGuiDefinitions(*grammar);
        return grammar->errorText_get();
    }

    testsupport::TempWorkDir folder;
    std::string debugOutput;
};

// True when the text holds the line whole.
inline bool HasLine(const std::string& text, const std::string& line)
{
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l == line)
            return true;
    return false;
}

inline km::GuiEvent Ev(int32_t type, int32_t a = 0, int32_t b = 0, int32_t c = 0)
{
    return km::GuiEvent{type, a, b, c};
}

} // namespace guitest
