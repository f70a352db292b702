#include "host/SceneDocument.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "io/Place.h"

namespace pelagon::host {

namespace {

// Builds the document from the parser's events. An object's members are
// appended in the file's order without the linear search of the ordered map;
// repeated keys are found with a hash set per open object instead.
class Builder : public SceneJson::json_sax_t {
public:
    Builder(SceneJson& root, const io::Place& file) : root_(root), file_(file) {}

    bool null() override { return value(nullptr); }
    bool boolean(bool v) override { return value(v); }
    bool number_integer(number_integer_t v) override { return value(v); }
    bool number_unsigned(number_unsigned_t v) override { return value(v); }
    bool number_float(number_float_t v, const string_t&) override { return value(v); }
    bool string(string_t& v) override { return value(std::move(v)); }
    bool binary(binary_t& v) override { return value(std::move(v)); }

    bool start_object(std::size_t) override { return open(SceneJson::object()); }
    bool start_array(std::size_t) override { return open(SceneJson::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& k) override {
        Frame& top = frames_.back();
        if (!top.keys.insert(k).second && repeated_.empty()) {
            top.key = k;
            repeated_ = place().message("given twice");
        }
        auto& members = static_cast<SceneJson::object_t::Container&>(top.value->get_ref<SceneJson::object_t&>());
        members.emplace_back(k, nullptr);
        slot_ = &members.back().second;
        top.key = std::move(k);
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
        errorAt_ = position > 0 ? position - 1 : 0;
        // 406: a number beyond what a double holds (1e400).
        outOfRange_ = e.id == 406;
        return false;
    }

    bool tooDeep() const { return tooDeep_; }
    bool outOfRange() const { return outOfRange_; }
    std::size_t errorAt() const { return errorAt_; }
    // The message naming the first key given twice; empty when none is.
    const std::string& firstRepeated() const { return repeated_; }

private:
    struct Frame {
        SceneJson* value;
        std::string key;  // objects: the key of the member being read
        std::unordered_set<std::string> keys;
    };

    // Where the value goes: the root, the end of the open array, or the member
    // whose key came last.
    template <typename V>
    SceneJson* put(V&& v) {
        if (frames_.empty()) {
            root_ = SceneJson(std::forward<V>(v));
            return &root_;
        }
        SceneJson& top = *frames_.back().value;
        if (top.is_array()) {
            top.push_back(SceneJson(std::forward<V>(v)));
            return &top.back();
        }
        *slot_ = SceneJson(std::forward<V>(v));
        return slot_;
    }
    template <typename V>
    bool value(V&& v) {
        put(std::forward<V>(v));
        return true;
    }
    bool open(SceneJson&& empty) {
        if (frames_.size() >= kMaxSceneDepth) {
            tooDeep_ = true;
            return false;
        }
        SceneJson* made = put(std::move(empty));
        frames_.push_back(Frame{made, {}, {}});
        return true;
    }
    bool close() {
        frames_.pop_back();
        return true;
    }

    // The place of the key just read: objects[0].block.parameters.seed.
    io::Place place() const {
        io::Place out = file_.top();
        for (const Frame& f : frames_) out = f.value->is_array() ? out.element(f.value->size() - 1) : out.member(f.key);
        return out;
    }

    SceneJson& root_;
    const io::Place& file_;
    std::vector<Frame> frames_;
    SceneJson* slot_ = nullptr;
    std::string repeated_;
    bool tooDeep_ = false;
    bool outOfRange_ = false;
    std::size_t errorAt_ = 0;
};

}  // namespace

std::size_t OffsetBeyondDepth(const std::string& text, std::size_t depth) {
    std::size_t level = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++level > depth) return i;
        } else if (c == ']' || c == '}') {
            --level;
        }
    }
    return text.size();
}

bool ParseSceneDocument(const std::string& text, const std::string& source, SceneJson& doc, std::string& error) {
    const io::Place file(source);
    // The parser would take a NUL byte for the end of the text and ignore
    // whatever follows it.
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
        error = file.atOffset(text, nul).message("not a valid scene file (a NUL byte)");
        return false;
    }
    SceneJson parsed;
    Builder builder(parsed, file);
    if (!SceneJson::sax_parse(text, &builder)) {
        if (builder.tooDeep()) {
            error = file.atOffset(text, OffsetBeyondDepth(text, kMaxSceneDepth))
                        .message("not a valid scene file (nested deeper than " + std::to_string(kMaxSceneDepth) +
                                 " levels)");
        } else if (builder.outOfRange()) {
            error = file.message("not a valid scene file (a number out of range)");
        } else {
            error = file.atOffset(text, builder.errorAt()).message("not a valid scene file (JSON syntax error)");
        }
        return false;
    }
    if (!builder.firstRepeated().empty()) {
        error = builder.firstRepeated();
        return false;
    }
    doc = std::move(parsed);
    return true;
}

}  // namespace pelagon::host
