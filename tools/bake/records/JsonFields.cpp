/*
 * Checks JSON values one at a time against a wanted type and range, and hands a plain C++ value to
 * the caller. The checks give a bool, so callers can chain them, stop at the first failure and
 * read the fault once at the end. They all report through fail(), whose single string is the only
 * state.
 */
#include "tools/bake/records/JsonFields.h"

#include <cmath>

#include "io/MessageText.h"

namespace pelagon::bake {

bool JsonFields::fail(const io::Place& place, const std::string& what) {
    if (first.empty()) first = place.message(what);
    // The constant false lets a check end in "return fail(...)" or in "|| fail(...)".
    return false;
}

bool JsonFields::object(const json& value, const io::Place& place) {
    return value.is_object() || fail(place, "is not an object");
}

bool JsonFields::array(const json& value, const io::Place& place) {
    return value.is_array() || fail(place, "is not an array");
}

const JsonFields::json* JsonFields::optional(const json& object, const io::Place& place, const char* key) {
    if (!this->object(object, place)) return nullptr;
    // A key whose value is JSON null counts as found. The pointer leads into object, so it holds
    // only while that document is alive and unchanged.
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const JsonFields::json* JsonFields::member(const json& object, const io::Place& place, const char* key) {
    const json* value = optional(object, place, key);
    if (!value && ok()) fail(place.member(key), "is missing");
    return value;
}

bool JsonFields::integer(const json& value, const io::Place& place, std::int64_t least, std::int64_t most,
                         std::int64_t& out) {
    const std::string range = "is not an integer from " + std::to_string(least) + " to " + std::to_string(most);
    if (!value.is_number_integer()) return fail(place, range);
    // The parser stores an integer without a minus sign as unsigned, so 2^63 arrives here and must
    // be compared before the cast, which would make it negative. A negative most is tested apart,
    // because as unsigned it would be huge.
    if (value.is_number_unsigned()) {
        const std::uint64_t u = value.get<std::uint64_t>();
        if (most < 0 || u > std::uint64_t(most)) return fail(place, range);
        out = std::int64_t(u);
    } else {
        out = value.get<std::int64_t>();
    }
    return (out >= least && out <= most) || fail(place, range);
}

bool JsonFields::count(const json& value, const io::Place& place, std::uint64_t& out) {
    if (value.is_number_unsigned()) {
        out = value.get<std::uint64_t>();
        return true;
    }
    // A value of 0 or more can still be stored as signed when the document was built in code.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        out = std::uint64_t(value.get<std::int64_t>());
        return true;
    }
    return fail(place, "is not a count (an integer from 0 to 2^64 - 1)");
}

bool JsonFields::finite(const json& value, const io::Place& place, double& out) {
    if (value.is_number()) out = value.get<double>();
    return (value.is_number() && std::isfinite(out)) || fail(place, "is not a finite number");
}

bool JsonFields::nonNegative(const json& value, const io::Place& place, double& out) {
    if (value.is_number()) out = value.get<double>();
    return (value.is_number() && std::isfinite(out) && out >= 0.0) || fail(place, "is not a finite number of at least 0");
}

bool JsonFields::text(const json& value, const io::Place& place, std::string& out) {
    if (!value.is_string()) return fail(place, "is not a string");
    out = value.get<std::string>();
    return true;
}

bool JsonFields::digest(const json& value, const io::Place& place, std::array<std::uint8_t, 32>& out) {
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    const std::string* hex = value.is_string() ? value.get_ptr<const std::string*>() : nullptr;
    bool good = hex && hex->size() == 64;
    // The loop ends at the first bad digit, so out may be partly written on failure. The pair "a3"
    // gives 10 * 16 + 3 = 163.
    for (std::size_t i = 0; good && i < 32; ++i) {
        const int hi = nibble((*hex)[2 * i]), lo = nibble((*hex)[2 * i + 1]);
        good = hi >= 0 && lo >= 0;
        if (good) out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return good || fail(place, "is not a SHA-256 (64 lower-case hex digits)");
}

bool JsonFields::exactly(const json& value, const io::Place& place, const std::string& expected) {
    // The type is tested first because get_ref throws on a value of another type.
    return (value.is_string() && value.get_ref<const std::string&>() == expected) ||
           fail(place, "is not " + io::quote(expected));
}

}  // namespace pelagon::bake
