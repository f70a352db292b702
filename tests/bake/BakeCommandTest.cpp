// pelagon bake end to end, in process: the files read back against the engine's
// own fields and the plug-in's own meshes.
#include <gtest/gtest.h>

#include <half.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "io/Sha256.h"
#include "tests/bake/BakeRun.h"
#include "tests/bake/EngineFields.h"
#include "tests/formats/ImageReaders.h"
#include "tests/formats/PointCacheReaders.h"
#include "tests/tools/ObjReader.h"
#include "tools/cli/TimeOptions.h"
#include "tools/surface/SurfaceFields.h"
#include "tools/surface/SurfaceMaps.h"

using namespace pelagon::testing;
using pelagon::io::Sha256;
using pelagon::cli::ParameterValues;
using json = nlohmann::json;

namespace {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

ParameterValues gridOf(int subs) {
    ParameterValues v;
    v.gridSubs = subs;
    return v;
}

// The Jacobian the test computes for itself from the engine's fields: central
// differences over one cell, wrapping.
double jacobianOf(const EngineFields& f, int i, int j) {
    const int n = f.n;
    const double span = 2.0 * 800.0 / n;
    auto dx = [&](int a, int b) { return double(f.dx[std::size_t((a + n) % n + ((b + n) % n) * n)]); };
    auto dz = [&](int a, int b) { return double(f.dz[std::size_t((a + n) % n + ((b + n) % n) * n)]); };
    const double a = (dx(i + 1, j) - dx(i - 1, j)) / span, d = (dz(i, j + 1) - dz(i, j - 1)) / span;
    const double b = (dx(i, j + 1) - dx(i, j - 1)) / span, c = (dz(i + 1, j) - dz(i - 1, j)) / span;
    return (1 + a) * (1 + d) - b * c;
}

class BakeCommand : public ScratchTest {};

}  // namespace

// Each frame's displacement EXR holds the surface's own fields: the height to
// the bit, the horizontal displacements to the rounding of the mesh's sums. The
// foam EXR follows the Jacobian of those fields, and the PNGs decode to the
// EXR's values within half a code.
TEST_F(BakeCommand, MapsAreTheSurfaceFields) {
    const std::string out = folder("maps");
    CommandRun run = runBake({"--grid-subs", "4", "--frames", "0-2", "--format", "exr,png", "--foam-threshold", "0.9",
                              "--foam-gain", "1.5", "--out", out, "--jobs", "2"});
    ASSERT_EQ(run.code, 0) << run.err;
    // Off a terminal, the summary line alone.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("bake: 3 frames, 19 files, ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    const json sidecar = json::parse(readFile(out + "/bake.json"));
    const float offset = sidecar["maps"]["png"]["displacement"]["offset"].get<float>();
    const float range = sidecar["maps"]["png"]["displacement"]["range"].get<float>();
    float largest = 0.0f;
    for (int frame = 0; frame <= 2; ++frame) {
        char number[8];
        std::snprintf(number, sizeof number, "%04d", frame);
        const TimeValue tick = frame * 160;
        const EngineFields engine = engineFields(gridOf(4), tick);
        ExrContents exr = readExr(readFile(out + "/displacement." + number + ".exr"));
        ASSERT_EQ(exr.error, "") << frame;
        ASSERT_EQ(exr.width, 16);
        ASSERT_EQ(exr.height, 16);
        EXPECT_EQ(exr.compression, Imf::ZIP_COMPRESSION);
        EXPECT_EQ(exr.types["R"], Imf::FLOAT);
        EXPECT_EQ(exr.text["pelagonMap"], "displacement");
        // What a compositor reads: the frame and tick as integers, the rate as
        // the standard rational.
        EXPECT_EQ(exr.integers["pelagonFrame"], frame);
        EXPECT_EQ(exr.integers["pelagonTicks"], tick);
        EXPECT_EQ(exr.text.count("pelagonTicks"), 0u);
        EXPECT_EQ(exr.rationals["framesPerSecond"].n, 30);
        EXPECT_EQ(exr.rationals["framesPerSecond"].d, 1u);
        ExrContents foam = readExr(readFile(out + "/foam." + number + ".exr"));
        ASSERT_EQ(foam.error, "");
        PngContents png = readPng(readFile(out + "/displacement." + number + ".png"));
        ASSERT_EQ(png.error, "");
        EXPECT_EQ(png.bitDepth, 16);
        EXPECT_EQ(png.channels, 3);
        EXPECT_EQ(std::stof(png.text["pelagon:offset"]), offset);
        EXPECT_EQ(std::stof(png.text["pelagon:range"]), range);
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i) {
                const std::size_t g = std::size_t(i + j * 16);
                const float r = exr.channels["R"][g], h = exr.channels["G"][g], b = exr.channels["B"][g];
                ASSERT_TRUE(sameBits(h, engine.height[g])) << frame << ": " << i << "," << j;
                ASSERT_LE(std::fabs(r - engine.dx[g]), 6.103515625e-05f) << frame << ": " << i << "," << j;
                ASSERT_LE(std::fabs(b - engine.dz[g]), 6.103515625e-05f) << frame << ": " << i << "," << j;
                largest = std::max({largest, std::fabs(r), std::fabs(h), std::fabs(b)});
                const double expectedFoam = std::clamp(1.5 * (0.9 - jacobianOf(engine, i, j)), 0.0, 1.0);
                ASSERT_NEAR(foam.channels["Y"][g], expectedFoam, 1e-4) << frame << ": " << i << "," << j;
                for (int k = 0; k < 3; ++k) {
                    const float value = exr.channels[k == 0 ? "R" : k == 1 ? "G" : "B"][g];
                    const double decoded = double(offset) + png.samples[3 * g + std::size_t(k)] / 65535.0 * range;
                    ASSERT_LE(std::fabs(decoded - value), 0.5 * range / 65535.0 + 1e-6) << i << "," << j;
                }
            }
    }
    // The PNG scale is the largest |component| of the whole bake.
    EXPECT_EQ(offset, -largest);
    EXPECT_EQ(range, 2.0f * largest);
}

