/*
 * Turns the text of a format choice into flags and back, and builds the file names of a frame's
 * outputs. The digit count is computed once from the last frame and then passed to each name, so
 * that the names of one bake have the same width and sort in frame order.
 */
#include "tools/bake/BakeOutputs.h"

#include <cstdio>

#include "tools/cli/OptionParser.h"

namespace pelagon::bake {

// Returns the error text, or nothing on success. The flags are collected in a local set, so
// formats keeps its old value when the text is refused.
std::optional<std::string> parseFormats(std::string_view text, FormatSet& formats) {
    FormatSet chosen;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = text.find(',', start);
        // An empty piece is a name too and is refused as unknown: "obj," gives "obj" and then "",
        // and an empty text fails at once.
        std::string_view name = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        bool* flag = name == "obj"   ? &chosen.obj
                     : name == "pc2" ? &chosen.pc2
                     : name == "mdd" ? &chosen.mdd
                     : name == "exr" ? &chosen.exr
                     : name == "png" ? &chosen.png
                                     : nullptr;
        if (!flag) return "unknown format " + cli::quote(name) + "; choose from obj, pc2, mdd, exr, png";
        if (*flag) return "format " + cli::quote(name) + " given twice";
        *flag = true;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    formats = chosen;
    return std::nullopt;
}

std::string describeFormats(const FormatSet& formats) {
    std::string text;
    auto add = [&text](bool on, const char* name) {
        if (!on) return;
        if (!text.empty()) text += ',';
        text += name;
    };
    add(formats.obj, "obj");
    add(formats.pc2, "pc2");
    add(formats.mdd, "mdd");
    add(formats.exr, "exr");
    add(formats.png, "png");
    return text;
}

const char* mapName(MapKind kind) {
    switch (kind) {
        case MapKind::Displacement: return "displacement";
        case MapKind::Normal: return "normal";
        case MapKind::Foam: return "foam";
    }
    return "";
}

int frameDigits(int lastFrame) {
    int digits = 1;
    // Each division by ten adds a digit: 12345 gives 5, while 240 gives 3 and is raised to 4.
    for (int f = lastFrame; f >= 10; f /= 10) ++digits;
    return digits < 4 ? 4 : digits;
}

std::string frameOutputName(FrameOutput kind, int frame, int digits) {
    char number[16];
    // Pads with zeros to the given width: frame 7 with 4 digits becomes 0007, so a mesh is
    // ocean.0007.obj. The topology's name carries no number and ignores it.
    std::snprintf(number, sizeof number, "%0*d", digits, frame);
    switch (kind) {
        case FrameOutput::Mesh: return std::string("ocean.") + number + ".obj";
        case FrameOutput::Topology: return kTopologyName;
        case FrameOutput::ExrDisplacement: return std::string("displacement.") + number + ".exr";
        case FrameOutput::ExrNormal: return std::string("normal.") + number + ".exr";
        case FrameOutput::ExrFoam: return std::string("foam.") + number + ".exr";
        case FrameOutput::PngDisplacement: return std::string("displacement.") + number + ".png";
        case FrameOutput::PngNormal: return std::string("normal.") + number + ".png";
        case FrameOutput::PngFoam: return std::string("foam.") + number + ".png";
    }
    return {};
}

}  // namespace pelagon::bake
