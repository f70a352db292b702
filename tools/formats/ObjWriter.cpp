#include "tools/formats/ObjWriter.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "tools/formats/FloatText.h"

namespace pelagon::formats {
namespace {

// Formats lines into a large buffer and hands it to the sink when nearly full.
class LineBuffer {
public:
    explicit LineBuffer(ByteSink& s) : sink(s), buffer(kCapacity) {}

    // Room for the longest line this writer produces: a keyword, two numbers of
    // at most 15 characters ("-1.17549435e-38") with their spaces and the room
    // the third number's formatting takes (its line break fits within it), or
    // "f" and three index pairs of at most 21 ("4294967296/4294967296").
    static constexpr std::size_t kLongestLine = 72;
    static_assert(3 + 2 * 16 + kNineDigitsRoom <= kLongestLine);

    bool reserveLine() {
        if (kCapacity - used >= kLongestLine) return true;
        return flush();
    }

    void put(const char* text, std::size_t n) {
        std::memcpy(buffer.data() + used, text, n);
        used += n;
    }

    void put(char c) { buffer[used++] = c; }

    // %.9g: the shortest exact form would also read back, but nine digits is the
    // documented contract of the format and what other readers expect.
    void putFloat(float value) { used = std::size_t(formatNineDigits(buffer.data() + used, value) - buffer.data()); }

    void putIndex(std::uint64_t value) {
        char* begin = buffer.data() + used;
        auto result = std::to_chars(begin, buffer.data() + buffer.size(), value);
        used += static_cast<std::size_t>(result.ptr - begin);
    }

    bool flush() {
        if (used == 0) return true;
        bool ok = sink.write(buffer.data(), used);
        used = 0;
        return ok;
    }

private:
    static constexpr std::size_t kCapacity = std::size_t(1) << 20;
    ByteSink& sink;
    std::vector<char> buffer;
    std::size_t used = 0;
};

bool putPoints(LineBuffer& out, const char* keyword, std::size_t keywordLength,
               const Point3* points, int count) {
    for (int i = 0; i < count; ++i) {
        if (!out.reserveLine()) return false;
        out.put(keyword, keywordLength);
        out.putFloat(points[i].x);
        out.put(' ');
        out.putFloat(points[i].y);
        out.put(' ');
        out.putFloat(points[i].z);
        out.put('\n');
    }
    return true;
}

}  // namespace

bool writeObj(ByteSink& sink, const Mesh& mesh, std::string_view comment, const ObjTexturing& texturing) {
    if (!comment.empty()) {
        std::string line = "# ";
        line.append(comment);
        line.push_back('\n');
        if (!sink.write(line.data(), line.size())) return false;
    }
    LineBuffer out(sink);
    if (!putPoints(out, "v ", 2, mesh.verts, mesh.numVerts)) return false;
    const bool ownTVerts = texturing.tVerts == nullptr;
    if (!putPoints(out, "vt ", 3, ownTVerts ? mesh.tVerts : texturing.tVerts,
                   ownTVerts ? mesh.numTVerts : texturing.numTVerts))
        return false;
    for (int i = 0; i < mesh.numFaces; ++i) {
        if (!out.reserveLine()) return false;
        const Face& face = mesh.faces[i];
        out.put('f');
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t index = std::uint64_t(face.v[k]) + 1;
            out.put(' ');
            out.putIndex(index);
            if (texturing.facesNameTextureVertices) {
                out.put('/');
                out.putIndex(index);
            }
        }
        out.put('\n');
    }
    return out.flush();
}

}  // namespace pelagon::formats
