/*
 * Seals a JSON object with a digest of its own text and checks that digest when the object is read
 * back. Both directions hash through digestOf, so a seal holds only while member order and number
 * formatting survive the round trip.
 */
#include "tools/bake/records/RecordSeal.h"

#include "io/Sha256.h"

namespace pelagon::bake {
namespace {

std::string digestOf(const nlohmann::ordered_json& object) {
    const std::string text = object.dump();
    io::Sha256 sha;
    sha.update(text.data(), text.size());
    return sha.finishHex();
}

}  // namespace

nlohmann::ordered_json sealed(nlohmann::ordered_json object) {
    object.erase(kSealKey);
    const std::string digest = digestOf(object);
    object[kSealKey] = digest;
    return object;
}

bool unseal(nlohmann::ordered_json& object, const io::Place& top, std::string& fault) {
    const auto it = object.is_object() ? object.find(kSealKey) : object.end();
    if (it == object.end() || !it->is_string()) {
        fault = top.member(kSealKey).message(it == object.end() ? "is missing" : "is not a string");
        return false;
    }
    // Copied before the erase, which invalidates the iterator; the erase must precede the hash, as
    // sealed hashed without this member.
    const std::string recorded = it->get<std::string>();
    object.erase(kSealKey);
    if (digestOf(object) != recorded) {
        fault = top.member(kSealKey).message("does not match the record (it was changed after it was written)");
        return false;
    }
    return true;
}

}  // namespace pelagon::bake
