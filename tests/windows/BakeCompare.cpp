// bake_compare: a bake of the Windows build against the Linux build's bake of
// the same options, both read back on the build machine (OpenEXR, libpng, the
// tests' own OBJ and point-cache readers).
//
//   bake_compare LINUX_DIR WINDOWS_DIR (--max-ulp N | --max-relative R) [--derived-ulp K] [--max-codes C]
//
// The builds differ only in the plug-in's meshes, where the C runtimes round a
// phase differently; what the bake derives from a mesh is the same arithmetic on
// both. So:
//   - the folders hold the same files, and no temporary;
//   - the sidecars are equal but for the files' sizes and digests and the PNG
//     displacement scale (the bake's largest displacement, itself a mesh value),
//     and the Windows sidecar's sizes and digests are those of its files;
//   - meshes (OBJ), point caches (PC2, MDD, their headers byte for byte) and
//     displacement maps (EXR) hold the mesh's coordinates: each within the
//     tolerance of its coordinate's scale (a displacement map's X and Z against
//     the grid point plus the displacement, as the mesh has them);
//   - each Windows EXR file is, byte for byte, this build's encoding of its own
//     pixels, pixel type, compression and labels: both builds encode alike;
//   - the normal and foam maps are, value by value (within K ulp, default 0),
//     what the surface library computes on this machine from the Windows
//     displacement map; their distance from the Linux maps is reported;
//   - PNG files have the EXR files' headers' counterparts (size, depth, text,
//     the scale within the tolerance), codes within C of the Linux codes
//     (default 1), and are, code by code, the encoding of the Windows maps.
// Exit status: 0 when all of it holds, 1 when something differs, 2 when a file
// cannot be read.
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfIntAttribute.h>
#include <ImfRationalAttribute.h>
#include <ImfStringAttribute.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "io/Sha256.h"
#include "tests/windows/ObjFile.h"
#include "tests/windows/PngSamples.h"
#include "tests/windows/ScaleDifference.h"
#include "tools/bake/job/MapImages.h"
#include "tools/formats/ExrWriter.h"
#include "tools/surface/SurfaceFields.h"
#include "tools/surface/SurfaceMaps.h"

using namespace pelagon::test;
namespace bake = pelagon::bake;
namespace surface = pelagon::surface;
using json = nlohmann::json;

namespace {

struct Unreadable {
    std::string what;
};

struct Comparison {
    std::string linuxDir, windowsDir;
    Tolerance tolerance;
    std::int64_t derivedUlp = 0;
    int maxCodes = 1;
    json linuxSidecar, windowsSidecar;
    int differences = 0;
    // The worst of each kind of value over the whole bake, for the summary.
    std::map<std::string, double> worstScaleUlp;
    std::map<std::string, std::int64_t> worstDerived;

    void differ(const std::string& file, const std::string& what) {
        std::printf("DIFFERS %s: %s\n", file.c_str(), what.c_str());
        ++differences;
    }
    // A coordinate's difference: recorded, and a difference when beyond the tolerance.
    void check(const std::string& file, const std::string& kind, const Difference& d) {
        double& worst = worstScaleUlp[kind];
        worst = std::max(worst, d.scaleUlp);
        if (!tolerance.allows(d)) differ(file, describe(kind.c_str(), d) + ", beyond " + tolerance.describe());
    }
};

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Unreadable{"cannot open " + path};
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> filesOf(const std::string& dir) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) names.insert(entry.path().filename().string());
    if (error) throw Unreadable{"cannot list " + dir + ": " + error.message()};
    return names;
}

// The PNG displacement scale S (offset -S, range 2S) may differ like a mesh
// value of the largest coordinate scale, the patch plus S.
double scaleAllowance(const Comparison& c, double s) {
    return c.tolerance.absoluteAt(double(surface::kPatchSize) + std::fabs(s));
}

