// Scene files: round trips that keep every bit, and damaged files that get one
// clear line instead of a crash.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

#include "HostFixture.h"
#include "host/Scene.h"
#include "io/MessageText.h"
#include "io/Place.h"

using namespace pelagon::host;
using pelagon::io::Place;
using pelagon::io::quote;
using pelagon::test::Host;
using pelagon::test::SameMesh;
using pelagon::test::ScopedObject;

namespace {

// Gives each test a folder of its own under the system's temporary folder, so that a test can
// create, replace and count files without meeting those of another.
class SceneFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Unless tests are shuffled, googletest reports a seed of 0, so the name is the same from
        // one run to the next.
        dir = std::filesystem::temp_directory_path() /
              ("pelagon-scene-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was aborted before TearDown leaves its files here, and they would upset the
        // test that counts entries. remove_all reports no error when the folder does not exist.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::filesystem::path dir;
};

// Binary mode keeps the bytes as they are on disk, which the comparisons with SerializeScene need.
// A file that cannot be opened gives an empty string, so the failure shows in the comparison that
// follows.
std::string readAll(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A scene of one object with animated and out-of-limit parameters.
Scene animatedScene(SimpleObject* o) {
    // The damage tests search the serialized text for these values, so a change here has to be
    // carried over to them. In the file, parameter 0 appears as waveHeight, 3 as windSpeed, 4 as
    // seed and 6 as loopTime.
    IParamBlock* b = o->pblock;
    b->SetKey(0, 0, 100.0f);
    b->SetKey(0, 4800, 300.0f);
    // The first key lies before time 0, so the file holds a negative tick. The range differs from
    // that of parameter 0, so at some times one parameter is past its last key while the other is
    // still between two.
    b->SetKey(3, -2400, 900.0f);
    b->SetKey(3, 9600, 1100.0f);
    b->SetValue(4, 0, 7);
    b->SetValue(6, 0, -2.5f);  // negative loop times are meaningful
    b->SetValue(7, 0, 5);
    b->SetValue(8, 0, 0.5f);   // above the rollout's limit
    Scene scene;
    SceneObject record;
    std::string error;
    // An ASSERT macro returns without a value, which a function returning a Scene does not allow.
    // A failed capture is therefore recorded with EXPECT and the caller goes on.
    EXPECT_TRUE(CaptureObject(o, record, error)) << error;
    scene.objects.push_back(record);
    return scene;
}

}  // namespace

TEST_F(SceneFiles, SavedAndLoadedObjectsGiveBitIdenticalMeshes) {
    ScopedObject original;
    Scene scene = animatedScene(original.get());
    std::string error;
    ASSERT_TRUE(SaveScene(path("a.json"), scene, error)) << error;
    Scene loaded;
    ASSERT_TRUE(LoadScene(path("a.json"), loaded, error)) << error;
    ASSERT_EQ(loaded.objects.size(), 1u);
    // The copy is built from the loaded record, not from the original object. The Place is what an
    // error would name, here objects[0] of a.json; a refused record gives null and leaves the
    // reason in error.
    ScopedObject copy(InstantiateObject(Host(), loaded.objects[0], Place("a.json").member("objects").element(0), error));
    ASSERT_NE(copy.get(), nullptr) << error;
    EXPECT_EQ(copy->pblock->NumKeys(0), 2);
    EXPECT_EQ(copy->pblock->NumKeys(3), 2);
    // The times are chosen around the keys: -4800 lies before all of them, 0 and 4800 fall on the
    // keys of parameter 0 and 1200 between these, 7000 is past them but before the last key of
    // parameter 3, and 100000 is after all.
    for (TimeValue t : {-4800, 0, 1200, 4800, 7000, 100000}) {
        Mesh* a = Host().Evaluate(original.get(), t);
        Mesh b = *Host().Evaluate(copy.get(), t);
        EXPECT_TRUE(SameMesh(*a, b)) << "t = " << t;
    }
    // Saving the loaded object again gives the same file.
    Scene again;
    SceneObject record;
    ASSERT_TRUE(CaptureObject(copy.get(), record, error));
    again.objects.push_back(record);
    // Comparing whole files is stricter than comparing meshes: a changed digit, a lost key or
    // another order of members shows up even where the mesh would not change.
    EXPECT_EQ(SerializeScene(again), readAll(path("a.json")));
}

TEST_F(SceneFiles, NonFiniteValuesSurviveTheRoundTrip) {
    ScopedObject o;
    // JSON has no number for NaN or an infinity, so the writer needs another spelling that the
    // reader turns back. The test does not fix that spelling, only the values that return.
    o->pblock->SetValue(0, 0, std::nanf(""));
    o->pblock->SetValue(1, 0, -INFINITY);
    Scene scene;
    SceneObject record;
    std::string error;
    ASSERT_TRUE(CaptureObject(o.get(), record, error));
    scene.objects.push_back(record);
    Scene loaded;
    ASSERT_TRUE(ParseScene(SerializeScene(scene), "t", loaded, error)) << error;
    // NaN is unequal to itself, so it needs isnan, while the infinity can be compared directly,
    // sign included. The indexes rely on the record listing parameters 0 and 1 of the block first.
    EXPECT_TRUE(std::isnan(loaded.objects[0].parameters[0].floatValue));
    EXPECT_EQ(loaded.objects[0].parameters[1].floatValue, -INFINITY);
}

TEST_F(SceneFiles, DamagedFilesGetOneLineNamingThePlace) {
    ScopedObject o;
    // The valid text from which many of the cases are cut or edited. They depend on its exact
    // spelling, the space after each colon included.
    std::string good = SerializeScene(animatedScene(o.get()));
    // Arrays or objects nested depth deep, closed again.
    auto nested = [](std::size_t depth, char open) {
        // Depth 2 gives [[]] for a square bracket and {"a":{"a":0}} for a brace. An object member
        // needs a value, hence the 0 in the middle; an array may stay empty.
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) text += open == '[' ? "[" : "{\"a\":";
        return text + (open == '[' ? "" : "0") + std::string(depth, open == '[' ? ']' : '}');
    };
    auto lines = [](const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); };
    // Line and column of the bracket that opens the given level in the "deep in
    // a value" texts: the value of loopTime is at level 7.
    auto placeOfLevel = [&](int level) {
        // The 9 skips "value", the colon and the space, so the offset is that of the minus sign,
        // where the replacement text puts its first bracket.
        const std::size_t at = good.find("\"value\": -2.5") + 9;
        // On the first line rfind finds nothing and returns npos; adding 1 wraps that to 0, the
        // start of the text.
        const std::size_t lineStart = good.rfind('\n', at) + 1;
        // Lines and columns count from 1. Level 7 is reached through the root, objects, its
        // element, block, parameters and loopTime. Each deeper bracket stands one column further
        // right, so level 65 is 58 columns after level 7. In the same way 58 brackets end at level
        // 64 and are accepted as nesting, while 59 reach level 65.
        return std::to_string(lines(good.substr(0, at)) + 1) + ":" + std::to_string(at - lineStart + 1 + (level - 7));
    };
    auto replaced = [&](const std::string& from, const std::string& to) {
        // Changes the first match only, so the searched text must occur first at the place the
        // case means. A text that is not found is reported and returned unchanged, since replace
        // would throw on npos.
        std::string s = good;
        std::size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    // The message is a part that must occur in the error, not the whole of it. Texts with NUL
    // bytes are built with an explicit length, because a string made from a plain literal would
    // end at the first NUL.
    struct Case { std::string name; std::string text; std::string message; };
    // The numbers sit just past different limits. 4294967296 is 2 to the power 32 and does not fit
    // a 32-bit integer. 1e300 fits a double but not a float, whose largest value is about 3.4e38,
    // so the error can name the parameter. 1e400 is beyond a double as well, and the error is
    // about the file as a whole. The valid text ends with a line break, so a NUL right after it is
    // at column 1 of the next line.
    const Case cases[] = {
        {"empty", "", "\"t.json\": 1:1: not a valid scene file (JSON syntax error)"},
        {"truncated", good.substr(0, good.size() / 2), "not a valid scene file (JSON syntax error)"},
        {"binary", std::string("\x89PNG\r\n\x1a\n", 8), "JSON syntax error"},
        {"array", "[1, 2]", "\"t.json\": top level: expected a JSON object"},
        {"foreign", R"({"name": "something else"})", "\"t.json\": format: not a scene file"},
        {"future", replaced("\"formatVersion\": 1", "\"formatVersion\": 2"), "unsupported scene format version 2"},
        {"objects", R"({"format": "pelagon-scene", "formatVersion": 1, "objects": 3})", "objects: expected an array"},
        {"class id", replaced("\"0xB847A421\"", "\"B847A421\""), "objects[0].classId[0]: expected a 32-bit hexadecimal word"},
        {"int type", replaced("\"value\": 7", "\"value\": 7.5"), "objects[0].block.parameters.seed.value: expected an integer"},
        {"big int", replaced("\"value\": 7", "\"value\": 4294967296"), "seed.value: integer out of range"},
        {"float type", replaced("\"value\": -2.5", "\"value\": \"x\""), "loopTime.value: expected a number"},
        {"huge float", replaced("\"value\": -2.5", "\"value\": 1e300"), "loopTime.value: number out of single-precision range"},
        {"keys on int", replaced("\"type\": \"int\",", "\"type\": \"int\", \"keys\": [],"), "an integer parameter takes no keys"},
        {"key tick", replaced("\"tick\": 4800", "\"tick\": 4800.5"), "waveHeight.keys[1].tick: expected an integer"},
        {"double key", replaced("\"tick\": 4800", "\"tick\": 0"),
         "\"t.json\": objects[0].block.parameters.waveHeight.keys[1].tick: key times must increase (tick 0 after tick 0)"},
        {"keys out of order", replaced("\"tick\": 4800", "\"tick\": -1"),
         "\"t.json\": objects[0].block.parameters.waveHeight.keys[1].tick: key times must increase (tick -1 after tick 0)"},
        {"keys out of order at the tick extremes", replaced("\"tick\": -2400", "\"tick\": 2147483647"),
         "windSpeed.keys[1].tick: key times must increase (tick 9600 after tick 2147483647)"},
        {"no block", replaced("\"block\"", "\"blok\""), "objects[0]: missing \"block\""},
        {"beyond double", replaced("\"value\": -2.5", "\"value\": 1e400"),
         "\"t.json\": not a valid scene file (a number out of range)"},
        {"repeated parameter", replaced("\"seed\": {", "\"seed\": {\"type\": \"int\", \"value\": 1}, \"seed\": {"),
         "\"t.json\": objects[0].block.parameters.seed: given twice"},
        {"repeated member", replaced("\"formatVersion\": 1", "\"formatVersion\": 1, \"formatVersion\": 1"),
         "\"t.json\": formatVersion: given twice"},
        {"repeated key member", replaced("\"tick\": 4800", "\"tick\": 4800, \"tick\": 4801"),
         "\"t.json\": objects[0].block.parameters.waveHeight.keys[1].tick: given twice"},
        {"control characters in a name", replaced("\"seed\": {", "\"se\\ned\\u0001\": 3, \"seed\": {"),
         "\"t.json\": objects[0].block.parameters.se\\x0Aed\\x01: expected an object"},
        // Nesting, anywhere in the document: the 65th level is refused at its
        // bracket, long before the stack would run out.
        {"deep in a value", replaced("\"value\": -2.5", "\"value\": " + nested(100000, '[')),
         "\"t.json\": " + placeOfLevel(65) + ": not a valid scene file (nested deeper than 64 levels)"},
        {"deep in an unknown member", replaced("\"formatVersion\": 1", "\"formatVersion\": 1, \"x\": " + nested(100000, '{')),
         "nested deeper than 64 levels"},
        {"deep in the format version", replaced("\"formatVersion\": 1", "\"formatVersion\": " + nested(100000, '[')),
         "\"t.json\": 3:83: not a valid scene file (nested deeper than 64 levels)"},
        {"64 levels", replaced("\"value\": -2.5", "\"value\": " + nested(58, '[')), "loopTime.value: expected a number"},
        {"65 levels", replaced("\"value\": -2.5", "\"value\": " + nested(59, '[')),
         "\"t.json\": " + placeOfLevel(65) + ": not a valid scene file (nested deeper than 64 levels)"},
        // Bytes after the document, NUL bytes included (the parser would take
        // the first for the end of the text).
        {"an object after the scene", good + "{}", "not a valid scene file (JSON syntax error)"},
        {"NUL bytes and junk after the scene", good + std::string("\0\0junk", 6),
         "\"t.json\": " + std::to_string(lines(good) + 1) + ":1: not a valid scene file (a NUL byte)"},
        {"a NUL byte inside", replaced("\"objects\"", std::string("\"obj\0ects\"", 10)), "\"t.json\": 4:7: not a valid scene file (a NUL byte)"},
        // Text from the file is quoted by its start only.
        {"a long unknown version", replaced("\"formatVersion\": 1", "\"formatVersion\": \"" + std::string(1 << 20, 'v') + "\""),
         "unsupported scene format version \"" + std::string(47, 'v') + "... (1048578 bytes, cut) (this program reads 1)"},
        {"a long name given twice",
         replaced("\"seed\": {", "\"" + std::string(1 << 20, 'n') + "\": 1, \"" + std::string(1 << 20, 'n') + "\": 1, \"seed\": {"),
         "\"t.json\": objects[0].block.parameters." + std::string(48, 'n') + "... (1048576 bytes, cut): given twice"},
        {"a long name cut before a character",
         replaced("\"seed\": {", "\"" + std::string(47, 'n') + "\u00e9" + std::string(100, 'n') + "\": 1, \"seed\": {"),
         "parameters." + std::string(47, 'n') + "... (149 bytes, cut): expected an object"},
    };
    for (const Case& c : cases) {
        Scene scene;
        std::string error;
        EXPECT_FALSE(ParseScene(c.text, "t.json", scene, error)) << c.name;
        // The output is cut to 300 bytes, so that an error that did repeat a name of a megabyte
        // would not flood the log.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error.substr(0, 300);
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
        // This holds even for the cases with a megabyte of text, because at most 48 bytes are
        // quoted. The version is counted with its quotes, 1048576 + 2 = 1048578 bytes, and the
        // opening quote and 47 letters are kept. In the name of 47 + 2 + 100 = 149 bytes a cut at
        // 48 would split the two-byte é, so it falls after 47.
        EXPECT_LT(error.size(), 400u) << c.name;
    }
}

