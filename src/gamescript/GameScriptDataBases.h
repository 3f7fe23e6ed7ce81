// The data bases the script queries read: the shell installs them once loaded (null: none).
#pragma once

namespace km {
class CItemDb;
class CTextItemDb;
} // namespace km

// The item data base ("tkdb.idb"), the language text data base (English overlaid by the current
// language) and the misc text data base ("misc\\tdb_misc.txt"). Null until the shell loads them;
// queries then answer 0 and no text.
void SetGameScriptDataBases(km::CItemDb* items, km::CTextItemDb* language, km::CTextItemDb* misc);
km::CItemDb* GameScriptItemDb();
km::CTextItemDb* GameScriptLanguageDb();
km::CTextItemDb* GameScriptMiscDb();