TEST_F(BakeCommand, HalfExrHoldsTheFloatValuesRounded) {
    const std::string full = folder("float"), halved = folder("half");
    ASSERT_EQ(runBake({"--grid-subs", "3", "--frames", "4", "--out", full}).code, 0);
    CommandRun run = runBake({"--grid-subs", "3", "--frames", "4", "--out", halved, "--exr-type", "half"});
    ASSERT_EQ(run.code, 0) << run.err;
    for (const char* map : {"displacement", "normal", "foam"}) {
        ExrContents a = readExr(readFile(full + "/" + map + ".0004.exr"));
        ExrContents b = readExr(readFile(halved + "/" + map + ".0004.exr"));
        ASSERT_EQ(a.error + b.error, "");
        ASSERT_EQ(a.channels.size(), b.channels.size());
        for (auto& [name, values] : a.channels) {
            EXPECT_EQ(b.types[name], Imf::HALF) << map << " " << name;
            for (std::size_t t = 0; t < values.size(); ++t)
                ASSERT_EQ(b.channels[name][t], float(half(values[t]))) << map << " " << name << " " << t;
        }
    }
}

// Every lossless compression holds the pixels of the default ZIP files, float
// and half, and the sidecar says which one the files have.
TEST_F(BakeCommand, EveryExrCompressionHoldsTheSamePixels) {
    for (const char* type : {"float", "half"}) {
        const std::string zip = folder(std::string("zip-") + type);
        ASSERT_EQ(runBake({"--grid-subs", "4", "--frames", "2", "--out", zip, "--exr-type", type}).code, 0);
        for (const char* compression : {"none", "rle", "zips", "zip", "piz"}) {
            const std::string out = folder(std::string(compression) + "-" + type);
            CommandRun run = runBake(
                {"--grid-subs", "4", "--frames", "2", "--out", out, "--exr-type", type, "--exr-compression", compression});
            ASSERT_EQ(run.code, 0) << run.err;
            const json sidecar = json::parse(readFile(out + "/bake.json"));
            EXPECT_EQ(sidecar["maps"]["exr"]["compression"], compression);
            EXPECT_EQ(sidecar["maps"]["exr"]["pixel"], type);
            for (const char* map : {"displacement", "normal", "foam"}) {
                ExrContents a = readExr(readFile(zip + "/" + map + ".0002.exr"));
                ExrContents b = readExr(readFile(out + "/" + map + ".0002.exr"));
                ASSERT_EQ(a.error + b.error, "");
                EXPECT_EQ(b.types, a.types) << compression << " " << map;
                for (auto& [name, values] : a.channels) {
                    const std::vector<float>& got = b.channels[name];
                    ASSERT_EQ(got.size(), values.size());
                    for (std::size_t t = 0; t < values.size(); ++t)
                        ASSERT_TRUE(sameBits(got[t], values[t])) << compression << " " << map << " " << name << " " << t;
                }
            }
        }
    }
}

