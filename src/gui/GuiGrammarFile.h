// The GUI mark-up grammar: reads a menu screen file into definition tables and reports authoring
// errors with the file and line they stand in.
#pragma once
#include "gui/GuiDefTables.h"
#include "kmgen_lib/GrammarFile.h"

#include <memory>
#include <string>
#include <vector>

namespace km {

class GuiGrammarFile : public CGrammarFile
{
public:
    // Reads the file and expands its includes; isLoaded tells whether that worked.
    explicit GuiGrammarFile(const char* fileName);
    ~GuiGrammarFile() override;

    // Parses the whole text; false after an error, whose report is then the error text (and the
    // contents of "GUI\\parse_error.txt").
    bool parse();

    const std::string& errorText_get() const { return m_errorText; }
    GuiDefTables& tables_get() { return m_tables; }
    const GuiDefTables& tables_get() const { return m_tables; }
    const StringHashTable<GuiColorBlock>& colors_get() const { return m_colors; }
    const std::vector<std::unique_ptr<GuiGfxElementDef>>& gfxElements_get() const { return m_gfxElements; }

    // Value syntaxes shared by the definitions; each states which token it leaves current.
    void parseColor(GuiColorBlock& block);                        // the token after the value
    int32_t parseFx();                                            // the fx keyword
    int32_t parseAlign();                                         // the last alignment keyword
    void parseLayoutValue(GuiDefCommon& def, GuiLayoutAxis axis); // the value
    std::string readScriptBlock();                                // the closing "}"
    int32_t parseColumnWidth();                                   // the width

    GuiResourceDef* parseResource();              // the closing "}"
    GuiFontDef* parseFont();                      // the closing "}"
    GuiWidgetDef* parseWidget();                  // the token after the closing "}"
    GuiPanelDef* parsePanel(GuiPanelDef* parent); // the token after the closing "}"
    void parseGfxElements(GuiGfxLayers& layers);  // the block's closing "}"

    bool isResourceStart() const;
    bool isColorStart() const;
    bool isFontStart() const;
    bool isWidgetStart() const;
    bool isPanelClassStart() const;
    bool isPanelStart() const;

    // Panels nest at most this deep.
    static constexpr int kMaxPanelNesting = 256;
    // Gfx element layers are numbered 0 to this; list box items take columns 0 to this.
    static constexpr int32_t kMaxLayerIndex = 255;
    static constexpr int32_t kMaxListColumn = 255;

private:
    bool tokenIs(const char* text) const;
    [[noreturn]] void fail(const char* message) const;
    void parseSection();
    void parseColorDefinition();
    void parseWidgetAttribute(GuiWidgetDef& def, bool& sizeSet, bool& positionSet, int32_t& lastItemColumn);
    void parseRect(GuiGfxElementDef& def);
    void parseImage(GuiGfxElementDef& def);
    GuiGfxElementDef* newGfxElement(int32_t kind);
    void report(const ParseException& e);
    void noteTextAfterPanels();

    GuiDefTables m_tables;
    std::vector<std::unique_ptr<GuiGfxElementDef>> m_gfxElements;
    StringHashTable<GuiColorBlock> m_colors;
    std::string m_errorText;
    int m_panelDepth = 0;
};

// The parsed tables as text, one record a line in table order, nested records indented below
// their owner: for data authors and tests.
std::string DumpGuiDefinitions(const GuiGrammarFile& grammar);

// Every widget, panel or class that names a font the file does not define (the menu would draw
// it in the default font), one line each: its dotted path, then the font's name.
std::vector<std::string> FindUndefinedFonts(const GuiGrammarFile& grammar);

} // namespace km
