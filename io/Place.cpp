/*
 * Builds places by copying: each step returns a new Place and leaves its own unchanged, so a
 * caller can keep a parent and derive members and elements from it. where() turns the parts that
 * are set into text, and message() puts the quoted file before it.
 */
#include "io/Place.h"

#include <utility>

#include "io/MessageText.h"

namespace pelagon::io {

Place::Place(std::string file) : file_(std::move(file)) {}

Place Place::line(std::size_t n) const {
    Place p(file_);
    p.line_ = n;
    return p;
}

Place Place::atOffset(std::string_view text, std::size_t offset) const {
    std::size_t line = line_ > 0 ? line_ : 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    Place p = this->line(line);
    p.column_ = column;
    return p;
}

Place Place::top() const {
    Place p = *this;
    p.column_ = 0;
    p.inValue_ = true;
    p.path_.clear();
    return p;
}

Place Place::member(std::string_view key) const {
    Place p = top();
    p.path_ = path_;
    if (!p.path_.empty()) p.path_ += '.';
    p.path_ += excerpt(key);
    return p;
}

Place Place::element(std::size_t index) const {
    Place p = top();
    p.path_ = path_ + "[" + std::to_string(index) + "]";
    return p;
}

std::string Place::where() const {
    std::string out;
    if (line_ > 0 && column_ > 0) {
        out = std::to_string(line_) + ":" + std::to_string(column_);
    } else if (line_ > 0) {
        out = "line " + std::to_string(line_);
    }
    if (inValue_) out += (out.empty() ? "" : ": ") + (path_.empty() ? std::string("top level") : path_);
    return out;
}

std::string Place::message(std::string_view what) const {
    const std::string at = where();
    return quote(file_) + ": " + (at.empty() ? "" : at + ": ") + std::string(what);
}

}  // namespace pelagon::io