void compareSidecars(Comparison& c) {
    c.linuxSidecar = json::parse(readBytes(c.linuxDir + "/bake.json"));
    c.windowsSidecar = json::parse(readBytes(c.windowsDir + "/bake.json"));
    for (const json& out : c.windowsSidecar.at("outputs")) {
        const std::string name = out.at("file").get<std::string>();
        const std::string bytes = readBytes(c.windowsDir + "/" + name);
        pelagon::io::Sha256 sha;
        sha.update(bytes.data(), bytes.size());
        if (out.at("bytes").get<std::uint64_t>() != bytes.size() || out.at("sha256").get<std::string>() != sha.finishHex())
            c.differ("bake.json", "the Windows sidecar's size or digest of " + name + " is not the file's");
    }
    json a = c.linuxSidecar, b = c.windowsSidecar;
    for (json* s : {&a, &b}) {
        for (json& out : s->at("outputs")) {
            out.erase("bytes");
            out.erase("sha256");
        }
    }
    if (a.contains("maps") && a["maps"].contains("png")) {
        json& da = a["maps"]["png"]["displacement"];
        json& db = b["maps"]["png"]["displacement"];
        const double sa = da.at("offset").get<double>(), sb = db.at("offset").get<double>();
        if (std::fabs(sa - sb) > scaleAllowance(c, sa) || db.at("range").get<double>() != -2.0 * sb)
            c.differ("bake.json", "PNG displacement offset " + std::to_string(sb) + ", Linux " + std::to_string(sa));
        da.erase("offset"), da.erase("range"), db.erase("offset"), db.erase("range");
    }
    if (a["loopResidual"].is_number() && b["loopResidual"].is_number()) {
        const double ra = a["loopResidual"].get<double>(), rb = b["loopResidual"].get<double>();
        if (std::fabs(ra - rb) > scaleAllowance(c, 0.0)) c.differ("bake.json", "loop residual");
        a.erase("loopResidual"), b.erase("loopResidual");
    }
    if (a != b) c.differ("bake.json", "the sidecars differ beyond sizes, digests and the PNG scale");
}

void compareObj(Comparison& c, const std::string& name) {
    ObjFile a, b;
    std::string error;
    if (!ReadObj(c.linuxDir + "/" + name, a, error) || !ReadObj(c.windowsDir + "/" + name, b, error)) throw Unreadable{error};
    if (a.other != b.other || a.v.size() != b.v.size() || a.vt.size() != b.vt.size()) {
        c.differ(name, "faces, comments or counts differ");
        return;
    }
    const char* kinds[] = {"mesh x", "mesh y", "mesh z", "texture u", "texture v", "texture w"};
    for (int k = 0; k < 6; ++k) {
        const std::vector<float>& ra = k < 3 ? a.v : a.vt;
        const std::vector<float>& rb = k < 3 ? b.v : b.vt;
        const std::size_t n = ra.size() / 3;
        c.check(name, kinds[k], compareValues(ra.data() + k % 3, rb.data() + k % 3, n, 3,
                                              largestMagnitude(ra.data() + k % 3, n, 3)));
    }
}

std::uint32_t word(const std::string& bytes, std::size_t at, bool bigEndian) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return bigEndian ? std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]
                     : std::uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
}

// PC2: little-endian, 32-byte header (points at 16, samples at 28). MDD:
// big-endian, frames and points, then one time per frame.
void compareCache(Comparison& c, const std::string& name, bool mdd) {
    const std::string a = readBytes(c.linuxDir + "/" + name), b = readBytes(c.windowsDir + "/" + name);
    if (a.size() < 32 || a.size() != b.size()) {
        c.differ(name, "sizes differ");
        return;
    }
    const std::uint32_t frames = word(a, mdd ? 0 : 28, mdd), points = word(a, mdd ? 4 : 16, mdd);
    const std::size_t header = mdd ? 8 + 4 * std::size_t(frames) : 32;
    if (a.compare(0, header, b, 0, header) != 0) c.differ(name, "headers differ");
    if (header + std::size_t(frames) * points * 12 != a.size()) throw Unreadable{name + ": not a whole cache"};
    std::vector<float> fa(std::size_t(points) * 3), fb(fa.size());
    for (std::uint32_t f = 0; f < frames; ++f) {
        for (std::size_t i = 0; i < fa.size(); ++i) {
            const std::size_t at = header + (std::size_t(f) * points * 3 + i) * 4;
            const std::uint32_t wa = word(a, at, mdd), wb = word(b, at, mdd);
            std::memcpy(&fa[i], &wa, 4);
            std::memcpy(&fb[i], &wb, 4);
        }
        for (int k = 0; k < 3; ++k) {
            const std::string kind = std::string("mesh ") + "xyz"[k];
            c.check(name + " frame " + std::to_string(f), kind,
                    compareValues(fa.data() + k, fb.data() + k, points, 3, largestMagnitude(fa.data() + k, points, 3)));
        }
    }
}