// PC2 and MDD read back by the tests' own readers: headers as the layouts say,
// and every sample the plug-in's mesh at its tick, to the bit.
TEST_F(BakeCommand, PointCachesAreThePluginMeshesFrameByFrame) {
    const std::string out = folder("caches");
    CommandRun run = runBake({"--grid-subs", "3", "--frames", "3-5", "--fps", "24", "--format", "pc2,mdd", "--out", out});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string pc2Bytes = readFile(out + "/ocean.pc2");
    // "POINTCACHE2\0", version 1, 81 points, start frame 3.0f, 1 frame a
    // sample, 3 samples: little-endian.
    const char header[32] = {'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', 0, 1, 0, 0, 0,
                             81,  0,   0,   0,   0,   0,   0x40, 0x40, 0, 0, '\x80', 0x3F, 3, 0, 0, 0};
    ASSERT_GE(pc2Bytes.size(), 32u);
    EXPECT_EQ(pc2Bytes.substr(0, 32), std::string(header, 32));
    Pc2Contents pc2 = readPc2(pc2Bytes);
    ASSERT_EQ(pc2.error, "");
    const std::string mddBytes = readFile(out + "/ocean.mdd");
    // 3 frames, 81 points: big-endian.
    EXPECT_EQ(mddBytes.substr(0, 8), std::string("\0\0\0\x03\0\0\0\x51", 8));
    MddContents mdd = readMdd(mddBytes);
    ASSERT_EQ(mdd.error, "");
    ASSERT_EQ(mdd.frames, 3);
    ASSERT_EQ(mdd.points, 81);
    for (int k = 0; k < 3; ++k) {
        const TimeValue tick = *pelagon::cli::ticksFromFrame(3 + k, 24.0);
        EXPECT_EQ(mdd.times[std::size_t(k)], float(double(tick) / 4800.0));
        const Mesh mesh = pluginMesh(gridOf(3), tick);
        ASSERT_EQ(mesh.numVerts, 81);
        for (int v = 0; v < 81; ++v) {
            const float* p = &pc2.coordinates[3 * std::size_t(k * 81 + v)];
            const float* m = &mdd.coordinates[3 * std::size_t(k * 81 + v)];
            const Point3& e = mesh.verts[v];
            ASSERT_TRUE(sameBits(p[0], e.x) && sameBits(p[1], e.y) && sameBits(p[2], e.z)) << "pc2 " << k << " " << v;
            ASSERT_TRUE(sameBits(m[0], e.x) && sameBits(m[1], e.y) && sameBits(m[2], e.z)) << "mdd " << k << " " << v;
        }
    }
    // The topology: the first frame's mesh with its texture vertices and faces,
    // its degenerate ones (two corners on one vertex) left out.
    ObjContents topology = readObj(readFile(out + "/ocean.obj"));
    ASSERT_EQ(topology.error, "");
    EXPECT_EQ(topology.v, std::vector<float>(pc2.coordinates.begin(), pc2.coordinates.begin() + 3 * 81));
    EXPECT_EQ(topology.vt.size(), 3u * 81);
    EXPECT_EQ(topology.f.size(), 3u * 2 * 8 * 8);
}

