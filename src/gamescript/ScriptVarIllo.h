// The script class "illo": a large picture over the game screen, cut into 32-pixel tiles, shown at a
// place and size with an offset into the picture that can scroll by itself, a blend mode, a colour
// and an optional frame. The HUD draws every listed, visible one each frame.
#pragma once
#include "gamescript/GameScriptValue.h"

#include <memory>
#include <string>

struct CIllustration;

class CScriptVarIllo : public CGameScriptCompound<CScriptVarIllo>
{
public:
    static constexpr int32_t kMemberCount = 13;
    static constexpr int16_t kTileSize = 32;
    // A saved path is read into a buffer of this size, so a longer one is never loaded or saved.
    static constexpr size_t kPathBuffer = 1024;

    static bool registerMembers(CScriptClassInfo* info);

    // Listed for the HUD from creation to destruction.
    CScriptVarIllo();
    ~CScriptVarIllo() override;
    CScriptVarIllo(const CScriptVarIllo&) = delete;
    CScriptVarIllo& operator=(const CScriptVarIllo&) = delete;

    const char* getClassName() const override { return "illo"; }
    bool getClassInfo(CScriptClassInfo* info) override { return registerMembers(info); }
    bool setMemberValue(int32_t member, int32_t value) override;
    int32_t getMemberValue(int32_t member) const override;
    bool save(km::_datastream& stream) const override;
    // Reads the whole record first: a cut one changes nothing. The picture is loaded again from the
    // saved path; the saved place and size stand.
    bool load(km::_datastream& stream) override;
    // Members, path and the picture's tiles, which the two then share.
    void copyData(const CScriptVarIllo& other);

    // Every member as at creation except the frame width; the tiles are let go.
    void reset();
    // The picture from a path inside the game folder; with extents the picture's content rectangle
    // gives place and size, else its size does. False (and no tiles) when it does not load.
    bool loadImage(const char* path, bool parseExtents);

    CIllustration& record() { return *m_record; }
    const CIllustration& record() const { return *m_record; }
    const std::string& path() const { return m_path; }
    bool parsesExtents() const { return m_parseExtents; }

private:
    bool readImage(const char* path, bool parseExtents, bool takePlace);

    std::shared_ptr<CIllustration> m_record;
    std::string m_path;
    bool m_parseExtents = false;
};

// The HUD's step after drawing a visible illo: its offsets scroll by the frame time.
void Illo_advanceScroll(CScriptVarIllo& illo, int32_t frameMs);

// Member functions of "illo", in registration order.
GAME_SCRIPT_CALLBACK(illo_load);
GAME_SCRIPT_CALLBACK(illo_unload);
