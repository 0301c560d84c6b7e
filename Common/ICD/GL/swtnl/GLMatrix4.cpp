/*
 * Inverts a 4x4 float matrix by cofactors: Invert takes the Adjugate and the Determinant, both
 * built from Minor3, and divides one by the other.
 */
#include "Common/ICD/GL/swtnl/GLMatrix4.h"

GLfloat GLMatrix4::Minor3(const GLMatrix4& m, int r0, int r1, int r2, int c0, int c1, int c2) {
    auto a = [&m](int r, int c) { return m.e[4 * r + c]; };
    const GLfloat t0 = a(r0, c0) * (a(r1, c1) * a(r2, c2) - a(r2, c1) * a(r1, c2));
    const GLfloat t1 = a(r0, c1) * (a(r2, c2) * a(r1, c0) - a(r1, c2) * a(r2, c0));
    const GLfloat t2 = a(r0, c2) * (a(r2, c1) * a(r1, c0) - a(r1, c1) * a(r2, c0));
    return t0 - t1 + t2;
}

GLfloat GLMatrix4::Determinant(const GLMatrix4& m) {
    return m.e[0] * Minor3(m, 1, 2, 3, 1, 2, 3) - m.e[1] * Minor3(m, 1, 2, 3, 0, 2, 3) +
           m.e[2] * Minor3(m, 1, 2, 3, 0, 1, 3) - m.e[3] * Minor3(m, 1, 2, 3, 0, 1, 2);
}

GLMatrix4 GLMatrix4::Adjugate(const GLMatrix4& m) {
    // The three indices other than n, ascending.
    static constexpr int kOthers[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
    GLMatrix4 r;
    for (int row = 0; row < 4; ++row) {
        const int* pr = kOthers[row];
        for (int col = 0; col < 4; ++col) {
            const int* pc = kOthers[col];
            const GLfloat fMinor = Minor3(m, pr[0], pr[1], pr[2], pc[0], pc[1], pc[2]);
            // The swapped index transposes as it stores: the minor of row 0, column 1 goes negated
            // to e[4], since 0 + 1 is odd.
            r.e[4 * col + row] = ((row + col) & 1) ? -fMinor : fMinor;
        }
    }
    return r;
}

GLMatrix4 GLMatrix4::Invert(const GLMatrix4& m) {
    GLMatrix4 r = Adjugate(m);
    const GLfloat d = Determinant(m);
    // A NaN determinant fails this test and spreads through the division below.
    if (d == 0.0f) {
        r.SetIdentity();
        return r;
    }
    // Multiplying by 1/d instead would round twice and could change the result's last bits.
    for (GLfloat& f : r.e) f /= d;
    return r;
}
