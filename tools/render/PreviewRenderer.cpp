/*
 * Draws the tiled water surface into an 8-bit RGB picture with a software rasteriser. Grid
 * vertices are projected row by row, each grid cell becomes two triangles, and each triangle is
 * tested against a depth buffer and shaded from the interpolated maps. The buffers hold several
 * samples per pixel; a final pass averages them in linear light, fills uncovered samples with sky
 * along the camera's ray, and converts to sRGB. Everything between the camera and that pass works
 * in sample coordinates, not output pixels.
 */
#include "tools/render/PreviewRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/render/WaterShading.h"

namespace pelagon::render {
namespace {

// A 640 x 360 picture is drawn as 1280 x 720 samples, 4 to a pixel, so memory and shading work
// grow with the square of this.
constexpr int kSamples = 2;  // per pixel along each axis

// A pinhole camera: world to view space, and the projection to samples.
struct Camera {
    Vec3 eye, right, up, forward;
    float focal = 1.0f;  // samples per unit of tan(angle)
    float centreX = 0.0f, centreY = 0.0f;

    static Camera lookAt(Vec3 eye, Vec3 target, float horizontalFov, int width, int height) {
        Camera c;
        c.eye = eye;
        c.forward = normalize(target - eye);
        // The cross product with the vertical vanishes when looking straight up or down, so the
        // view must not be vertical. The up vector needs no normalising, being the product of two
        // perpendicular unit vectors.
        c.right = normalize(cross(Vec3{0.0f, 1.0f, 0.0f}, c.forward));
        c.up = cross(c.forward, c.right);
        // With a field of view of 1.15 radians and 2560 samples across, this is about 1280 / 0.648
        // = 1975. The same factor serves both axes, so the vertical view follows from the height.
        c.focal = 0.5f * float(width) / std::tan(0.5f * horizontalFov);
        c.centreX = 0.5f * float(width);
        c.centreY = 0.5f * float(height);
        return c;
    }

    // The direction through sample (x, y).
    Vec3 ray(float x, float y) const {
        // Inverts the projection in project(): y is subtracted because rows grow downwards while
        // up points upwards.
        return normalize(forward + right * ((x - centreX) / focal) - up * ((y - centreY) / focal));
    }
};

// A projected vertex with what the shading interpolates, divided by depth for
// perspective-correct interpolation.
struct Projected {
    // Quantities divided by depth vary linearly across the screen, which the plain values do not.
    // Halfway between depths 1 and 3 the inverse depth is 2/3, so the depth is 1.5; a u running
    // from 0 to 1 is then 1/6 * 1.5 = 0.25 there, not 0.5.
    float x, y;    // sample coordinates
    float inverseDepth;
    float u, v;    // texel coordinates / depth
    float px, py, pz;  // world position / depth
};

// Row-major buffers with one entry per sample. Depth holds inverse depth, so larger is nearer and
// 0 is infinitely far; a colour has meaning only where covered is 1.
struct Target {
    int width, height;
    std::vector<float> depth;
    std::vector<Vec3> colour;
    std::vector<std::uint8_t> covered;
};

class MapSampler {
public:
    // Keeps references, so both arguments must outlive the sampler. The scan takes the Y component
    // of each displacement triple; NaN heights fail the comparisons and do not affect the limits.
    MapSampler(const surface::SurfaceFields& f, const surface::SurfaceMaps& m) : fields(f), maps(m) {
        float low = std::numeric_limits<float>::max(), high = -low;
        for (std::size_t t = 0; t < f.displacement.size() / 3; ++t) {
            low = std::min(low, f.displacement[3 * t + 1]);
            high = std::max(high, f.displacement[3 * t + 1]);
        }
        lowest = low;
        // A flat surface would otherwise divide by zero in sample(); with a span of 1 its crest
        // value is 0.
        span = high > low ? high - low : 1.0f;
    }

