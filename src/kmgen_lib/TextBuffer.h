// Operations on plain zero-terminated character buffers owned by the caller.
#pragma once
#include <cstdint>

namespace km {

// Growing operations take an optional buffer size in bytes (terminator included); -1 trusts the
// caller that the buffer has room. With a size, nothing is written beyond it.

// Field n (from 0) of the text split at the separator, copied into out; null, with out emptied,
// when the text is empty or has no field n. Without merge every separator ends a field (empty
// fields count, a leading separator gives an empty field 0); with merge, runs of separators and
// leading separators count as one. A trailing separator adds no field. With a size, the copy is
// cut to fit.
// Whether c is one of the characters of the set; never the terminator, never with a null set.
bool InSet(const char* set, char c);

char* TextGetField(char* out, const char* text, int32_t n, char separator, bool merge, int32_t outSize = -1);
int32_t TextCountFields(const char* text, char separator, bool merge);

void TextTrim(char* buffer, const char* set);
// Nothing when the position is negative or beyond the length; false when nothing was inserted.
bool TextInsert(int32_t pos, char* buffer, const char* text, int32_t size = -1);
// A negative position shortens the count by its amount and starts at 0; count <= 0 does nothing;
// deleting past the end cuts the text at the position.
void TextDelete(int32_t count, int32_t pos, char* buffer);
bool TextPrepend(const char* text, char* buffer, int32_t size = -1);
bool TextAppendChar(char* buffer, char c, int32_t size = -1);
// Replaces every occurrence, continuing behind each replacement; a null replacement deletes.
// With a size, an occurrence whose replacement would not fit stays as it is and ends the walk.
void TextReplaceAll(char* buffer, const char* find, const char* replacement, int32_t size = -1);
// Replaces every character of the set (invert: every character not in it); returns the length.
int32_t TextReplaceChars(bool invert, char c, char* buffer, const char* set);
void TextBlankChars(char* buffer, const char* set);
void TextRemoveChars(char* buffer, const char* set);
// Replaces set characters inside quotes (outside false) or outside them (outside true) by c;
// either quote character toggles the state unless it follows a backslash. Returns the length.
int32_t TextReplaceCharsQuoted(char* buffer, const char* set, char quote1, char quote2, char c, bool outside);
// Occurrences of c; the text's length goes to *length when given.
int32_t TextCountChar(const char* text, char c, int32_t* length);
// Occurrences of c from first to last, both included.
int32_t CountCharInRange(char c, const char* last, const char* first);
// Each tab at byte position p becomes width - (p mod width) blanks. With a size, expansion stops at
// the first tab that would not fit.
void TextExpandTabs(char* buffer, int32_t width, int32_t size = -1);

} // namespace km
