// CNG keeps its hash state to itself: no state to write out or take up.
#include "io/Sha256State.h"

namespace pelagon::io {

struct Sha256State::State {};

Sha256State::Sha256State() : state(new State) {}
Sha256State::~Sha256State() { delete state; }

bool Sha256State::available() { return false; }
void Sha256State::update(const void*, std::size_t) {}
std::string Sha256State::save() const { return {}; }
bool Sha256State::load(const std::string&) { return false; }
std::uint64_t Sha256State::bytes() const { return 0; }
std::array<std::uint8_t, 32> Sha256State::finish() { return {}; }

}  // namespace pelagon::io