// The text of each case is a well-formed scene, so ParseScene has to accept it. The fault shows
// only when InstantiateObject holds the record against the class of the object.
TEST_F(SceneFiles, ObjectsThatDoNotFitTheirClassAreRefused) {
    ScopedObject o;
    std::string good = SerializeScene(animatedScene(o.get()));
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        // If the searched text is missing, find returns npos and replace throws std::out_of_range,
        // which ends the test as failed.
        return s.replace(s.find(from), from.size(), to);
    };
    // The text without one parameter (one without keys): from the comma before
    // its name to its closing brace.
    auto without = [&](const std::string& name) {
        // The comma goes together with the parameter, so removing the last one leaves valid JSON.
        // The parameter must not be the first, which has no comma of its own before it, and must
        // have no keys, because the search stops at the first closing brace and that would be the
        // brace of a key.
        std::string s = good;
        const std::size_t at = s.find("\"" + name + "\"");
        const std::size_t from = s.rfind(',', at);
        return s.erase(from, s.find('}', at) + 1 - from);
    };
    // Records as code builds them, with faults the file syntax cannot hold (a
    // name twice) or that come after parameters that would already have been
    // written (keys on the first, a fault in the last).
    using Edit = std::function<void(SceneObject&)>;
    // Returns a reference into the record, so that an edit changes the record itself. An unknown
    // name is reported as a failure, and the first parameter is returned because a reference has
    // to refer to something; the list must not be empty.
    auto named = [](SceneObject& r, const std::string& name) -> SceneParameter& {
        for (SceneParameter& p : r.parameters) {
            if (p.name == name) return p;
        }
        ADD_FAILURE() << "no parameter " << name;
        return r.parameters.front();
    };
    // Cases whose fault is already in the text leave out the edit. It is then an empty function,
    // which the loop tests for before calling.
    struct Case { std::string name; std::string text; std::string message; Edit edit = nullptr; };
    // Several edits repeat faults that ParseScene refuses in a text, such as a parameter given
    // twice or keys out of order. They are made after parsing to show that InstantiateObject
    // checks for them itself and does not rely on the reader. Swapping the keys of windSpeed, for
    // example, leaves tick 9600 before -2400.
    const Case cases[] = {
        {"version", replaced("\"version\": 1", "\"version\": 2"), "\"t.json\": objects[0]: block version 2 is not known"},
        {"class", replaced("\"0xA474B204\"", "\"0x00000001\""), "objects[0]: no loaded plug-in has class 0xB847A421 0x00000001"},
        {"unknown", replaced("\"seed\"", "\"seeds\""), "block.parameters.seeds: the object has no such parameter"},
        {"type", replaced("\"int\"", "\"float\""), "expected type int"},
        {"missing", without("philipsA"), "objects[0].block.parameters: missing \"philipsA\""},
        {"not animatable", replaced("\"loopTime\": {", "\"loopTime\": {\"keys\": [{\"tick\": 0, \"value\": 1}],"),
         "block.parameters.loopTime: the parameter is not animatable"},
        {"name with a newline", replaced("\"seed\"", "\"se\\ned\""),
         "block.parameters.se\\x0Aed: the object has no such parameter"},
        {"repeated", good, "\"t.json\": objects[0].block.parameters.seed: given twice",
         [&](SceneObject& r) { r.parameters.push_back(named(r, "seed")); }},
        {"keys out of order", good,
         "\"t.json\": objects[0].block.parameters.windSpeed.keys[1].tick: key times must increase (tick -2400 after tick 9600)",
         [&](SceneObject& r) { std::swap(named(r, "windSpeed").keys[0], named(r, "windSpeed").keys[1]); }},
        {"two keys at one tick", good, "waveHeight.keys[1].tick: key times must increase (tick 0 after tick 0)",
         [&](SceneObject& r) { named(r, "waveHeight").keys[1].time = 0; }},
        {"keys on an integer", good, "block.parameters.gridSubs: the parameter is not animatable",
         [&](SceneObject& r) { named(r, "gridSubs").keys.push_back(ParamKey{0, 1.0f}); }},
        {"the last parameter mistyped", good, "block.parameters.philipsA: expected type float",
         [&](SceneObject& r) { named(r, "philipsA").type = TYPE_INT; }},
        {"the last parameter unknown", good, "block.parameters.philipsB: the object has no such parameter",
         [&](SceneObject& r) { named(r, "philipsA").name = "philipsB"; }},
    };
    // Taken after the reference object and the valid text exist, so both are in the count before
    // and after the loop and only what the cases leave behind can change it.
    long long before = MaxHeapLiveBlocks();
    for (const Case& c : cases) {
        Scene scene;
        std::string error;
        // Stops the test if the text does not parse, because scene.objects[0] is used next and
        // would not exist.
        ASSERT_TRUE(ParseScene(c.text, "t.json", scene, error)) << c.name << ": " << error;
        if (c.edit) c.edit(scene.objects[0]);
        EXPECT_EQ(InstantiateObject(Host(), scene.objects[0], Place("t.json").member("objects").element(0), error),
                  nullptr)
            << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
    }
    // The scene and error of each case are gone by now. An object that was built in part and then
    // dropped without being deleted would raise the count.
    EXPECT_EQ(MaxHeapLiveBlocks(), before) << "a refused object is deleted again";
}