// The OBJ files' texture coordinates by --uv, against the plug-in's own mesh:
// maps puts every vertex on its own texel of the maps (the last row and column
// through the repeat) with exact values, object keeps the plug-in's, none writes
// faces without them. The vertices are the mesh's in every mode, ocean.obj is
// the first frame's file, and the sidecar records the mode.
TEST_F(BakeCommand, ObjTextureCoordinatesFollowUv) {
    const int n = 8, w = n + 1;
    const Mesh mesh = pluginMesh(gridOf(3), *pelagon::cli::ticksFromFrame(2, 24.0));
    ASSERT_EQ(mesh.numVerts, w * w);
    for (const char* mode : {"maps", "object", "none"}) {
        SCOPED_TRACE(mode);
        const std::string out = folder(mode);
        CommandRun run = runBake({"--grid-subs", "3", "--frames", "2-3", "--fps", "24", "--format", "obj,pc2", "--uv",
                                  mode, "--out", out});
        ASSERT_EQ(run.code, 0) << run.err;
        const std::string text = readFile(out + "/ocean.0002.obj");
        EXPECT_EQ(readFile(out + "/ocean.obj"), text);
        EXPECT_EQ(json::parse(readFile(out + "/bake.json"))["uv"], mode);
        ObjContents obj = readObj(text);
        ASSERT_EQ(obj.error, "");
        ASSERT_EQ(obj.v.size(), 3u * w * w);
        ASSERT_EQ(obj.vt.size(), 3u * w * w);
        for (int i = 0; i < w * w; ++i) {
            const Point3& p = mesh.verts[i];
            ASSERT_TRUE(sameBits(obj.v[3 * i], p.x) && sameBits(obj.v[3 * i + 1], p.y) &&
                        sameBits(obj.v[3 * i + 2], p.z)) << i;
        }
        // With texture coordinates the degenerate faces (two corners on one
        // vertex) are left out, and only they.
        const bool whole = std::string(mode) == "none";
        std::vector<std::uint64_t> faces;
        int degenerate = 0;
        for (int f = 0; f < mesh.numFaces; ++f) {
            const DWORD* v = mesh.faces[f].v;
            if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) {
                ++degenerate;
                if (!whole) continue;
            }
            for (int k = 0; k < 3; ++k) faces.push_back(std::uint64_t(v[k]) + 1);
        }
        EXPECT_EQ(degenerate, 2 * n);
        EXPECT_EQ(obj.f, faces);
        EXPECT_EQ(obj.ft, std::string(mode) == "none" ? std::vector<std::uint64_t>{} : faces);
        for (int b = 0; b < w; ++b) {
            for (int a = 0; a < w; ++a) {
                const int i = a + b * w;
                const float u = obj.vt[3 * i], v = obj.vt[3 * i + 1];
                EXPECT_EQ(obj.vt[3 * i + 2], 0.0f);
                if (std::string(mode) != "maps") {
                    ASSERT_TRUE(sameBits(u, mesh.tVerts[i].x) && sameBits(v, mesh.tVerts[i].y)) << a << " " << b;
                    continue;
                }
                ASSERT_EQ(u, (float(a) + 0.5f) / float(n)) << a << " " << b;
                ASSERT_EQ(v, 1.0f - (float(b) + 0.5f) / float(n)) << a << " " << b;
                // The texel a DCC samples there: column floor(u N), row floor(v N)
                // up from the bottom, repeating; the file's row is counted down.
                const int column = ((int(std::floor(u * n)) % n) + n) % n;
                const int rowFromBottom = ((int(std::floor(v * n)) % n) + n) % n;
                EXPECT_EQ(column, a % n) << a << " " << b;
                EXPECT_EQ(n - 1 - rowFromBottom, b % n) << a << " " << b;
            }
        }
    }
    // Without an OBJ file the mode describes nothing and is not recorded.
    const std::string out = folder("maps-only");
    ASSERT_EQ(runBake({"--grid-subs", "2", "--frames", "0", "--format", "exr", "--out", out}).code, 0);
    EXPECT_FALSE(json::parse(readFile(out + "/bake.json")).contains("uv"));
}

// A loop bake closes: one period of frames, the closing frame not written, and
// the frame after the last equal to the first up to rounding.
TEST_F(BakeCommand, LoopBakeCloses) {
    const std::string out = folder("loop");
    ParameterValues values = gridOf(4);
    values.loopTime = 10.0f;  // long enough for waves to move: omega is a multiple of 2 pi / 10
    CommandRun run = runBake({"--grid-subs", "4", "--loop-time", "10", "--loop", "--fps", "2", "--format", "pc2",
                              "--out", out, "--jobs", "3"});
    ASSERT_EQ(run.code, 0) << run.err;
    Pc2Contents pc2 = readPc2(readFile(out + "/ocean.pc2"));
    ASSERT_EQ(pc2.error, "");
    ASSERT_EQ(pc2.samples, 20);
    const json sidecar = json::parse(readFile(out + "/bake.json"));
    EXPECT_EQ(sidecar["frames"]["count"], 20);
    EXPECT_EQ(sidecar["frames"]["loop"], true);
    EXPECT_EQ(sidecar["frames"]["ticks"].back(), 19 * 2400);
    EXPECT_EQ(sidecar["frames"]["closingTick"], 48000);

    const Mesh closing = pluginMesh(values, 48000);
    const std::size_t count = 3 * 289;
    double residual = 0.0, firstStep = 0.0, lastToFirst = 0.0;
    for (std::size_t c = 0; c < count; ++c) {
        const float* coordinates = &closing.verts[0].x;
        residual = std::max(residual, std::fabs(double(coordinates[c]) - pc2.coordinates[c]));
        firstStep = std::max(firstStep, std::fabs(double(pc2.coordinates[count + c]) - pc2.coordinates[c]));
        lastToFirst = std::max(lastToFirst, std::fabs(double(pc2.coordinates[19 * count + c]) - pc2.coordinates[c]));
    }
    ASSERT_FALSE(sidecar["loopResidual"].is_null());
    EXPECT_EQ(sidecar["loopResidual"].get<double>(), residual);
    // Rounding level: a few units in the last place of coordinates below 1024.
    EXPECT_LE(residual, 4 * 6.103515625e-05);
    EXPECT_GT(firstStep, 1000 * residual + 1e-3);
    EXPECT_GT(lastToFirst, 1000 * residual + 1e-3);  // the first frame is not repeated
}

