// The fields of a JSON document read back, each checked for its type and range
// before it is used: an integer must be a JSON integer in range (1e300, 4.9 and
// -1 are not frame numbers, -1.5 and 2^64 + 1 not byte counts: nothing is
// converted), a figure a finite number, a digest 64 lower-case hex digits. The
// first fault is kept as one line naming the file and the value's place in it
// (io/Place.h): "\"FILE\": frames[3].files[1].bytes: is not a count ...".
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "io/Place.h"

namespace pelagon::bake {

class JsonFields {
public:
    using json = nlohmann::ordered_json;

    bool ok() const { return first.empty(); }
    const std::string& fault() const { return first; }
    // Keeps place's message of what as the fault unless there is one already;
    // false.
    bool fail(const io::Place& place, const std::string& what);

    bool object(const json& value, const io::Place& place);
    bool array(const json& value, const io::Place& place);
    // The member of an object: null and a fault when it is missing (or when
    // the value is not an object); for optional(), null without a fault.
    const json* member(const json& object, const io::Place& place, const char* key);
    const json* optional(const json& object, const io::Place& place, const char* key);

    bool integer(const json& value, const io::Place& place, std::int64_t least, std::int64_t most,
                 std::int64_t& out);
    bool count(const json& value, const io::Place& place, std::uint64_t& out);  // 0 ... 2^64 - 1
    bool finite(const json& value, const io::Place& place, double& out);
    bool nonNegative(const json& value, const io::Place& place, double& out);  // finite, at least 0
    bool text(const json& value, const io::Place& place, std::string& out);
    bool digest(const json& value, const io::Place& place, std::array<std::uint8_t, 32>& out);
    // A string that must be exactly `expected`.
    bool exactly(const json& value, const io::Place& place, const std::string& expected);

private:
    std::string first;
};

}  // namespace pelagon::bake
