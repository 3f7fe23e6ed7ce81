// 4x4 float matrices in the row-vector convention (translation in the fourth row) and their builders.
#pragma once

struct kmMatrix
{
    float m[4][4];

    float& operator()(int row, int col) { return m[row][col]; }
    float operator()(int row, int col) const { return m[row][col]; }
    const float* data() const { return &m[0][0]; }
    float* data() { return &m[0][0]; }
};

// Each builder replaces out and returns it. Angles are radians.
kmMatrix* MatrixIdentity(kmMatrix* out);
kmMatrix* MatrixTranslation(kmMatrix* out, float x, float y, float z);
kmMatrix* MatrixScaling(kmMatrix* out, float x, float y, float z);
kmMatrix* MatrixRotationX(kmMatrix* out, float angle);
kmMatrix* MatrixRotationY(kmMatrix* out, float angle);
kmMatrix* MatrixRotationZ(kmMatrix* out, float angle);
// out = a x b: a vector is transformed by a first, then by b. out may alias a or b.
kmMatrix* MatrixMultiply(kmMatrix* out, const kmMatrix* a, const kmMatrix* b);
