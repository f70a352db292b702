// PNG files of rollout pictures: 8-bit RGB, no interlace, rows filtered "Up",
// the image stream deflated in one block with the fixed codes, runs of a byte
// as copies (a page is mostly flat areas). Checksums as the format defines
// them: CRC-32 of each chunk's type and data, Adler-32 of the image stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/pelagon/RolloutImage.h"

namespace pelagon::tool {

std::uint32_t Crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0);
std::uint32_t Adler32(const std::uint8_t* data, std::size_t n, std::uint32_t adler = 1);

// The PNG file of image (which must have a positive size).
std::string EncodePng(const RolloutImage& image);

}  // namespace pelagon::tool