struct Exr {
    int width = 0, height = 0;
    Imf::Header header;
    std::map<std::string, std::vector<float>> channels;
};

Exr readExr(const std::string& path) {
    try {
        Imf::InputFile file(path.c_str());
        Exr exr;
        exr.header = file.header();
        const Imath::Box2i window = exr.header.dataWindow();
        exr.width = window.max.x - window.min.x + 1;
        exr.height = window.max.y - window.min.y + 1;
        Imf::FrameBuffer buffer;
        for (auto it = exr.header.channels().begin(); it != exr.header.channels().end(); ++it) {
            std::vector<float>& values = exr.channels[it.name()];
            values.resize(std::size_t(exr.width) * exr.height);
            buffer.insert(it.name(), Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(values.data()), sizeof(float),
                                                sizeof(float) * exr.width));
        }
        file.setFrameBuffer(buffer);
        file.readPixels(window.min.y, window.max.y);
        return exr;
    } catch (const std::exception& e) {
        throw Unreadable{path + ": " + e.what()};
    }
}

// Everything but the pixels: windows, compression, channels and attributes
// (string, integer and rational attributes by value).
bool sameHeaders(const Imf::Header& a, const Imf::Header& b) {
    if (a.dataWindow() != b.dataWindow() || a.displayWindow() != b.displayWindow() || a.compression() != b.compression())
        return false;
    std::vector<std::pair<std::string, int>> ca, cb;
    for (auto it = a.channels().begin(); it != a.channels().end(); ++it) ca.emplace_back(it.name(), it.channel().type);
    for (auto it = b.channels().begin(); it != b.channels().end(); ++it) cb.emplace_back(it.name(), it.channel().type);
    if (ca != cb) return false;
    std::size_t count = 0;
    for (auto it = a.begin(); it != a.end(); ++it, ++count) {
        const Imf::Header::ConstIterator other = b.find(it.name());
        if (other == b.end() || std::strcmp(other.attribute().typeName(), it.attribute().typeName()) != 0) return false;
        const auto* text = dynamic_cast<const Imf::StringAttribute*>(&it.attribute());
        if (text && text->value() != static_cast<const Imf::StringAttribute&>(other.attribute()).value()) return false;
        const auto* integer = dynamic_cast<const Imf::IntAttribute*>(&it.attribute());
        if (integer && integer->value() != static_cast<const Imf::IntAttribute&>(other.attribute()).value()) return false;
        if (const auto* rate = dynamic_cast<const Imf::RationalAttribute*>(&it.attribute())) {
            const Imf::Rational r = rate->value(), o = static_cast<const Imf::RationalAttribute&>(other.attribute()).value();
            if (r.n != o.n || r.d != o.d) return false;
        }
    }
    for (auto it = b.begin(); it != b.end(); ++it) --count;
    return count == 0;
}

// The frame's fields from a displacement map, as the bake had them.
surface::SurfaceFields fieldsOf(const Exr& displacement) {
    surface::SurfaceFields fields;
    fields.n = displacement.width;
    fields.cellSize = (1.0f / static_cast<float>(fields.n)) * surface::kPatchSize;
    const std::size_t texels = std::size_t(fields.n) * fields.n;
    fields.displacement.resize(3 * texels);
    const char* names[] = {"R", "G", "B"};
    for (int k = 0; k < 3; ++k) {
        const std::vector<float>& channel = displacement.channels.at(names[k]);
        for (std::size_t t = 0; t < texels; ++t) fields.displacement[3 * t + k] = channel[t];
    }
    return fields;
}