// The maps are continuous across their wrapped edges: neighbours across the
// edge differ like neighbours inside (a seam would stand out as a jump).
TEST_F(BakeCommand, MapsTileAcrossTheirEdges) {
    const std::string out = folder("tile");
    ASSERT_EQ(runBake({"--grid-subs", "5", "--frames", "7", "--out", out}).code, 0);
    const int n = 32;
    for (const char* map : {"displacement", "normal"}) {
        ExrContents exr = readExr(readFile(out + "/" + map + ".0007.exr"));
        ASSERT_EQ(exr.error, "");
        for (const char* channel : {"R", "G", "B"}) {
            const std::vector<float>& v = exr.channels[channel];
            double edgeMax = 0, edgeSum = 0, insideMax = 0, insideSum = 0;
            for (int a = 0; a < n; ++a) {
                for (int b = 0; b < n; ++b) {
                    // Along X (columns b, b+1 of row a) and along Z (rows b, b+1 of column a).
                    const double alongX = std::fabs(v[std::size_t((b + 1) % n + a * n)] - v[std::size_t(b + a * n)]);
                    const double alongZ = std::fabs(v[std::size_t(a + ((b + 1) % n) * n)] - v[std::size_t(a + b * n)]);
                    if (b == n - 1) {
                        edgeMax = std::max({edgeMax, alongX, alongZ});
                        edgeSum += alongX + alongZ;
                    } else {
                        insideMax = std::max({insideMax, alongX, alongZ});
                        insideSum += alongX + alongZ;
                    }
                }
            }
            const double edgeMean = edgeSum / (2 * n), insideMean = insideSum / (2 * n * (n - 1));
            EXPECT_LE(edgeMax, 1.5 * insideMax) << map << " " << channel;
            EXPECT_LE(edgeMean, 2.0 * insideMean) << map << " " << channel;
            EXPECT_GT(insideMean, 0.0) << map << " " << channel;
        }
    }
}

// The sidecar lists every file of the folder once, with its size and SHA-256,
// and says what was baked.
TEST_F(BakeCommand, SidecarListsEveryFileWithItsDigest) {
    const std::string out = folder("all");
    CommandRun run = runBake({"--grid-subs", "2", "--frames", "0-1", "--format", "obj,pc2,mdd,exr,png", "--out", out,
                              "--seed", "77"});
    ASSERT_EQ(run.code, 0) << run.err;
    const json sidecar = json::parse(readFile(out + "/bake.json"));
    EXPECT_EQ(sidecar["format"], "pelagon-bake");
    EXPECT_EQ(sidecar["program"]["version"], PELAGON_TEST_VERSION);
    EXPECT_EQ(sidecar["hash"], "sha256");
    EXPECT_EQ(sidecar["ocean"]["block"]["parameters"]["seed"]["value"], 77);
    EXPECT_EQ(sidecar["ocean"]["block"]["parameters"]["gridSubs"]["value"], 2);
    EXPECT_EQ(sidecar["grid"]["cells"], 4);
    EXPECT_EQ(sidecar["frames"]["ticks"], json::array({0, 160}));
    EXPECT_TRUE(sidecar["loopResidual"].is_null());
    EXPECT_EQ(sidecar["formats"], "obj,pc2,mdd,exr,png");

    std::set<std::string> listed;
    for (const json& o : sidecar["outputs"]) {
        const std::string file = o["file"];
        EXPECT_TRUE(listed.insert(file).second) << file << " listed twice";
        const std::string bytes = readFile(out + "/" + file);
        EXPECT_EQ(o["bytes"], bytes.size()) << file;
        Sha256 sha;
        sha.update(bytes.data(), bytes.size());
        EXPECT_EQ(o["sha256"], sha.finishHex()) << file;
    }
    std::set<std::string> present;
    for (const auto& entry : std::filesystem::directory_iterator(out)) present.insert(entry.path().filename().string());
    present.erase("bake.json");
    present.erase(".pelagon.lock");  // the folder's lock, no output
    EXPECT_EQ(listed, present);
    EXPECT_EQ(present.size(), 2u * 7 + 3);  // per frame: obj and six maps; ocean.obj, .pc2, .mdd
}

