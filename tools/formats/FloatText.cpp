#include "tools/formats/FloatText.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

namespace pelagon::formats {
namespace {

char* formatByLibrary(char* out, float value) {
    return std::to_chars(out, out + kNineDigitsRoom, value, std::chars_format::general, 9).ptr;
}

}  // namespace

#if defined(__SIZEOF_INT128__)

namespace {

__extension__ typedef unsigned __int128 Wide;

// The largest k with m * 5^k below 2^128 for every 24-bit m.
constexpr int kLargestScale = 44;
constexpr std::uint64_t kNineDigits = 1000000000u;

struct Powers {
    Wide five[kLargestScale + 1];  // 5^k
    Wide ten[31];                  // 10^k, up to the 10^30 that FLT_MAX needs
};

constexpr Powers makePowers() {
    Powers p{};
    Wide five = 1, ten = 1;
    for (int k = 0; k <= kLargestScale; ++k, five *= 5) p.five[k] = five;
    for (int k = 0; k < 31; ++k, ten *= 10) p.ten[k] = ten;
    return p;
}

constexpr Powers kPowers = makePowers();

// floor(m * 2^e * 10^k) with what remains below it, as a fraction of one
// (numerator and denominator), for 2^23 <= m < 2^24 and -30 <= k <= 44.
struct Scaled {
    std::uint64_t whole;
    Wide rest, unit;  // rest / unit in [0, 1)
};

constexpr Scaled scale(std::uint32_t m, int e, int k) {
    if (k < 0) {
        // A value of 1e9 or more: m * 2^e is a whole number below 2^128.
        const Wide v = Wide(m) << e;
        const Wide d = kPowers.ten[-k];
        return {std::uint64_t(v / d), v % d, d};
    }
    const Wide p = Wide(m) * kPowers.five[k];  // m * 5^k; times 2^(e + k) is the scaled value
    const int s = e + k;
    if (s >= 0) return {std::uint64_t(p << s), 0, 1};
    const Wide unit = Wide(1) << -s;
    return {std::uint64_t(p >> -s), p & (unit - 1), unit};
}

// For each biased exponent: the decimal exponent of the smallest float of that
// binade, and the first 24-bit mantissa from which the binade's values reach
// the next power of ten (2^24 when none does).
struct Binade {
    std::int16_t exponent;
    std::uint32_t nextPower;
};

constexpr Binade makeBinade(int biased) {
    const int e = biased - 150;
    // floor((e + 23) * log10(2)), exact over this range.
    const int exponent = ((e + 23) * 78913) >> 18;
    const int k = 8 - exponent;
    std::uint32_t low = 1u << 24, high = low;
    if (k <= kLargestScale) {
        low = 1u << 23;
        // The smallest m whose scaled value has ten digits, by bisection.
        while (low < high) {
            const std::uint32_t mid = low + (high - low) / 2;
            if (scale(mid, e, k).whole >= kNineDigits) high = mid;
            else low = mid + 1;
        }
    }
    return {std::int16_t(exponent), low};
}

struct Binades {
    Binade of[255];
};

constexpr Binades makeBinades() {
    Binades b{};
    for (int biased = 1; biased < 255; ++biased) b.of[biased] = makeBinade(biased);
    return b;
}

constexpr Binades kBinades = makeBinades();

// The eight decimal digits of v < 10^8 as bytes 0 ... 9, the first digit in the
// lowest byte: halves of four digits, then pairs, then digits, in parallel.
std::uint64_t eightDigits(std::uint32_t v) {
    std::uint64_t x = (v / 10000) | (std::uint64_t(v % 10000) << 32);
    std::uint64_t q = ((x * 10486) >> 20) & 0x0000007F0000007Full;  // each half / 100
    x = q | ((x - q * 100) << 16);
    q = ((x * 103) >> 10) & 0x000F000F000F000Full;  // each pair / 10
    return q | ((x - q * 10) << 8);
}

void storeWord(char* at, std::uint64_t word) { std::memcpy(at, &word, sizeof word); }

}  // namespace

char* formatNineDigits(char* out, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = int(bits >> 23 & 0xFF);
    const std::uint32_t fraction = bits & 0x7FFFFF;
    char* p = out;
    *p = '-';
    p += bits >> 31;
    if (biased == 0 && fraction == 0) {
        *p = '0';
        return p + 1;
    }
    if (biased == 0 || biased == 0xFF) return formatByLibrary(out, value);  // subnormal, infinite, NaN
    const std::uint32_t m = fraction | 0x800000;
    const int e = biased - 150;  // the value is m * 2^e
    const Binade& binade = kBinades.of[biased];
    int exponent = binade.exponent + (m >= binade.nextPower ? 1 : 0);  // 10^exponent <= value < 10^(exponent + 1)
    const int k = 8 - exponent;
    if (k > kLargestScale) return formatByLibrary(out, value);  // below 1e-36

    // Nine digits, rounded to nearest, ties to even: up when the rest is
    // above one half, or exactly one half and the last digit odd.
    const Scaled scaled = scale(m, e, k);
    std::uint64_t digits = scaled.whole;
    digits += 2 * scaled.rest + (digits & 1) > scaled.unit ? 1 : 0;
    if (digits == kNineDigits) {  // 999999999.5 and above: one digit more
        digits /= 10;
        ++exponent;
    }

    const auto nine = std::uint32_t(digits);
    const char lead = char('0' + nine / 100000000);
    const std::uint64_t rest = eightDigits(nine % 100000000);
    // Significant digits up to the last that is not zero.
    const int kept = rest == 0 ? 1 : 9 - __builtin_clzll(rest) / 8;
    const std::uint64_t text = rest + 0x3030303030303030ull;

    if (exponent >= 0 && exponent < 9) {  // ddd.dddddd
        p[0] = lead;
        storeWord(p + 1, text);
        // The digits after the point, moved one place on; two shifts, as one
        // of 64 bits would be undefined.
        storeWord(p + 2 + exponent, (text >> (4 * exponent)) >> (4 * exponent));
        p[1 + exponent] = '.';
        return p + (kept > exponent + 1 ? kept + 1 : exponent + 1);
    }
    if (exponent < 0 && exponent >= -4) {  // 0.000ddddddddd
        storeWord(p, 0x3030303030302E30ull);  // "0.000000"
        p[1 - exponent] = lead;
        storeWord(p + 2 - exponent, text);
        return p + 1 - exponent + kept;
    }
    p[0] = lead;  // d.dddddddde+XX
    p[1] = '.';
    storeWord(p + 2, text);
    p += kept > 1 ? kept + 1 : 1;
    const int magnitude = exponent < 0 ? -exponent : exponent;
    p[0] = 'e';
    p[1] = exponent < 0 ? '-' : '+';
    p[2] = char('0' + magnitude / 10);
    p[3] = char('0' + magnitude % 10);
    return p + 4;
}

#else

// Without 128-bit integers (32-bit targets) the library does all of it.
char* formatNineDigits(char* out, float value) { return formatByLibrary(out, value); }

#endif

std::string formatShortest(float value) {
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace pelagon::formats
