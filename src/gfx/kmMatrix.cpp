// Matrix builders and the product, in single precision.
#include "gfx/kmMatrix.h"

#include <cmath>

kmMatrix* MatrixIdentity(kmMatrix* out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[r][c] = r == c ? 1.0f : 0.0f;
    return out;
}

// A row vector (0, 0, 0, 1) picks out the fourth row, so the origin moves to (x, y, z).
kmMatrix* MatrixTranslation(kmMatrix* out, float x, float y, float z)
{
    MatrixIdentity(out);
    out->m[3][0] = x;
    out->m[3][1] = y;
    out->m[3][2] = z;
    return out;
}

kmMatrix* MatrixScaling(kmMatrix* out, float x, float y, float z)
{
    MatrixIdentity(out);
    out->m[0][0] = x;
    out->m[1][1] = y;
    out->m[2][2] = z;
    return out;
}

// A positive quarter turn takes +Y to +Z, as row 1 becomes (0, 0, 1).
kmMatrix* MatrixRotationX(kmMatrix* out, float angle)
{
    const float s = std::sin(angle), c = std::cos(angle);
    MatrixIdentity(out);
    out->m[1][1] = c;
    out->m[1][2] = s;
    out->m[2][1] = -s;
    out->m[2][2] = c;
    return out;
}

// The signs are mirrored against the X and Z builders, so a positive quarter turn takes +Z to +X.
kmMatrix* MatrixRotationY(kmMatrix* out, float angle)
{
    const float s = std::sin(angle), c = std::cos(angle);
    MatrixIdentity(out);
    out->m[0][0] = c;
    out->m[0][2] = -s;
    out->m[2][0] = s;
    out->m[2][2] = c;
    return out;
}

// A positive quarter turn takes +X to +Y.
kmMatrix* MatrixRotationZ(kmMatrix* out, float angle)
{
    const float s = std::sin(angle), c = std::cos(angle);
    MatrixIdentity(out);
    out->m[0][0] = c;
    out->m[0][1] = s;
    out->m[1][0] = -s;
    out->m[1][1] = c;
    return out;
}

kmMatrix* MatrixMultiply(kmMatrix* out, const kmMatrix* a, const kmMatrix* b)
{
    // The product is built in a local, because writing to out directly would overwrite elements of
    // a or b still needed when they alias. Order counts: scaling by 2 and then moving by 5 takes x
    // = 1 to 7, the reverse to 12.
    kmMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}