TEST_F(BakeCommand, CommandLineErrorsWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* starts;  // the message, after "pelagon bake: "
    };
    const std::string out = folder("never");
    const Case cases[] = {
        {{}, 2, "give the frames"},
        {{"--frames", "0-1", "--loop"}, 2, "--loop: not with --frames"},
        {{"--frames", "2-1"}, 2, "--frames: the first frame comes after the last"},
        {{"--frames", "0", "--format", "gif"}, 2, "--format: unknown format \"gif\""},
        {{"--frames", "0", "--exr-type", "double"}, 2, "--exr-type: expected float or half"},
        {{"--frames", "0", "--uv", "vertex"}, 2, "--uv: expected maps, object or none, got \"vertex\""},
        {{"--frames", "0", "--exr-compression", "b44"}, 2, "--exr-compression: expected none, rle, zips, zip or piz"},
        {{"--frames", "0", "--png-scale", "-1"}, 2, "--png-scale: expected a positive"},
        {{"--frames", "0", "--jobs", "0"}, 2, "--jobs:"},
        {{"--frames", "0", "--fps", "0"}, 2, "--fps:"},
        {{"--loop"}, 2, "--loop: the ocean does not loop"},
        {{"--loop", "--loop-time", "1.05"}, 2, "--loop: the loop time 1.05 s at 30 fps is"},
        {{"--frames", "0", "--scene", "x.json", "--seed", "3"}, 2, "--seed: not with --scene"},
        {{"--frames", "0", "--scene", folder("missing.json")}, 1, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        if (std::find(args.begin(), args.end(), "--scene") == args.end()) args.insert(args.end(), {"--grid-subs", "2"});
        args.insert(args.end(), {"--out", out});
        CommandRun run = runBake(args);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_EQ(run.err.rfind(std::string("pelagon bake: ") + c.starts, 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << run.err;
    }
}

// A worker that cannot write its frame stops the bake with the reason, and the
// files it could not write are not left half-made.
TEST_F(BakeCommand, AFailedFrameFailsTheBake) {
    const std::string out = folder("blocked");
    // A complete earlier bake, whose record the failed one must not leave behind.
    ASSERT_EQ(runBake({"--grid-subs", "2", "--frames", "0-5", "--format", "obj", "--out", out, "--quiet"}).code, 0);
    ASSERT_TRUE(std::filesystem::exists(out + "/bake.json"));
    std::filesystem::remove(out + "/ocean.0002.obj");
    std::filesystem::create_directories(out + "/ocean.0002.obj");  // a folder where a file must go
    CommandRun run = runBake({"--grid-subs", "3", "--frames", "0-5", "--format", "obj", "--out", out, "--jobs", "3"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("ocean.0002.obj"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out + "/bake.json"));
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        if (entry.path().filename() == ".pelagon.lock") continue;
        EXPECT_NE(entry.path().filename().string()[0], '.') << "temporary left: " << entry.path();
    }
}

TEST_F(BakeCommand, DryRunTellsAndWritesNothing) {
    const std::string out = folder("dry");
    CommandRun run = runBake({"--grid-subs", "2", "--frames", "0-2", "--format", "pc2,exr", "--out", out, "--dry-run",
                              "--jobs", "2"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const char* line : {"frames   0-2, 3 frames at 30 fps, ticks 0 to 320", "files    in ", "ocean.pc2",
                             "932 bytes",  // 32 + 3 * 25 * 12, exactly
                             "displacement.0000.exr ... displacement.0002.exr", "workers  2 processes", "memory   about",
                             "disk     up to about"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " in\n" << run.out;
    EXPECT_FALSE(std::filesystem::exists(out));
}
