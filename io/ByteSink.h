// Where a format writer puts its bytes.
//
// Writers format into their own buffers and hand the bytes over in large pieces.
// A sink that fails keeps failing: once write returns false, the writer stops and
// the owner of the sink reports why.
#pragma once

#include <cstddef>

namespace pelagon::io {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Appends n bytes. False when they could not be written.
    virtual bool write(const char* data, std::size_t n) = 0;
};

}  // namespace pelagon::io
