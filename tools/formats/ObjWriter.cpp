#include "tools/formats/ObjWriter.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/formats/FloatText.h"

namespace pelagon::formats {
namespace {

// Formats lines into a buffer and hands it to the sink when nearly full: small
// enough that the sink still finds the bytes in the core's cache.
class LineBuffer {
public:
    LineBuffer(ByteSink& s, std::vector<char>& storage) : sink(s), buffer(storage) {
        if (buffer.size() < kCapacity) buffer.resize(kCapacity);
    }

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
    static constexpr std::size_t kCapacity = std::size_t(256) << 10;
    ByteSink& sink;
    std::vector<char>& buffer;
    std::size_t used = 0;
};

bool writeComment(ByteSink& sink, std::string_view comment) {
    if (comment.empty()) return true;
    std::string line = "# ";
    line.append(comment);
    line.push_back('\n');
    return sink.write(line.data(), line.size());
}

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

bool degenerate(const Face& face) { return face.v[0] == face.v[1] || face.v[1] == face.v[2] || face.v[0] == face.v[2]; }

bool putFaces(LineBuffer& out, const Face* faces, int count, bool namesTextureVertices, bool leavesOutDegenerate) {
    for (int i = 0; i < count; ++i) {
        const Face& face = faces[i];
        if (leavesOutDegenerate && degenerate(face)) continue;
        if (!out.reserveLine()) return false;
        out.put('f');
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t index = std::uint64_t(face.v[k]) + 1;
            out.put(' ');
            out.putIndex(index);
            if (namesTextureVertices) {
                out.put('/');
                out.putIndex(index);
            }
        }
        out.put('\n');
    }
    return true;
}

// The "vt" lines or the "f" lines of a file, and the bytes their text is made
// from (with the face style as one more byte).
struct Section {
    bool textureVertices;
    const Point3* tVerts;
    const Face* faces;
    int count;
    bool namesTextureVertices;
    bool leavesOutDegenerate;

    bool put(LineBuffer& out) const {
        return textureVertices ? putPoints(out, "vt ", 3, tVerts, count)
                               : putFaces(out, faces, count, namesTextureVertices, leavesOutDegenerate);
    }
    const char* bytes() const {
        return textureVertices ? reinterpret_cast<const char*>(tVerts) : reinterpret_cast<const char*>(faces);
    }
    std::size_t size() const { return std::size_t(count) * (textureVertices ? sizeof(UVVert) : sizeof(Face)); }
    char style() const { return char((namesTextureVertices ? 1 : 0) | (leavesOutDegenerate ? 2 : 0)); }
};

Section textureVertices(const Mesh& mesh, const ObjTexturing& texturing) {
    const bool own = texturing.tVerts == nullptr;
    return {true, own ? mesh.tVerts : texturing.tVerts, nullptr, own ? mesh.numTVerts : texturing.numTVerts, false,
            false};
}

Section faces(const Mesh& mesh, const ObjTexturing& texturing) {
    return {false, nullptr, mesh.faces, mesh.numFaces, texturing.facesNameTextureVertices,
            texturing.leavesOutDegenerateFaces};
}

// A sink that keeps what it is given, for a section's text.
class TextSink final : public ByteSink {
public:
    explicit TextSink(std::vector<char>& t) : text(t) {}
    bool write(const char* data, std::size_t n) override {
        text.insert(text.end(), data, data + n);
        return true;
    }

private:
    std::vector<char>& text;
};

bool keptFor(const ObjScratch::Section& kept, const Section& section) {
    const std::size_t n = section.size();
    return kept.valid && kept.source.size() == n + 1 && kept.source[n] == section.style() &&
           (n == 0 || std::memcmp(kept.source.data(), section.bytes(), n) == 0);
}

// The section's text from the scratch when it was made from these bytes, else
// formatted (and kept, when it is small enough), handed to the sink.
bool writeSection(ByteSink& sink, LineBuffer& out, std::vector<char>& lines, const Section& section,
                  ObjScratch::Section& kept) {
    if (keptFor(kept, section)) return out.flush() && sink.write(kept.text.data(), kept.text.size());
    kept.valid = false;
    if (!ObjScratch::keeps(std::size_t(section.count))) return section.put(out);
    if (!out.flush()) return false;
    kept.text.clear();
    TextSink text(kept.text);
    LineBuffer capture(text, lines);
    if (!section.put(capture) || !capture.flush()) return false;
    kept.source.assign(section.bytes(), section.bytes() + section.size());
    kept.source.push_back(section.style());
    kept.valid = true;
    return sink.write(kept.text.data(), kept.text.size());
}

}  // namespace

bool ObjScratch::keeps(std::size_t lines) { return lines <= kLargestKeptSection / LineBuffer::kLongestLine; }

bool writeObj(ByteSink& sink, const Mesh& mesh, std::string_view comment, const ObjTexturing& texturing) {
    std::vector<char> lines;
    if (!writeComment(sink, comment)) return false;
    LineBuffer out(sink, lines);
    return putPoints(out, "v ", 2, mesh.verts, mesh.numVerts) && textureVertices(mesh, texturing).put(out) &&
           faces(mesh, texturing).put(out) && out.flush();
}

bool writeObj(ByteSink& sink, const Mesh& mesh, std::string_view comment, const ObjTexturing& texturing,
              ObjScratch& scratch) {
    if (!writeComment(sink, comment)) return false;
    LineBuffer out(sink, scratch.lines);
    return putPoints(out, "v ", 2, mesh.verts, mesh.numVerts) &&
           writeSection(sink, out, scratch.capture, textureVertices(mesh, texturing), scratch.textureVertices) &&
           writeSection(sink, out, scratch.capture, faces(mesh, texturing), scratch.faces) && out.flush();
}

}  // namespace pelagon::formats
