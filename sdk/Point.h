// Small vector types of the host SDK: Point2, Point3 and the screen point IPoint2.
#pragma once

#include <cmath>

#include "sdk/SdkApi.h"

class Point2 {
public:
    float x = 0.0f, y = 0.0f;
    Point2() = default;
    Point2(float X, float Y) : x(X), y(Y) {}
    // Euclidean length in single precision: sqrt(x*x + y*y).
    float Length() const { return std::sqrt(x * x + y * y); }
};

class Point3 {
public:
    float x = 0.0f, y = 0.0f, z = 0.0f;
    Point3() = default;
    Point3(float X, float Y, float Z) : x(X), y(Y), z(Z) {}
    bool operator==(const Point3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Point3& o) const { return !(*this == o); }
    Point3 operator-(const Point3& o) const { return Point3(x - o.x, y - o.y, z - o.z); }
    Point3 operator+(const Point3& o) const { return Point3(x + o.x, y + o.y, z + o.z); }
};

// Cross product.
inline Point3 operator^(const Point3& a, const Point3& b) {
    return Point3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// A texture vertex: u, v, w.
typedef Point3 UVVert;

// An integer point in screen space.
class IPoint2 {
public:
    int x = 0, y = 0;
    IPoint2() = default;
    IPoint2(int X, int Y) : x(X), y(Y) {}
};
