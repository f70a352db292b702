// The colour of sea and sky for the preview, in linear RGB.
//
// Sky: a gradient from a pale horizon to a deeper zenith, with a sun and its
// glow. Water: the sky reflected with Schlick's Fresnel term (water's normal
// reflectance 0.02, rising to 1 at grazing angles), the light from under the
// surface for the rest, lifted a little on crests, the sun's highlight, and
// foam laid over it as a diffuse white.
#pragma once

namespace pelagon::render {

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 normalize(Vec3 v);
inline Vec3 mix(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

struct Lighting {
    Vec3 sun;  // unit vector towards the sun
};

Lighting defaultLighting();

// The sky seen along a unit direction.
Vec3 skyColour(const Lighting& light, Vec3 direction);

// The sea at a point: unit normal n, unit vector v towards the eye, foam 0...1,
// crest 0...1 (how high the point lies among the surface's heights).
Vec3 waterColour(const Lighting& light, Vec3 n, Vec3 v, float foam, float crest);

}  // namespace pelagon::render
