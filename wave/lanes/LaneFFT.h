// The transform of FFT2D run on many transforms at once, one per complex lane.
//
// Element m of a group of transforms is the m-th point of every one of them,
// side by side in memory, so one butterfly on a pair of elements is a few
// register loads, the scalar butterfly applied lane by lane, and stores. The
// twiddle of a butterfly group is the same for every transform of the pass: it
// is stepped once in scalar arithmetic and broadcast to all lanes. Up to three
// consecutive passes run on 2, 4 or 8 elements held in registers; each lane
// still does exactly the operations of the scalar kernel in its order, only
// butterflies on different elements change places.
//
// Everything here has internal linkage: each instruction set's translation unit
// compiles its own copy.
#pragma once

#include <cstddef>

#include "wave/lanes/PassRoots.h"

// Loops over the elements held in registers must unroll completely, or the
// registers become memory.
#if defined(__GNUC__) && !defined(__clang__)
#define PELAGON_UNROLL _Pragma("GCC unroll 16")
#elif defined(__clang__)
#define PELAGON_UNROLL _Pragma("unroll")
#else
#define PELAGON_UNROLL
#endif

namespace pelagon::lanes {
namespace {

// One twiddle of a pass, stepped along the pass's chain exactly as the scalar
// kernel steps it: u <- (u1*c1 - u2*c2, u1*c2 + u2*c1).
struct Rotor {
    float u1 = 1.0f;
    float u2 = 0.0f;