TEST_F(SceneFiles, AFailedSaveLeavesTheOldFile) {
    ScopedObject o;
    Scene scene = animatedScene(o.get());
    std::string error;
    // The parent folders do not exist and are not created by saving; the error has to name the
    // path that was asked for.
    EXPECT_FALSE(SaveScene(path("missing/dir/a.json"), scene, error));
    EXPECT_NE(error.find("missing/dir/a.json"), std::string::npos) << error;
    // The target is a folder: the rename fails and nothing is left behind.
    std::filesystem::create_directory(path("taken"));
    EXPECT_FALSE(SaveScene(path("taken"), scene, error));
    EXPECT_TRUE(std::filesystem::is_directory(path("taken")));
    int entries = 0;
    // Adds 1 for every entry other than the folder itself, so a temporary file is noticed whatever
    // its name is.
    for (auto& e : std::filesystem::directory_iterator(dir)) entries += e.path().filename() != "taken";
    EXPECT_EQ(entries, 0) << "no temporary file is left";
    // A good save replaces the old contents whole.
    { std::ofstream(path("a.json")) << "old"; }
    ASSERT_TRUE(SaveScene(path("a.json"), scene, error)) << error;
    // The stream above is a temporary that is flushed and closed at the end of its statement, so
    // "old" is on disk before the save. Comparing the full contents shows that none of it remains.
    EXPECT_EQ(readAll(path("a.json")), SerializeScene(scene));
    EXPECT_FALSE(LoadScene(path("nope.json"), scene, error));
    EXPECT_EQ(error, quote(path("nope.json")) + ": cannot open the scene file");
    // A folder gets its own message, apart from that for a path that does not exist.
    EXPECT_FALSE(LoadScene(path("taken"), scene, error));
    EXPECT_EQ(error, quote(path("taken")) + ": is a folder, not a scene file");
}

