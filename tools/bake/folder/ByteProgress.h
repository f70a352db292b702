// What a long pass over files reports as it goes, for the progress bar: the
// pass named and its bytes in all, the bytes done since the last report, its
// end. The point caches' hashing at the end of a part and of a gather report
// through it. Calls come one at a time, from any of the pass's threads.
#pragma once

#include <cstdint>
#include <string>

namespace pelagon::bake {

class ByteProgress {
public:
    virtual void beginBytes(const std::string& label, std::uint64_t total) = 0;
    virtual void advanceBytes(std::uint64_t bytes) = 0;
    virtual void endBytes() = 0;

protected:
    ~ByteProgress() = default;
};

}  // namespace pelagon::bake