    void advance(float c1, float c2) {
        const float z = u1 * c1 - u2 * c2;
        u2 = u1 * c2 + u2 * c1;
        u1 = z;
    }
};

// The butterfly of the scalar kernel on every lane:
//   t = (u1*b.re - u2*b.im, u1*b.im + u2*b.re);  b = a - t;  a = a + t.
template <class L>
inline void butterfly(typename L::Reg& a, typename L::Reg& b, typename L::Reg u1, typename L::Reg u2) {
    const typename L::Reg t = L::subAdd(L::mul(u1, b), L::mul(u2, L::swapParts(b)));
    b = L::sub(a, t);
    a = L::add(a, t);
}

// What the last pass does to an element on its way out: the 1/n scaling of
// direction 1, and for the column pass of the surface also the sign pattern,
// one multiplier per parity of the element's index. Scaling by s and then by
// -1 gives the same bits as one multiplication by -s.
template <class L>
struct Finish {
    bool on = false;
    typename L::Reg byParity[2] = {L::zero(), L::zero()};
};

// Where the elements of one stage lie. Element i + k*l1 of butterfly group t
// (i = j + t * 2^R * l1) is at origin(j) + t*groupStride + k*elementStride
// floats, and spans `width` registers.
struct StageShape {
    std::ptrdiff_t elementStride;
    std::ptrdiff_t groupStride;
    int groups;
};

// Passes pass ... pass+r-1 fused (r = 1, 2 or 3). The twiddle of pass
// pass+k is needed at j, j + l1, ..., j + (2^k - 1)*l1: one rotor for each,
// started that many steps along the pass's chain. Those starting points are the
// same for every block of transforms, so a schedule takes them once.
struct Stage {
    int pass = 0;
    int r = 0;
    Rotor start[7];
    // Where set, the twiddles of every j in order, (u1, u2) of rotor k of j at
    // table[2 * (j * (2^r - 1) + k)]: the rotors' values, taken once. The
    // butterfly groups j may then run in any order: jStep s visits
    // 0, s, 2s, ..., then 1, 1+s, ...
    const float* table = nullptr;
    int jStep = 1;
};

// Passes first ... last-1 in stages of up to three (two and two for four).
struct Schedule {
    int count = 0;
    Stage stage[16];  // log2 n <= 30 passes, at least two per stage but the last
};

inline Schedule schedule(const PassRoots& roots, int first, int last) {
    Schedule out;
    for (int pass = first; pass < last;) {
        const int left = last - pass;
        Stage& st = out.stage[out.count++];
        st.pass = pass;
        st.r = left == 4 ? 2 : (left < 3 ? left : 3);
        const int l1 = 1 << pass;
        for (int k = 0; k < st.r; ++k) {
            for (int m = 0; m < (1 << k); ++m) {
                Rotor& u = st.start[(1 << k) - 1 + m];
                for (int step = 0; step < m * l1; ++step) u.advance(roots.c1[pass + k], roots.c2[pass + k]);
            }
        }
        pass += st.r;
    }
    return out;
}

// One stage on groups of 2^R elements. kWidth > 0 fixes the registers per
// element at compile time; 0 takes width.
template <class L, int R, int kWidth, class Origin>
void stage(const PassRoots& roots, const Stage& st, Origin origin, const StageShape& shape, int width,
           const Finish<L>& finish) {
    using Reg = typename L::Reg;
    constexpr int kElements = 1 << R;
    constexpr int kRotors = kElements - 1;
    const int pass = st.pass;
    const int l1 = 1 << pass;
    const int w = kWidth > 0 ? kWidth : width;

    // Butterfly group j with its twiddles u(k) = (u1[k], u2[k]).
    auto group = [&](int j, const float* u1s, const float* u2s, int stride) {
        Reg u1[kRotors];
        Reg u2[kRotors];
        for (int k = 0; k < kRotors; ++k) {
            u1[k] = L::splat(u1s[k * stride]);
            u2[k] = L::splat(u2s[k * stride]);
        }
        const int parity0 = j & 1;
        const int parity1 = (j + l1) & 1;
        float* const o = origin(j);
        for (int t = 0; t < shape.groups; ++t) {
            float* const g = o + t * shape.groupStride;
            for (int v = 0; v < w; ++v) {
                float* const e = g + v * L::kFloats;
                Reg x[kElements];
                PELAGON_UNROLL
                for (int k = 0; k < kElements; ++k) x[k] = L::load(e + k * shape.elementStride);
                PELAGON_UNROLL
                for (int r = 0; r < R; ++r) {
                    const int span = 1 << r;
                    PELAGON_UNROLL
                    for (int k = 0; k < kElements; ++k) {
                        if (k & span) continue;
                        const int m = k & (span - 1);
                        butterfly<L>(x[k], x[k + span], u1[span - 1 + m], u2[span - 1 + m]);
                    }
                }
                if (finish.on) {
                    PELAGON_UNROLL
                    for (int k = 0; k < kElements; ++k) {
                        x[k] = L::mul(x[k], finish.byParity[(k & 1) ? parity1 : parity0]);
                    }
                }
                PELAGON_UNROLL
                for (int k = 0; k < kElements; ++k) L::store(e + k * shape.elementStride, x[k]);
            }
        }
    };

    if (st.table) {
        // Any order: with jStep, groups that share a row of a band follow one
        // another instead of groups a row apart (4 KiB apart for wide grids,
        // where a load would wait on the store before it).
        const int step = st.jStep <= l1 ? st.jStep : 1;
        for (int first = 0; first < step; ++first) {
            for (int j = first; j < l1; j += step) {
                const float* u = st.table + 2 * j * kRotors;
                group(j, u, u + 1, 2);
            }
        }
        return;
    }
    Rotor rotor[kRotors];
    for (int k = 0; k < kRotors; ++k) rotor[k] = st.start[k];
    for (int j = 0; j < l1; ++j) {
        float u1s[kRotors];
        float u2s[kRotors];
        for (int k = 0; k < kRotors; ++k) {
            u1s[k] = rotor[k].u1;
            u2s[k] = rotor[k].u2;
        }
        group(j, u1s, u2s, 1);
        for (int r = 0; r < R; ++r) {
            for (int m = 0; m < (1 << r); ++m) rotor[(1 << r) - 1 + m].advance(roots.c1[pass + r], roots.c2[pass + r]);
        }
    }
}

// Fills table (room for `room` floats) with the twiddles of the schedule's
// stages in order, as long as they fit; the stages that do not fit keep
// stepping their rotors.
inline void tabulate(const PassRoots& roots, Schedule& plan, float* table, int room) {
    int used = 0;
    for (int s = 0; s < plan.count; ++s) {
        Stage& st = plan.stage[s];
        const int rotors = (1 << st.r) - 1;
        const int l1 = 1 << st.pass;
        const int need = 2 * rotors * l1;
        if (used + need > room) break;
        Rotor rotor[7];
        for (int k = 0; k < rotors; ++k) rotor[k] = st.start[k];
        float* out = table + used;
        for (int j = 0; j < l1; ++j) {
            for (int k = 0; k < rotors; ++k) {
                *out++ = rotor[k].u1;
                *out++ = rotor[k].u2;
            }
            for (int r = 0; r < st.r; ++r) {
                for (int m = 0; m < (1 << r); ++m) rotor[(1 << r) - 1 + m].advance(roots.c1[st.pass + r], roots.c2[st.pass + r]);
            }
        }
        st.table = table + used;
        used += need;
    }
}

// The stages of a schedule, the last one finishing.
template <class L, int kWidth, class OriginAt, class ShapeAt>
void passes(const PassRoots& roots, const Schedule& plan, OriginAt originAt, ShapeAt shapeAt, int width,
            const Finish<L>& finish) {
    const Finish<L> none{};
    for (int k = 0; k < plan.count; ++k) {
        const Stage& st = plan.stage[k];
        const Finish<L>& f = k + 1 == plan.count ? finish : none;
        const auto origin = originAt(st.pass);
        const StageShape shape = shapeAt(st.pass, st.r);
        if (st.r == 3) {
            stage<L, 3, kWidth>(roots, st, origin, shape, width, f);
        } else if (st.r == 2) {
            stage<L, 2, kWidth>(roots, st, origin, shape, width, f);
        } else {
            stage<L, 1, kWidth>(roots, st, origin, shape, width, f);
        }
    }
}

// The permutation of the scalar kernel, by its own index walk: swaps elements
// i and j for every i < j where j is i with its log2n low bits reversed.
template <class Swap>
void bitReverse(int log2n, Swap swap) {
    const int n = 1 << log2n;
    int j = 0;
    for (int i = 0; i < n - 1; ++i) {
        if (i < j) swap(i, j);
        int k = n / 2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
}

// Transposes, in place, every kLanes x kLanes tile of complex values of a band
// of kLanes rows, pitch complex values apart.
template <class L, int kLanes>
void transposeTiles(float* band, int n, std::ptrdiff_t pitch) {
    using Reg = typename L::Reg;
    constexpr int K = L::kComplex;
    constexpr int kBlocks = kLanes / K;
    for (int c = 0; c < n; c += kLanes) {
        float* const tile = band + 2 * c;
        for (int a = 0; a < kBlocks; ++a) {
            for (int b = a; b < kBlocks; ++b) {
                float* const ab = tile + 2 * (a * K * pitch + b * K);
                float* const ba = tile + 2 * (b * K * pitch + a * K);
                Reg p[K];
                Reg q[K];
                L::loadTransposed(ab, 2 * pitch, p);
                L::loadTransposed(ba, 2 * pitch, q);
                for (int r = 0; r < K; ++r) L::store(ba + 2 * r * pitch, p[r]);
                if (a != b) {
                    for (int r = 0; r < K; ++r) L::store(ab + 2 * r * pitch, q[r]);
                }
            }
        }
    }
}

// kLanes rows of n = 2^log2n points, pitch complex values apart, transformed
// along the rows. The band's tiles must hold their own transposes, so element
// m (column m of every row) lies in row m mod kLanes at column m - m mod kLanes.
template <class L, int kLanes>
void rowBand(float* band, int log2n, std::ptrdiff_t pitch, const PassRoots& roots, const Stage& inTilePasses,
             const Schedule& laterPasses, const Finish<L>& finish) {
    using Reg = typename L::Reg;
    constexpr int kWidth = kLanes / L::kComplex;
    constexpr int kTilePasses = kLanes == 8 ? 3 : (kLanes == 4 ? 2 : 1);
    static_assert(kWidth >= 1 && kWidth * L::kComplex == kLanes, "a band fills whole registers");
    const int n = 1 << log2n;

    auto element = [band, pitch](int m) {
        return band + 2 * ((m & (kLanes - 1)) * pitch + (m & ~(kLanes - 1)));
    };
    bitReverse(log2n, [element](int i, int j) {
        float* a = element(i);
        float* b = element(j);
        for (int v = 0; v < kWidth; ++v) {
            const Reg x = L::load(a + v * L::kFloats);
            const Reg y = L::load(b + v * L::kFloats);
            L::store(a + v * L::kFloats, y);
            L::store(b + v * L::kFloats, x);
        }
    });

    // The passes inside a tile: element i + k lies k rows further down.
    const Finish<L> none{};
    const StageShape inTile{2 * pitch, 2 * kLanes, n / kLanes};
    stage<L, kTilePasses, kWidth>(roots, inTilePasses, [band](int) { return band; }, inTile, kWidth,
                                  log2n == kTilePasses ? finish : none);

    // Later passes: l1 >= kLanes, so element i + k*l1 lies k*l1 columns on.
    // laterPasses' tabulated stages take groups row by row (jStep kLanes).
    passes<L, kWidth>(
        roots, laterPasses, [element](int) { return [element](int j) { return element(j); }; },
        [n](int pass, int r) {
            const int l1 = 1 << pass;
            return StageShape{2 * static_cast<std::ptrdiff_t>(l1), 2 * (static_cast<std::ptrdiff_t>(l1) << r),
                              n >> (pass + r)};
        },
        kWidth, finish);
}

// The bytes of rows that the early column passes keep in the cache at once.
constexpr std::ptrdiff_t kBlockBytes = 256 * 1024;
// Room for tabulated twiddles on the stack: 16 KiB, every later row stage up
// to n = 2048.
constexpr int kTwiddleFloats = 4096;

// The early column passes 0 ... q-1 pair rows only within aligned blocks of
// 2^q rows, and the twiddles of a pass depend on the pass alone, not on n: q is
// chosen so that a block stays in the second-level cache through them.
inline int blockPasses(int log2n) {
    const int n = 1 << log2n;
    int q = 0;
    while (q < log2n && (std::ptrdiff_t{8} << (q + 1)) * n <= kBlockBytes) ++q;
    return q;
}

// Row r = rev(r') of the permutation the column transform starts with.
template <class L>
void reverseRows(float* data, int log2n) {
    using Reg = typename L::Reg;
    const int n = 1 << log2n;
    const std::ptrdiff_t row = 2 * static_cast<std::ptrdiff_t>(n);
    const int width = static_cast<int>(row / L::kFloats);
    bitReverse(log2n, [data, row, width](int i, int j) {
        float* a = data + i * row;
        float* b = data + j * row;
        for (int v = 0; v < width; ++v) {
            const Reg x = L::load(a + v * L::kFloats);
            const Reg y = L::load(b + v * L::kFloats);
            L::store(a + v * L::kFloats, y);
            L::store(b + v * L::kFloats, x);
        }
    });
}

// The column passes of a schedule on the `rows` rows from data on, all columns
// at once: element m is row m, and a butterfly runs along whole rows.
template <class L>
void columnPasses(float* data, int log2n, int rows, const Schedule& plan, const PassRoots& roots, const Finish<L>& finish) {
    const int n = 1 << log2n;
    const std::ptrdiff_t row = 2 * static_cast<std::ptrdiff_t>(n);
    passes<L, 0>(
        roots, plan, [data, row](int) { return [data, row](int j) { return data + j * row; }; },
        [rows, row](int pass, int r) {
            const std::ptrdiff_t l1 = std::ptrdiff_t{1} << pass;
            return StageShape{l1 * row, (l1 << r) * row, rows >> (pass + r)};
        },
        static_cast<int>(row / L::kFloats), finish);
}

// The row transforms of `rows` rows from row `first` on, one band of kLanes
// rows at a time: a band stays in the first-level cache from its
// transposition to its transposition back.
template <class L, int kLanes>
void rowPass(float* data, int log2n, int first, int rows, const PassRoots& roots, const Stage& inTile,
             const Schedule& later, const Finish<L>& finish) {
    const int n = 1 << log2n;
    for (int r = first; r < first + rows; r += kLanes) {
        float* const band = data + 2 * static_cast<std::ptrdiff_t>(r) * n;
        transposeTiles<L, kLanes>(band, n, n);
        rowBand<L, kLanes>(band, log2n, n, roots, inTile, later, finish);
        transposeTiles<L, kLanes>(band, n, n);
    }
}

// FFT2D::fft2D of an n x n grid, n = 2^log2n >= kLanes: every row, then every
// column, in place. With centre set, the column pass also multiplies element
// (a, b) by (-1)^(a+b) after its scaling: the sign pattern of the surface.
// With rowsReversed, row r of the grid holds the row rev(r) of the input (r's
// log2n bits reversed): the row transforms do not care where a row lies, and
// the column transform's own permutation is then already done, so each block
// of rows goes through its early column passes right after its row transforms,
// while it is still in the cache.
template <class L, int kLanes>
void fft2D(float* data, int log2n, int direction, bool centre, bool rowsReversed) {
    const int n = 1 << log2n;
    const float invN = 1.0f / static_cast<float>(n);

    Finish<L> rows;
    rows.on = direction == 1;
    rows.byParity[0] = rows.byParity[1] = L::splat(invN);
    Finish<L> columns;
    columns.on = direction == 1 || centre;
    const float s = direction == 1 ? invN : 1.0f;
    columns.byParity[0] = centre ? L::alternating(s) : L::splat(s);
    columns.byParity[1] = centre ? L::alternating(-s) : L::splat(s);
    const Finish<L> none{};

    const PassRoots roots = passRoots(log2n, direction);
    constexpr int kTilePasses = kLanes == 8 ? 3 : (kLanes == 4 ? 2 : 1);
    const Stage inTile = schedule(roots, 0, kTilePasses).stage[0];
    // The later row stages run once per band: their twiddles are taken once.
    Schedule later = schedule(roots, kTilePasses, log2n);
    float twiddles[kTwiddleFloats];
    tabulate(roots, later, twiddles, kTwiddleFloats);
    for (int k = 0; k < later.count; ++k) later.stage[k].jStep = kLanes;
    const int q = blockPasses(log2n);
    const Schedule early = schedule(roots, 0, q);
    const Schedule rest = schedule(roots, q, log2n);
    const int block = 1 << q;
    const std::ptrdiff_t row = 2 * static_cast<std::ptrdiff_t>(n);
    const Finish<L>& earlyFinish = q == log2n ? columns : none;
    if (rowsReversed) {
        const int step = block < kLanes ? kLanes : block;
        for (int first = 0; first < n; first += step) {
            rowPass<L, kLanes>(data, log2n, first, step, roots, inTile, later, rows);
            for (int b = first; b < first + step; b += block) {
                columnPasses<L>(data + b * row, log2n, block, early, roots, earlyFinish);
            }
        }
    } else {
        rowPass<L, kLanes>(data, log2n, 0, n, roots, inTile, later, rows);
        reverseRows<L>(data, log2n);
        for (int b = 0; b < n; b += block) columnPasses<L>(data + b * row, log2n, block, early, roots, earlyFinish);
    }
    columnPasses<L>(data, log2n, n, rest, roots, columns);
}

}  // namespace
}  // namespace pelagon::lanes
