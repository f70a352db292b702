// A sink that keeps everything written to it, and one that fails after a budget.
#pragma once

#include <string>

#include "io/ByteSink.h"

namespace pelagon::testing {

class StringSink : public io::ByteSink {
public:
    bool write(const char* data, std::size_t n) override {
        text.append(data, n);
        return true;
    }
    std::string text;
};

class FailingSink : public io::ByteSink {
public:
    explicit FailingSink(std::size_t b) : budget(b) {}
    bool write(const char*, std::size_t n) override {
        if (n > budget) return false;
        budget -= n;
        return true;
    }
    std::size_t budget;
};

}  // namespace pelagon::testing