    // Bilinear at texel coordinates (u, v), wrapping.
    void sample(float u, float v, Vec3& normal, float& foam, float& crest) const {
        const int n = fields.n;
        const float fu = std::floor(u), fv = std::floor(v);
        const float au = u - fu, av = v - fv;
        const int i0 = wrap(fu, n), j0 = wrap(fv, n);
        // The neighbour wraps too, so the last texel blends into the first: with n = 4, u = 3.25
        // mixes columns 3 and 0 with weights 0.75 and 0.25.
        const int i1 = (i0 + 1) % n, j1 = (j0 + 1) % n;
        const std::size_t t00 = std::size_t(i0 + j0 * n), t10 = std::size_t(i1 + j0 * n);
        const std::size_t t01 = std::size_t(i0 + j1 * n), t11 = std::size_t(i1 + j1 * n);
        const float w00 = (1 - au) * (1 - av), w10 = au * (1 - av), w01 = (1 - au) * av, w11 = au * av;
        const float* nm = maps.normal.data();
        // Blending unit vectors that differ shortens the result, hence the normalising.
        normal = normalize(Vec3{w00 * nm[3 * t00] + w10 * nm[3 * t10] + w01 * nm[3 * t01] + w11 * nm[3 * t11],
                                w00 * nm[3 * t00 + 1] + w10 * nm[3 * t10 + 1] + w01 * nm[3 * t01 + 1] + w11 * nm[3 * t11 + 1],
                                w00 * nm[3 * t00 + 2] + w10 * nm[3 * t10 + 2] + w01 * nm[3 * t01 + 2] + w11 * nm[3 * t11 + 2]});
        const float* fm = maps.foam.data();
        foam = w00 * fm[t00] + w10 * fm[t10] + w01 * fm[t01] + w11 * fm[t11];
        const float* d = fields.displacement.data();
        const float h = w00 * d[3 * t00 + 1] + w10 * d[3 * t10 + 1] + w01 * d[3 * t01 + 1] + w11 * d[3 * t11 + 1];
        crest = (h - lowest) / span;
    }

private:
    // A whole texel coordinate wrapped into 0 ... n-1, in floating point, where
    // any size is exact; a coordinate that is not finite gives texel 0.
    static int wrap(float whole, int n) {
        // fmod keeps the sign of its first argument, so negatives are shifted up: with n = 4, -1
        // becomes 3, and 4 becomes 0.
        float r = std::fmod(whole, float(n));
        if (r < 0.0f) r += float(n);
        return r >= 0.0f && r < float(n) ? int(r) : 0;
    }