// What is read as a scene: a regular file of at most kMaxSceneBytes. Other kinds
// are refused before they are opened (a FIFO without a writer would block the
// open, /dev/zero would be read until memory ran out).
TEST_F(SceneFiles, OnlyARegularFileOfBoundedSizeIsRead) {
    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = path("socket");
    // Binding a Unix socket to a path creates the socket file that the case needs; nothing has to
    // listen on it.
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and the last byte is never written, so the path stays
    // terminated. The path has to fit sun_path, since strncpy cuts a longer one.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // One byte over the bound; the same bound holds the file's start.
    const std::string large = path("large.json");
    { std::ofstream(large) << "{}"; }
    // Growing the file fills it with zero bytes after the {}, so the size is reached without
    // writing 64 MiB from here. With one byte over the bound, the size alone must lead to the
    // refusal.
    std::filesystem::resize_file(large, kMaxSceneBytes + 1);
    const std::pair<std::string, std::string> cases[] = {
        {fifo, quote(fifo) + ": is a FIFO, not a scene file"},
        {socketPath, quote(socketPath) + ": is a socket, not a scene file"},
        {"/dev/zero", "\"/dev/zero\": is a character device, not a scene file"},
        {"/dev/null", "\"/dev/null\": is a character device, not a scene file"},
        {large, quote(large) + ": larger than a scene file may be (64 MiB)"},
    };
    for (const auto& [file, message] : cases) {
        Scene scene;
        std::string error;
        EXPECT_FALSE(LoadScene(file, scene, error)) << file;
        // Compared whole, unlike in the damage tests: an error about the contents would mean that
        // the file had been read.
        EXPECT_EQ(error, message);
    }
    // Closing the descriptor does not remove the socket file; TearDown deletes it with the folder.
    close(s);
}

// A wide object reads in time linear in its members, and a key repeated at the
// end of it is still found.
TEST_F(SceneFiles, WideObjectsAreReadWhole) {
    std::string members;
    // Each member ends with a comma, so the text is valid only once another member follows. Both
    // parses below add one.
    for (int i = 0; i < 400000; ++i) members += "\"k" + std::to_string(i) + "\": 0, ";
    const std::string head = R"({"format": "pelagon-scene", "formatVersion": 1, "objects": [], "x": {)";
    Scene scene;
    std::string error;
    // The two braces close x and the scene. The member x is not part of the format, and a reader
    // that refused unknown members would fail here.
    EXPECT_TRUE(ParseScene(head + members + "\"end\": 0}}", "t.json", scene, error)) << error;
    // The loop ends with k399999, so this repeats its last name. It is found only if names are
    // still compared after 400000 members, and even inside a member that the format does not know.
    EXPECT_FALSE(ParseScene(head + members + "\"k399999\": 1}}", "t.json", scene, error));
    EXPECT_EQ(error, "\"t.json\": x.k399999: given twice");
}
