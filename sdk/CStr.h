// The host's 8-bit string: owns a copy of the text it is built from.
#pragma once

#include <cstring>
#include <string>

#include "sdk/MaxHeap.h"

class CStr : public MaxHeapOperators {
public:
    CStr() = default;
    CStr(const char* text) : text_(text ? text : "") {}
    const char* data() const { return text_.c_str(); }
    operator const char*() const { return text_.c_str(); }
    int Length() const { return static_cast<int>(text_.size()); }
    bool operator==(const char* other) const { return other && text_ == other; }
    bool operator==(const CStr& other) const { return text_ == other.text_; }

private:
    std::string text_;
};