surface::FoamSettings foamOf(const json& sidecar) {
    surface::FoamSettings foam;
    foam.threshold = sidecar.at("maps").at("foam").at("threshold").get<double>();
    foam.gain = sidecar.at("maps").at("foam").at("gain").get<double>();
    return foam;
}

// "displacement.0007.exr" -> displacement, "0007", ".exr".
bool splitMapName(const std::string& name, bake::MapKind& kind, std::string& frame) {
    for (const bake::MapRow& row : bake::kMaps) {
        const std::string prefix = std::string(row.name) + ".";
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        kind = row.kind;
        frame = name.substr(prefix.size(), name.rfind('.') - prefix.size());
        return true;
    }
    return false;
}

// The Windows normal and foam maps of a frame, recomputed here from its
// displacement map.
surface::SurfaceMaps windowsMaps(const Comparison& c, const surface::SurfaceFields& fields) {
    surface::SurfaceMaps maps;
    surface::computeMaps(fields, foamOf(c.windowsSidecar), maps);
    return maps;
}

// The bytes of the file at path. Throws Unreadable.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) throw Unreadable{path + ": cannot be read"};
    return bytes;
}

// Whether the Windows map's file is, byte for byte, what this build's encoder
// writes for its pixels, pixel type, compression and labels: the two builds
// encode alike.
bool encodedAlike(const std::string& path, bake::MapKind kind, const Exr& exr) {
    const Imf::Header& h = exr.header;
    const auto* software = h.findTypedAttribute<Imf::StringAttribute>("software");
    const auto* frame = h.findTypedAttribute<Imf::IntAttribute>("pelagonFrame");
    const auto* ticks = h.findTypedAttribute<Imf::IntAttribute>("pelagonTicks");
    const auto* rate = h.findTypedAttribute<Imf::RationalAttribute>("framesPerSecond");
    if (!software || !frame || !ticks || !rate || rate->value().d == 0) return false;
    const bake::ImageLabels labels{software->value(), frame->value(), ticks->value(),
                                   double(rate->value().n) / double(rate->value().d)};
    using pelagon::formats::ExrCompression;
    std::optional<ExrCompression> compression;
    switch (h.compression()) {
        case Imf::NO_COMPRESSION: compression = ExrCompression::None; break;
        case Imf::RLE_COMPRESSION: compression = ExrCompression::Rle; break;
        case Imf::ZIPS_COMPRESSION: compression = ExrCompression::Zips; break;
        case Imf::ZIP_COMPRESSION: compression = ExrCompression::Zip; break;
        case Imf::PIZ_COMPRESSION: compression = ExrCompression::Piz; break;
        default: return false;
    }
    const auto pixel = h.channels().begin().channel().type == Imf::HALF ? pelagon::formats::ExrPixel::Half
                                                                         : pelagon::formats::ExrPixel::Float;
    // The map's samples where exrOfMap takes them from.
    surface::SurfaceFields fields;
    surface::SurfaceMaps maps;
    fields.n = maps.n = exr.width;
    const std::size_t texels = std::size_t(exr.width) * exr.height;
    std::vector<float>& interleaved = kind == bake::MapKind::Displacement ? fields.displacement
                                      : kind == bake::MapKind::Normal     ? maps.normal
                                                                          : maps.foam;
    const std::vector<std::string> names = bake::mapRow(kind).channels == 1 ? std::vector<std::string>{"Y"}
                                                                            : std::vector<std::string>{"R", "G", "B"};
    interleaved.resize(texels * names.size());
    for (std::size_t k = 0; k < names.size(); ++k)
        for (std::size_t t = 0; t < texels; ++t) interleaved[t * names.size() + k] = exr.channels.at(names[k])[t];
    struct Bytes : pelagon::io::ByteSink {
        std::string text;
        bool write(const char* data, std::size_t n) override {
            text.append(data, n);
            return true;
        }
    } encoded;
    std::string error;
    pelagon::formats::ExrEncoder encoder;
    if (!encoder.write(encoded, bake::exrOfMap(kind, fields, maps, pixel, *compression, labels), error))
        throw Unreadable{path + ": " + error};
    return encoded.text == fileBytes(path);
}