    const surface::SurfaceFields& fields;
    const surface::SurfaceMaps& maps;
    float lowest = 0.0f, span = 1.0f;
};

// A whole sample coordinate as an index, limited to -1 ... size in floating
// point first: far outside the target, it would not fit an int.
int pixelIndex(float whole, int size) {
    // Limits of -1 and size both lie just outside the target, so a triangle wholly off one side
    // gives the caller an empty loop range.
    if (!(whole > -1.0f)) return -1;  // also NaN
    if (whole > float(size)) return size;
    return int(whole);
}

// The surface's vertex (i, j) of tile (ti, tj), projected.
Projected project(const Camera& camera, const surface::SurfaceFields& f, int i, int j, int ti, int tj) {
    const int n = f.n;
    // The displacement index wraps but the position below does not, so vertex n of one tile takes
    // the displacement of vertex 0 of the next and the edges meet.
    const float* d = &f.displacement[3 * std::size_t((i % n) + (j % n) * n)];
    const Vec3 world{float(i + ti * n) * f.cellSize + d[0], d[1], float(j + tj * n) * f.cellSize + d[2]};
    const Vec3 rel = world - camera.eye;
    const float depth = dot(rel, camera.forward);
    Projected p;
    p.inverseDepth = 1.0f / depth;
    p.x = camera.centreX + camera.focal * dot(rel, camera.right) * p.inverseDepth;
    p.y = camera.centreY - camera.focal * dot(rel, camera.up) * p.inverseDepth;
    // Texel coordinates leave out the tile number and run from 0 to n in every tile; the sampler
    // wraps n back to 0.
    p.u = float(i) * p.inverseDepth;
    p.v = float(j) * p.inverseDepth;
    p.px = world.x * p.inverseDepth;
    p.py = world.y * p.inverseDepth;
    p.pz = world.z * p.inverseDepth;
    return p;
}

// Fills one triangle, shading each sample that passes the depth test at once. Triangles are not
// clipped: one with any vertex at or behind the eye plane is dropped whole. Drawing order does not
// decide visibility, as the depth test does.
void drawTriangle(Target& target, const Camera& camera, const MapSampler& maps, const Lighting& light,
                  const Projected& a, const Projected& b, const Projected& c, float fogDistance) {
    if (!(a.inverseDepth > 0.0f && b.inverseDepth > 0.0f && c.inverseDepth > 0.0f)) return;  // behind the eye
    const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    // A vertex at NaN or an infinity (a hostile block gives whole seas of them)
    // leaves nothing to draw; an area that overflows, nothing this size can show.
    if (area == 0.0f || !std::isfinite(area)) return;
    const int x0 = std::max(0, pixelIndex(std::floor(std::min({a.x, b.x, c.x})), target.width));
    const int x1 = std::min(target.width - 1, pixelIndex(std::ceil(std::max({a.x, b.x, c.x})), target.width));
    const int y0 = std::max(0, pixelIndex(std::floor(std::min({a.y, b.y, c.y})), target.height));
    const int y1 = std::min(target.height - 1, pixelIndex(std::ceil(std::max({a.y, b.y, c.y})), target.height));
    const float inverseArea = 1.0f / area;
    for (int y = y0; y <= y1; ++y) {
        const float sy = float(y) + 0.5f;
        for (int x = x0; x <= x1; ++x) {
            const float sx = float(x) + 0.5f;
            // Barycentric weights at the sample's centre. Dividing by the signed area makes them
            // positive inside for either winding, so both sides of the surface are drawn. Zero
            // counts as inside, which keeps edges shared by two triangles covered.
            const float wa = ((b.x - sx) * (c.y - sy) - (b.y - sy) * (c.x - sx)) * inverseArea;
            const float wb = ((c.x - sx) * (a.y - sy) - (c.y - sy) * (a.x - sx)) * inverseArea;
            const float wc = 1.0f - wa - wb;
            if (wa < 0.0f || wb < 0.0f || wc < 0.0f) continue;
            const float inverseDepth = wa * a.inverseDepth + wb * b.inverseDepth + wc * c.inverseDepth;
            const std::size_t at = std::size_t(x + y * target.width);
            if (inverseDepth <= target.depth[at]) continue;  // something nearer is there
            target.depth[at] = inverseDepth;
            // Multiplying by the recovered depth undoes the division made in project().
            const float z = 1.0f / inverseDepth;
            const float u = (wa * a.u + wb * b.u + wc * c.u) * z;
            const float v = (wa * a.v + wb * b.v + wc * c.v) * z;
            const Vec3 world{(wa * a.px + wb * b.px + wc * c.px) * z, (wa * a.py + wb * b.py + wc * c.py) * z,
                             (wa * a.pz + wb * b.pz + wc * c.pz) * z};
            Vec3 normal;
            float foam = 0.0f, crest = 0.0f;
            maps.sample(u, v, normal, foam, crest);
            const Vec3 toEye = camera.eye - world;
            const float distance = std::sqrt(dot(toEye, toEye));
            Vec3 colour = waterColour(light, normal, toEye * (1.0f / distance), foam, crest);
            // Haze with distance, towards the sky at the horizon.
            const float haze = 1.0f - std::exp(-distance / fogDistance);
            // Haze is at most 35 percent. At a distance equal to fogDistance it is 0.632 * 0.35,
            // about 22 percent.
            colour = mix(colour, skyColour(light, Vec3{0.0f, 0.0f, 1.0f}), haze * 0.35f);
            target.colour[at] = colour;
            target.covered[at] = 1;
        }
    }
}

// Maps linear light to an sRGB byte: 0.5 becomes 0.535 after the shoulder and 193 after the curve.
// Negative input gives 0.
std::uint8_t toSrgb(float linear) {
    // Reinhard-style shoulder above 1 so the sun's highlight does not clip hard.
    float c = !(linear > 0.0f) ? 0.0f : linear / (1.0f + 0.15f * linear) * 1.15f;  // NaN: black
    if (!(c < 1.0f)) c = 1.0f;  // also infinity / infinity
    float s = c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    return std::uint8_t(std::lround(std::clamp(s, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

std::vector<std::uint8_t> renderPreview(const surface::SurfaceFields& fields, const surface::SurfaceMaps& maps,
                                        const PreviewSettings& settings) {
    Target target;
    target.width = settings.width * kSamples;
    target.height = settings.height * kSamples;
    const std::size_t samples = std::size_t(target.width) * std::size_t(target.height);
    // Zero stands for infinitely far, so the first surface drawn over a sample passes the depth
    // test.
    target.depth.assign(samples, 0.0f);
    target.colour.assign(samples, Vec3{});
    target.covered.assign(samples, 0);

    // From above the middle of the near edge, looking across the tiles.
    const float extent = float(settings.tiles) * surface::kPatchSize;
    // Position and target scale with the extent, so the framing stays the same for any number of
    // tiles. The eye sits centred, 20 percent of the extent before the near edge and 22 percent
    // above the water.
    const Camera camera = Camera::lookAt({0.5f * extent, 0.22f * extent, -0.2f * extent},
                                         {0.5f * extent, 0.0f, 0.55f * extent}, 1.15f, target.width, target.height);
    const Lighting light = defaultLighting();
    const MapSampler sampler(fields, maps);

    const int n = fields.n;
    // A row of n cells needs n + 1 vertices. Only the two rows around the current strip are kept.
    std::vector<Projected> row0(std::size_t(n) + 1), row1(std::size_t(n) + 1);
    for (int tj = 0; tj < settings.tiles; ++tj) {
        for (int ti = 0; ti < settings.tiles; ++ti) {
            for (int i = 0; i <= n; ++i) row0[std::size_t(i)] = project(camera, fields, i, 0, ti, tj);
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i <= n; ++i) row1[std::size_t(i)] = project(camera, fields, i, j + 1, ti, tj);
                for (int i = 0; i < n; ++i) {
                    const Projected& p00 = row0[std::size_t(i)];
                    const Projected& p10 = row0[std::size_t(i) + 1];
                    const Projected& p01 = row1[std::size_t(i)];
                    const Projected& p11 = row1[std::size_t(i) + 1];
                    // The two triangles share the diagonal from p01 to p10, so together they cover
                    // the cell.
                    drawTriangle(target, camera, sampler, light, p00, p01, p10, 1.6f * extent);
                    drawTriangle(target, camera, sampler, light, p10, p01, p11, 1.6f * extent);
                }
                // The far row of this strip is the near row of the next, so each row is projected
                // once per tile; row1 is then overwritten.
                std::swap(row0, row1);
            }
        }
    }

    std::vector<std::uint8_t> image(std::size_t(settings.width) * std::size_t(settings.height) * 3);
    // Coverage is optional. When asked for, it counts the samples of each pixel that hit water,
    // from 0 to 4.
    if (settings.coverage) settings.coverage->assign(std::size_t(settings.width) * std::size_t(settings.height), 0);
    for (int y = 0; y < settings.height; ++y) {
        for (int x = 0; x < settings.width; ++x) {
            Vec3 sum;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const int px = x * kSamples + sx, py = y * kSamples + sy;
                    const std::size_t at = std::size_t(px + py * target.width);
                    if (settings.coverage && target.covered[at])
                        ++(*settings.coverage)[std::size_t(x) + std::size_t(y) * std::size_t(settings.width)];
                    // The ray goes through the same sample centre that drawTriangle tests, so sky
                    // and water line up. The mix is made before toSrgb because averaging is right
                    // for linear light, not for encoded bytes.
                    sum = sum + (target.covered[at] ? target.colour[at]
                                                    : skyColour(light, camera.ray(float(px) + 0.5f, float(py) + 0.5f)));
                }
            }
            sum = sum * (1.0f / float(kSamples * kSamples));
            std::uint8_t* out = &image[3 * (std::size_t(x) + std::size_t(y) * std::size_t(settings.width))];
            out[0] = toSrgb(sum.x);
            out[1] = toSrgb(sum.y);
            out[2] = toSrgb(sum.z);
        }
    }
    return image;
}

}  // namespace pelagon::render
