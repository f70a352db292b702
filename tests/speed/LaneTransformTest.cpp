// The lane transforms against FFT2D::fft2D, byte for byte, on every lane set
// and on the portable lanes (three- and four-pass stages): every grid from 2 x 2
// to 1024 x 1024, both directions, inputs that exercise rounding, signed zeros,
// subnormals, wide exponents and infinities (whose sums make NaNs), and each way the evolution calls them (the
// sign pattern folded in, the rows handed over in bit-reversed order); and one
// grid of 8192 x 8192, the first size whose cache blocks are narrower than a
// band of tiles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "LaneTesting.h"
#include "wave/FFT2D.h"
#include "wave/lanes/LaneKernels.h"

namespace pelagon::testing {
namespace {

enum class Input { Uniform, WideExponents, SignedZeros, Infinities };

std::vector<Complex> input(Input kind, int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-140, 60);
    std::uniform_int_distribution<int> pick(0, 15);
    auto wide = [&] {
        const int k = pick(rng);
        if (k == 0) return 0.0f;
        if (k == 1) return -0.0f;
        return std::ldexp(unit(rng), exponent(rng));  // below 2^-126: subnormal or zero
    };
    auto sparse = [&] {
        const int k = pick(rng);
        if (k < 7) return 0.0f;
        if (k < 14) return -0.0f;
        return k == 14 ? 1.0f : -0.5f;
    };
    std::vector<Complex> data(static_cast<std::size_t>(n) * n);
    for (Complex& c : data) {
        switch (kind) {
            case Input::Uniform:
                c = Complex{unit(rng), unit(rng)};
                break;
            case Input::WideExponents:
                c = Complex{wide(), wide()};
                break;
            case Input::SignedZeros:
                c = Complex{sparse(), sparse()};
                break;
            case Input::Infinities: {
                // About one cell in 85 infinite: the transforms carry
                // infinities of both signs through every pass, and the NaNs
                // where they meet (the one default NaN, whichever operand
                // order an instruction takes).
                const int k = pick(rng) * 16 + pick(rng);
                const float inf = std::numeric_limits<float>::infinity();
                c = Complex{k == 0 ? inf : k == 1 ? -inf : unit(rng), k == 2 ? -inf : unit(rng)};
                break;
            }
        }
    }
    return data;
}

// The reference: fft2D, then (centre) the sign pattern exactly as the
// evolution applies it.
std::vector<Complex> reference(std::vector<Complex> data, int n, int direction, bool centre) {
    FFT2D fft(n, n);
    fft.fft2D(data.data(), direction);
    if (centre) {
        for (int b = 0; b < n; ++b) {
            for (int a = 0; a < n; ++a) {
                const float sign = ((a + b) % 2 == 0) ? 1.0f : -1.0f;
                data[a + b * n] = data[a + b * n] * sign;
            }
        }
    }
    return data;
}

int reversedBits(int r, int bits) {
    int out = 0;
    for (int b = 0; b < bits; ++b) out |= ((r >> b) & 1) << (bits - 1 - b);
    return out;
}

struct TransformCase {
    int log2n;
    int direction;
};

void PrintTo(const TransformCase& c, std::ostream* os) { *os << "n=" << (1 << c.log2n) << " direction=" << c.direction; }

class LaneTransform : public ::testing::TestWithParam<TransformCase> {};

TEST_P(LaneTransform, MatchesTheScalarKernelToTheBit) {
    const int log2n = GetParam().log2n;
    const int n = 1 << log2n;
    const int direction = GetParam().direction;
    const std::vector<LaneRow> rows = runnableLaneRows();
    for (Input kind : {Input::Uniform, Input::WideExponents, Input::SignedZeros, Input::Infinities}) {
        const std::vector<Complex> in = input(kind, n, 977u * static_cast<unsigned>(log2n) + static_cast<unsigned>(kind));
        for (bool centre : {false, true}) {
            const std::vector<Complex> want = reference(in, n, direction, centre);
            for (const LaneRow& row : rows) {
                const lanes::LaneKernels* kernels = rowKernels(row);
                ASSERT_NE(kernels, nullptr) << row.name;
                for (bool rowsReversed : {false, true}) {
                    std::vector<Complex> got(in.size());
                    for (int r = 0; r < n; ++r) {
                        const int from = rowsReversed ? reversedBits(r, log2n) : r;
                        for (int c = 0; c < n; ++c) got[r * n + c] = in[from * n + c];
                    }
                    kernels->fft2D(got.data(), log2n, direction, centre, rowsReversed);
                    const std::string what = row.name + " input " +
                                             std::to_string(static_cast<int>(kind)) + (centre ? " centred" : "") +
                                             (rowsReversed ? " rows reversed" : "");
                    EXPECT_TRUE(sameFloats(what.c_str(), want.data(), got.data(), 2 * want.size()));
                }
            }
        }
    }
    SKIP_UNLESS_EVERY_LANE_ROW_RAN();
}

std::vector<TransformCase> transformCases() {
    std::vector<TransformCase> cases;
    for (int log2n = 1; log2n <= 10; ++log2n) {
        for (int direction : {1, -1}) cases.push_back({log2n, direction});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Grids, LaneTransform, ::testing::ValuesIn(transformCases()),
                         [](const ::testing::TestParamInfo<TransformCase>& param) {
                             return "n" + std::to_string(1 << param.param.log2n) + (param.param.direction == 1 ? "_forward" : "_inverse");
                         });

// From n = 8192 on, a block of rows that the early column passes keep in the
// cache (256 KiB) holds fewer rows than a band of tiles, so those passes run
// after each band rather than inside its tiles: one grid of that size, the way
// the evolution calls the transform (rows reversed, sign pattern folded in).
// The input comes from a hash of the element's index, so the two grids of
// 512 MiB each are all the test holds.
TEST(LaneTransformWide, BlocksNarrowerThanABandMatchTheScalarKernel) {
    constexpr int kLog2n = 13;
    constexpr int n = 1 << kLog2n;
    if (sizeof(void*) < 8) GTEST_SKIP() << "two grids of 512 MiB do not fit a 32-bit address space";
    const std::vector<LaneRow> rows = runnableLaneRows();
    auto value = [](std::size_t index) {
        std::uint32_t h = static_cast<std::uint32_t>(index) * 2654435761u;
        h ^= h >> 15;
        h *= 2246822519u;
        h ^= h >> 13;
        return static_cast<float>(static_cast<std::int32_t>(h)) * (1.0f / 2147483648.0f);
    };
    auto cell = [&](int row, int column) {
        const std::size_t index = static_cast<std::size_t>(row) * n + static_cast<std::size_t>(column);
        return Complex{value(2 * index), value(2 * index + 1)};
    };
    std::vector<Complex> want(static_cast<std::size_t>(n) * n);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) want[static_cast<std::size_t>(r) * n + c] = cell(r, c);
    }
    // FFT2D::fft2D is fft1D on every row, then on every column 64 KiB apart.
    // fft1D's arithmetic does not depend on the stride: here each column runs
    // gathered into a contiguous copy, the same bits in a fraction of the time.
    for (int r = 0; r < n; ++r) FFT2D::fft1D(1, kLog2n, want.data() + static_cast<std::size_t>(r) * n, sizeof(Complex));
    constexpr int kColumns = 8;  // one cache line of each row at a time
    std::vector<Complex> columns(static_cast<std::size_t>(kColumns) * n);
    for (int first = 0; first < n; first += kColumns) {
        for (int r = 0; r < n; ++r) {
            for (int k = 0; k < kColumns; ++k) columns[static_cast<std::size_t>(k) * n + r] = want[static_cast<std::size_t>(r) * n + first + k];
        }
        for (int k = 0; k < kColumns; ++k) FFT2D::fft1D(1, kLog2n, columns.data() + static_cast<std::size_t>(k) * n, sizeof(Complex));
        for (int r = 0; r < n; ++r) {
            for (int k = 0; k < kColumns; ++k) {
                // The sign pattern of the evolution, as reference() applies it.
                const float sign = ((first + k + r) % 2 == 0) ? 1.0f : -1.0f;
                want[static_cast<std::size_t>(r) * n + first + k] = columns[static_cast<std::size_t>(k) * n + r] * sign;
            }
        }
    }

    for (const LaneRow& row : rows) {
        const lanes::LaneKernels* kernels = rowKernels(row);
        ASSERT_NE(kernels, nullptr) << row.name;
        std::vector<Complex> got(want.size());
        for (int r = 0; r < n; ++r) {
            const int from = reversedBits(r, kLog2n);
            for (int c = 0; c < n; ++c) got[static_cast<std::size_t>(r) * n + c] = cell(from, c);
        }
        kernels->fft2D(got.data(), kLog2n, 1, true, true);
        EXPECT_TRUE(sameFloats(row.name.c_str(), want.data(), got.data(), 2 * want.size()));
    }
    SKIP_UNLESS_EVERY_LANE_ROW_RAN();
}

}  // namespace
}  // namespace pelagon::testing
