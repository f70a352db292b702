// Where in a file a one-line message points, and the one way such a message is
// written: the file quoted (MessageText.h's quote), then the place in it, then
// what is wrong, each part after ": ".
//
//   "scene.json": cannot open the scene file                          the file
//   "scene.json": 4:17: not a valid scene file (JSON syntax error)    a line and column
//   "d/parts/part-1-of-2.journal": line 3: ...                        a line
//   "scene.json": objects[0].block.parameters.seed: given twice       a JSON value
//   "d/parts/part-1-of-2.journal": line 1: pngScale: is missing ...   a JSON value on a line
//   "d/bake.json": top level: is not an object                        the top-level value
//
// Lines and columns count from 1, a column in bytes. A JSON path names a member
// by its key (escaped and cut as excerpt writes it) after a ".", an element by
// "[index]"; the top-level value itself is "top level". The scene reader and the
// bake's record reader write every fault they find this way, so that damage to
// either reads alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelagon::io {

class Place {
public:
    // The file as a whole.
    explicit Place(std::string file);

    // Line n of the file (a line of a journal).
    Place line(std::size_t n) const;
    // The line and column of byte offset of text; text is the file's, or the
    // text of this place's line.
    Place atOffset(std::string_view text, std::size_t offset) const;

    // The top-level JSON value of the file (or of its line), a member of the
    // value here, an element of the array here.
    Place top() const;
    Place member(std::string_view key) const;
    Place element(std::size_t index) const;

    const std::string& file() const { return file_; }
    // The place in the file: "4:17", "line 3", "objects[0].block", "line 1:
    // pngScale", "top level"; empty for the file as a whole.
    std::string where() const;
    // The whole line: "\"FILE\": WHERE: what", or "\"FILE\": what".
    std::string message(std::string_view what) const;

private:
    std::string file_;
    std::size_t line_ = 0;    // 0: no line
    std::size_t column_ = 0;  // 0: no column
    bool inValue_ = false;    // a JSON value: path_ from the top-level one
    std::string path_;
};

}  // namespace pelagon::io
