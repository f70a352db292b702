#include "io/SpecialTarget.h"

#include <cerrno>

namespace pelagon::io {

// Windows has no FIFOs or device nodes at paths the program is given: every
// output goes through its temporary.
SpecialTarget OpenSpecialTarget(const std::string&, int&, std::string&) { return SpecialTarget::None; }

long WriteToSpecialTarget(int, const char*, std::size_t) {
    errno = EBADF;
    return -1;
}

}  // namespace pelagon::io
