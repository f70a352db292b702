// What a Windows image file declares in its headers, read from the file itself:
// machine type, whether it is a library, its exports and the libraries it imports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelagon::test {

struct PeExport {
    std::string name;  // empty for an export by ordinal only
    unsigned ordinal;
};

struct PeImage {
    std::uint16_t machine = 0;  // IMAGE_FILE_MACHINE_*
    bool library = false;       // IMAGE_FILE_DLL
    bool pe32Plus = false;      // 64-bit optional header
    std::vector<PeExport> exports;
    std::vector<std::string> imports;  // library names as written
};

// Reads the image at path. False with error when it is not a readable image.
bool ReadPeImage(const std::string& path, PeImage& image, std::string& error);

}  // namespace pelagon::test
