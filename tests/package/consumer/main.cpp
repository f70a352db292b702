// Builds one ocean mesh with the engine alone, no host and no plug-in module:
// a parameter block from the settings record, the values written into it as a
// script writes them, BuildMesh at one host time, and the mesh printed as OBJ
// lines ("v", "vt", "f"), floats with nine significant digits.
//
//   ocean_consumer [--wave-height F] [--chop-size F] [--small-wave-length F]
//                  [--wind-speed F] [--seed I] [--time-scale F] [--loop-time F]
//                  [--grid-subs I] [--philips-a F] [--ticks T]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sdk/Mesh.h"
#include "sdk/ParamBlock.h"
#include "wave/PelagonParameters.h"
#include "wave/PelagonSurface.h"

namespace {

struct Option {
    const char* name;
    int index;  // block index; -1 for the time
    bool isInt;
};

// The block layout of PelagonParameters.h.
const Option kOptions[] = {
    {"--wave-height", 0, false}, {"--chop-size", 1, false}, {"--small-wave-length", 2, false},
    {"--wind-speed", 3, false},  {"--seed", 4, true},       {"--time-scale", 5, false},
    {"--loop-time", 6, false},   {"--grid-subs", 7, true},  {"--philips-a", 8, false},
    {"--ticks", -1, true},
};

int fail(const char* what, const char* arg) {
    std::fprintf(stderr, "ocean_consumer: %s: %s\n", what, arg);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    IParamBlock* block = pelagon::PelagonParameters().CreateBlock();
    if (!block) return fail("no parameter block", "CreateBlock");
    TimeValue ticks = 0;
    for (int a = 1; a < argc; a += 2) {
        const Option* option = nullptr;
        for (const Option& o : kOptions) {
            if (std::strcmp(argv[a], o.name) == 0) option = &o;
        }
        if (!option) return fail("unknown option", argv[a]);
        if (a + 1 >= argc) return fail("missing value", argv[a]);
        const char* text = argv[a + 1];
        char* end = nullptr;
        if (option->isInt) {
            long v = std::strtol(text, &end, 10);
            if (*end) return fail("not an integer", text);
            if (option->index < 0) {
                ticks = static_cast<TimeValue>(v);
            } else if (!block->SetValue(option->index, 0, static_cast<int>(v))) {
                return fail("block refused", argv[a]);
            }
        } else {
            float v = std::strtof(text, &end);
            if (*end) return fail("not a number", text);
            if (!block->SetValue(option->index, 0, v)) return fail("block refused", argv[a]);
        }
    }

    Mesh mesh;
    int status = 0;
    {
        pelagon::PelagonSurface surface;
        if (surface.BuildMesh(ticks, block, mesh)) {
            for (int i = 0; i < mesh.numVerts; ++i)
                std::printf("v %.9g %.9g %.9g\n", mesh.verts[i].x, mesh.verts[i].y, mesh.verts[i].z);
            for (int i = 0; i < mesh.numTVerts; ++i)
                std::printf("vt %.9g %.9g %.9g\n", mesh.tVerts[i].x, mesh.tVerts[i].y, mesh.tVerts[i].z);
            for (int i = 0; i < mesh.numFaces; ++i) {
                const Face& f = mesh.faces[i];
                std::printf("f %lu %lu %lu\n", static_cast<unsigned long>(f.v[0]) + 1,
                            static_cast<unsigned long>(f.v[1]) + 1, static_cast<unsigned long>(f.v[2]) + 1);
            }
        } else {
            std::fprintf(stderr, "ocean_consumer: the grid does not fit in memory\n");
            status = 1;
        }
    }
    block->DeleteThis();
    return std::fflush(stdout) == 0 ? status : 1;
}
