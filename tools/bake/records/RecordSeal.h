// The digest a part's record and every line of its journal carry of
// themselves, so that a changed bit anywhere in them is seen: the member
// "recordSha256" of the top object, the SHA-256 (64 lower-case hex digits) of
// the object's compact JSON text without that member (nlohmann-json's dump():
// no spaces, members in the order the file gives them, numbers as it writes
// them). A record that does not match its digest is damaged.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "io/Place.h"

namespace pelagon::bake {

constexpr const char* kSealKey = "recordSha256";

// The object with its digest as its last member (any earlier one replaced).
nlohmann::ordered_json sealed(nlohmann::ordered_json object);

// Whether an object read back carries the digest of the rest of it; the digest
// is taken out. False with the fault, named at the object's place (top), when
// it does not: "\"FILE\": recordSha256: is missing", "...: does not match the
// record ...".
bool unseal(nlohmann::ordered_json& object, const io::Place& top, std::string& fault);

}  // namespace pelagon::bake
