// Console tools: scrambled copies of the script sources, the editor's syntax word file and the
// deletion callbacks of the development clean-up.
#pragma once

// Scrambles every "*.script" below "scripts" and "levels" (working folder). With deleteSources it
// asks first (a key press; the end of input answers No) and deletes each source whose scrambled
// copy was written completely.
void RunScriptScrambler(bool deleteSources);
// One file: "x.script" becomes "x.scry" ("[SCRY]" and the scrambled bytes) beside it. False when
// the source cannot be read or the copy cannot be written; the source then stays.
bool ScrambleScriptFile(const char* path, bool deleteSource);

// The syntax definition for a text editor: the language's keywords, the console's and the game
// context's functions and classes. False when the file cannot be written.
bool WriteSyntaxWordFile(const char* path);

// Per-match actions of the clean-up: each prints what it deletes and whether that failed.
void DeleteFileCallback(const char* path, void* user);
void DeleteFolderCallback(const char* path, void* user);
