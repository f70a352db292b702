/*
 * Works out colour from its arguments alone, with no stored state. waterColour looks up skyColour
 * along the mirrored view ray, blends it over the water's own colour by the Fresnel weight, adds
 * the sun's highlight and lays foam on last, so full foam hides both. Results may exceed 1, since
 * neither function clamps its colour.
 */
#include "tools/render/WaterShading.h"

#include <algorithm>
#include <cmath>

namespace pelagon::render {

Vec3 normalize(Vec3 v) {
    float length = std::sqrt(dot(v, v));
    // A zero or NaN length takes the fallback, straight up, instead of dividing by it.
    return length > 0.0f ? v * (1.0f / length) : Vec3{0.0f, 1.0f, 0.0f};
}

Lighting defaultLighting() { return {normalize({0.25f, 0.22f, 1.0f})}; }

Vec3 skyColour(const Lighting& light, Vec3 d) {
    const Vec3 horizon{0.47f, 0.63f, 0.86f};
    const Vec3 zenith{0.08f, 0.22f, 0.58f};
    const float up = std::max(d.y, 0.0f);
    Vec3 sky = mix(horizon, zenith, std::pow(up, 0.4f));
    // Below the horizon (reflections that point down) the haze darkens a little.
    if (d.y < 0.0f) sky = horizon * (1.0f - 0.3f * std::min(-d.y * 3.0f, 1.0f));
    const float toSun = std::max(dot(d, light.sun), 0.0f);
    sky = sky + Vec3{1.0f, 0.85f, 0.6f} * (0.35f * std::pow(toSun, 12.0f));
    // This power makes the narrow disc: it falls to half about 1.5 degrees off the sun.
    sky = sky + Vec3{1.0f, 0.95f, 0.85f} * (8.0f * std::pow(toSun, 2000.0f));
    return sky;
}

Vec3 waterColour(const Lighting& light, Vec3 n, Vec3 v, float foam, float crest) {
    // A folded surface's normal points down; shade it as seen from above.
    if (dot(n, v) < 0.0f) n = normalize(n - v * (2.0f * dot(n, v)));
    const float cosine = std::clamp(dot(n, v), 0.0f, 1.0f);
    // Looking straight along the normal gives 0.02; at cosine 0.5 it is 0.02 + 0.98 * 0.03125,
    // about 0.05.
    const float fresnel = 0.02f + 0.98f * std::pow(1.0f - cosine, 5.0f);
    const Vec3 r = normalize(n * (2.0f * dot(n, v)) - v);
    const Vec3 reflected = skyColour(light, r);

    const Vec3 deep{0.0f, 0.03f, 0.08f};
    const Vec3 shallow{0.0f, 0.16f, 0.19f};
    const float lit = 0.6f + 0.4f * std::max(dot(n, light.sun), 0.0f);
    const Vec3 body = mix(deep, shallow, std::clamp(crest, 0.0f, 1.0f) * 0.7f) * lit;

    Vec3 colour = mix(body, reflected, fresnel);
    const Vec3 h = normalize(light.sun + v);
    const float highlight = std::pow(std::max(dot(n, h), 0.0f), 900.0f) * 6.0f +
                            std::pow(std::max(dot(n, h), 0.0f), 90.0f) * 0.25f;
    colour = colour + Vec3{1.0f, 0.93f, 0.8f} * (highlight * fresnel * 12.0f);

    const Vec3 white = Vec3{0.85f, 0.9f, 0.93f} * (0.75f + 0.25f * std::max(dot(n, light.sun), 0.0f));
    return mix(colour, white, std::clamp(foam, 0.0f, 1.0f));
}

}  // namespace pelagon::render
