// The one way a message names a place in a file: the file quoted, then a
// line:column, a line, a JSON path or the top-level value, then what.
#include <gtest/gtest.h>

#include <string>

#include "io/Place.h"

using pelagon::io::Place;

TEST(Place, OneRenderingForEveryKindOfPlace) {
    // Both bases are const and used in many rows, so member, element, line, top and atOffset have
    // to return a new Place and leave the one they are called on unchanged.
    const Place scene("scene.json");
    const Place journal("d/parts/part-1-of-2.journal");
    // The four lines are {, then "a": [1, then 2x] and }. The x follows four spaces and the 2,
    // which makes it 3:6. The end of the text is just after the last brace, 4:2, and an offset
    // beyond it is held to the same place.
    const std::string text = "{\n  \"a\": [1,\n    2x]\n}";
    const struct {
        const char* name;
        Place place;
        std::string message;
    } cases[] = {
        {"the file", scene, "\"scene.json\": what"},
        {"a file named with quotes and a newline", Place("a\"b\nc.json"), "\"a\\\"b\\x0Ac.json\": what"},
        {"the first byte", scene.atOffset(text, 0), "\"scene.json\": 1:1: what"},
        {"after two line breaks", scene.atOffset(text, text.find('x')), "\"scene.json\": 3:6: what"},
        {"the end of the text", scene.atOffset(text, text.size()), "\"scene.json\": 4:2: what"},
        {"past the end", scene.atOffset(text, text.size() + 10), "\"scene.json\": 4:2: what"},
        {"a line", journal.line(4), "\"d/parts/part-1-of-2.journal\": line 4: what"},
        {"a column of a line", journal.line(4).atOffset("{\"a\": x}", 6),
         "\"d/parts/part-1-of-2.journal\": 4:7: what"},
        {"the top-level value", scene.top(), "\"scene.json\": top level: what"},
        {"a member", scene.member("formatVersion"), "\"scene.json\": formatVersion: what"},
        {"a path", scene.member("frames").element(3).member("files").element(1).member("bytes"),
         "\"scene.json\": frames[3].files[1].bytes: what"},
        {"an element of the top-level array", scene.top().element(0), "\"scene.json\": [0]: what"},
        {"a value on a line", journal.line(1).member("pngScale"),
         "\"d/parts/part-1-of-2.journal\": line 1: pngScale: what"},
        {"the top-level value of a line", journal.line(2).top(), "\"d/parts/part-1-of-2.journal\": line 2: top level: what"},
        {"a key with control characters", scene.member("se\ned\x01"), "\"scene.json\": se\\x0Aed\\x01: what"},
        {"a long key cut", scene.member(std::string(100, 'k')),
         "\"scene.json\": " + std::string(48, 'k') + "... (100 bytes, cut): what"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.place.message("what"), c.message) << c.name;
    // With no position or path added there is nothing to say beyond the file.
    EXPECT_EQ(scene.where(), "");
    // file() gives the name as it was passed in, without quotes and without the path of the
    // member.
    EXPECT_EQ(scene.member("a").file(), "scene.json");
}