void compareExr(Comparison& c, const std::string& name) {
    bake::MapKind kind;
    std::string frame;
    if (!splitMapName(name, kind, frame)) throw Unreadable{name + ": not a map of the bake"};
    const Exr a = readExr(c.linuxDir + "/" + name), b = readExr(c.windowsDir + "/" + name);
    if (!sameHeaders(a.header, b.header)) {
        c.differ(name, "headers differ");
        return;
    }
    if (!encodedAlike(c.windowsDir + "/" + name, kind, b)) c.differ(name, "is not this build's encoding of its pixels");
    const std::size_t texels = std::size_t(a.width) * a.height;
    if (kind == bake::MapKind::Displacement) {
        // X and Z against the grid point plus the displacement, as the mesh has them.
        const float cell = (1.0f / static_cast<float>(a.width)) * surface::kPatchSize;
        std::vector<float> x(texels), z(texels);
        for (std::size_t t = 0; t < texels; ++t) {
            x[t] = float(t % a.width) * cell + a.channels.at("R")[t];
            z[t] = float(t / a.width) * cell + a.channels.at("B")[t];
        }
        const char* names[] = {"R", "G", "B"};
        const double scales[] = {largestMagnitude(x.data(), texels, 1), largestMagnitude(a.channels.at("G").data(), texels, 1),
                                 largestMagnitude(z.data(), texels, 1)};
        for (int k = 0; k < 3; ++k) {
            c.check(name, std::string("displacement ") + names[k],
                    compareValues(a.channels.at(names[k]).data(), b.channels.at(names[k]).data(), texels, 1, scales[k]));
        }
        return;
    }
    const surface::SurfaceFields fields = fieldsOf(readExr(c.windowsDir + "/displacement." + frame + ".exr"));
    const surface::SurfaceMaps maps = windowsMaps(c, fields);
    const bool normal = kind == bake::MapKind::Normal;
    const char* names[] = {"R", "G", "B"};
    for (int k = 0; k < (normal ? 3 : 1); ++k) {
        const std::string channel = normal ? names[k] : "Y";
        const float* expected = normal ? maps.normal.data() + k : maps.foam.data();
        const std::vector<float>& got = b.channels.at(channel);
        std::int64_t worst = 0;
        for (std::size_t t = 0; t < texels; ++t) worst = std::max(worst, ulpDistance(expected[t * (normal ? 3 : 1)], got[t]));
        const std::string what = std::string(bake::mapName(kind)) + " " + channel;
        std::int64_t& derived = c.worstDerived[what];
        derived = std::max(derived, worst);
        if (worst > c.derivedUlp)
            c.differ(name, what + " is " + std::to_string(worst) + " ulp from the maps of its displacement");
        const std::vector<float>& ref = a.channels.at(channel);
        double& fromLinux = c.worstScaleUlp[what + " (from Linux, not held)"];
        fromLinux = std::max(fromLinux, compareValues(ref.data(), got.data(), texels, 1,
                                                      largestMagnitude(ref.data(), texels, 1)).scaleUlp);
    }
}

