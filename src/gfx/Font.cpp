// The bitmap font record's defaults.
#include "gfx/Font.h"

namespace km {

void CFont::resetMetrics()
{
    sCharSpacing = 1;
    sLineSpacing = 1;
    pGlyphTable = nullptr;
    pGlyphSet = nullptr;
    sFixedWidth = 0;
    usTabSize = 4;
}

} // namespace km
