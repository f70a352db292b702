// A 4x3 transform: three axis rows and a translation row.
#pragma once

#include "sdk/Point.h"

class Matrix3 {
public:
    Matrix3() = default;
    // Passing 0 does not leave the matrix unset: the initialiser of m has already made it the
    // identity, so either value gives the same result.
    explicit Matrix3(int identity) { if (identity) IdentityMatrix(); }
    void IdentityMatrix() {
        // Clearing all four rows also drops any translation; the diagonal must be set afterwards.
        for (int r = 0; r < 4; ++r) m[r][0] = m[r][1] = m[r][2] = 0.0f;
        m[0][0] = m[1][1] = m[2][2] = 1.0f;
    }
    void SetTrans(const Point3& p) { m[3][0] = p.x; m[3][1] = p.y; m[3][2] = p.z; }
    Point3 GetTrans() const { return Point3(m[3][0], m[3][1], m[3][2]); }
    Point3 GetRow(int r) const { return Point3(m[r][0], m[r][1], m[r][2]); }

private:
    float m[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
};