void comparePng(Comparison& c, const std::string& name) {
    bake::MapKind kind;
    std::string frame;
    if (!splitMapName(name, kind, frame)) throw Unreadable{name + ": not a map of the bake"};
    PngSamples a, b;
    std::string error;
    if (!ReadPngSamples(c.linuxDir + "/" + name, a, error) || !ReadPngSamples(c.windowsDir + "/" + name, b, error))
        throw Unreadable{error};
    if (a.width != b.width || a.height != b.height || a.bitDepth != b.bitDepth || a.colorType != b.colorType ||
        a.text.size() != b.text.size()) {
        c.differ(name, "headers differ");
        return;
    }
    for (std::size_t k = 0; k < a.text.size(); ++k) {
        const bool scale = kind == bake::MapKind::Displacement &&
                           (a.text[k].first == "pelagon:offset" || a.text[k].first == "pelagon:range");
        const bool same = a.text[k] == b.text[k] ||
                          (scale && a.text[k].first == b.text[k].first &&
                           std::fabs(std::stod(a.text[k].second) - std::stod(b.text[k].second)) <=
                               2.0 * scaleAllowance(c, std::stod(a.text[k].second)));
        if (!same) c.differ(name, "text " + a.text[k].first + " differs");
    }
    int codes = 0;
    for (std::size_t i = 0; i < a.samples.size(); ++i) codes = std::max(codes, std::abs(int(a.samples[i]) - int(b.samples[i])));
    std::int64_t& worst = c.worstDerived[std::string(bake::mapName(kind)) + " PNG codes from Linux"];
    worst = std::max<std::int64_t>(worst, codes);
    if (codes > c.maxCodes) c.differ(name, "codes differ from Linux's by " + std::to_string(codes));

    // The Windows file's codes are the encoding of the Windows maps.
    const surface::SurfaceFields fields = fieldsOf(readExr(c.windowsDir + "/displacement." + frame + ".exr"));
    const surface::SurfaceMaps maps = windowsMaps(c, fields);
    const float scale = -c.windowsSidecar.at("maps").at("png").at("displacement").at("offset").get<float>();
    pelagon::formats::PngImage expected;
    bake::pngOfMap(kind, fields, maps, bake::pngEncoding(kind, scale), bake::ImageLabels(), expected);
    if (std::vector<std::uint16_t>(expected.samples16.begin(), expected.samples16.end()) != b.samples)
        c.differ(name, "its codes are not the encoding of the Windows maps");
}

}  // namespace

int main(int argc, char** argv) {
    Comparison c;
    bool usage = argc < 5 || argc % 2 == 0 || !parseTolerance(argv[3], argv[4], c.tolerance);
    for (int i = 5; !usage && i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--derived-ulp") == 0) c.derivedUlp = std::atoll(argv[i + 1]);
        else if (std::strcmp(argv[i], "--max-codes") == 0) c.maxCodes = std::atoi(argv[i + 1]);
        else usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: bake_compare LINUX_DIR WINDOWS_DIR (--max-ulp N | --max-relative R) "
                             "[--derived-ulp K] [--max-codes C]\n");
        return 2;
    }
    c.linuxDir = argv[1];
    c.windowsDir = argv[2];
    try {
        const std::set<std::string> a = filesOf(c.linuxDir), b = filesOf(c.windowsDir);
        for (const std::string& name : b)
            if (name[0] == '.' && name != ".pelagon.lock") c.differ(name, "a temporary is left in the Windows folder");
        if (a != b) c.differ(c.windowsDir, "the folders hold different files");
        if (!b.count("bake.json")) throw Unreadable{c.windowsDir + ": no bake.json"};
        compareSidecars(c);
        for (const std::string& name : a) {
            // The sidecar is compared above; the folder's lock holds nothing.
            if (!b.count(name) || name == "bake.json" || name == ".pelagon.lock") continue;
            const std::string extension = std::filesystem::path(name).extension().string();
            if (extension == ".obj") compareObj(c, name);
            else if (extension == ".pc2" || extension == ".mdd") compareCache(c, name, extension == ".mdd");
            else if (extension == ".exr") compareExr(c, name);
            else if (extension == ".png") comparePng(c, name);
            else c.differ(name, "a file no bake writes");
        }
    } catch (const Unreadable& e) {
        std::fprintf(stderr, "bake_compare: %s\n", e.what.c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bake_compare: %s\n", e.what());
        return 2;
    }
    for (const auto& [kind, ulp] : c.worstScaleUlp) std::printf("%s: largest %.3g ulp of the scale\n", kind.c_str(), ulp);
    for (const auto& [kind, n] : c.worstDerived) std::printf("%s: largest %lld\n", kind.c_str(), static_cast<long long>(n));
    std::printf("%d difference%s; tolerance %s, derived maps within %lld ulp, PNG codes within %d: %s\n",
                c.differences, c.differences == 1 ? "" : "s", c.tolerance.describe().c_str(),
                static_cast<long long>(c.derivedUlp), c.maxCodes, c.differences == 0 ? "within" : "EXCEEDED");
    return c.differences == 0 ? 0 : 1;
}
