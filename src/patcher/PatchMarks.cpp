// The marks of the patch payload. The header mark's text must stand in the program exactly once:
// this is its only literal, and other files only reach it through the declaration.
#include "patcher/PatchPayload.h"

const char kPatchDataMark[] = "[pd]";
const char kPatchReadmeMark[] = "[rm]";
const char kPatchFileMark[] = "[file]";
const char kPatchEndMark[] = "[end]";
