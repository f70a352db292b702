// A PNG file decoded by the system's imaging component (WIC), independently of
// the encoder that wrote it: 8-bit RGB rows, top to bottom.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelagon::test {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// False with error when the file is missing or not a picture the system reads.
bool DecodePng(const std::string& path, Picture& picture, std::string& error);

}  // namespace pelagon::test
