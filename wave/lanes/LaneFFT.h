// The transform of FFT2D run on many transforms at once, one per complex lane.
//
// Element m of a group of transforms is the m-th point of every one of them,
// side by side in memory, so one butterfly on a pair of elements is a few
// register loads, the scalar butterfly applied lane by lane, and stores. The
// twiddle of a butterfly group is the same for every transform of the pass: it
// is stepped in scalar arithmetic, exactly as the scalar kernel steps it, and
// broadcast to all lanes. Up to three consecutive passes run on 2, 4 or 8
// elements held in registers; each lane still does exactly the operations of
// the scalar kernel in its order, only butterflies on different elements change
// places.
//
// Rows go in bands of kLanes rows whose kLanes x kLanes tiles are transposed in
// place, so that element m (column m of every row of the band) is contiguous.
// Columns go all at once along whole rows. Setup (the roots of the passes, the
// schedules of fused passes, their twiddle tables) is split from execution:
// Transform2D holds what every transform of one size and direction shares.
//
// Everything here has internal linkage: each instruction set's translation unit
// compiles its own copy.
#pragma once

#include <cstddef>

#include "wave/lanes/ForceInline.h"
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
// u2 comes crossed (L::crossed: -u2 in the real parts, u2 in the imaginary
// parts), so that t is one addition, u1*b + u2x*swap(b): the real part is
// u1*b.re + (-u2)*b.im, the same number as u1*b.re - u2*b.im for all operands,
// zeros, infinities and NaNs included (x - y is x + (-y), and (-u2)*y is
// -(u2*y), a NaN operand passing through both unchanged).
template <class L>
PELAGON_FORCE_INLINE void butterfly(typename L::Reg& a, typename L::Reg& b, typename L::Reg u1, typename L::Reg u2x) {
    const typename L::Reg t = L::add(L::mul(u1, b), L::mul(u2x, L::swapParts(b)));
    b = L::sub(a, t);
    a = L::add(a, t);
}

// What the last pass does to an element on its way out: the 1/n scaling of
// direction 1, and for the column pass of the surface also the sign pattern,
// one multiplier per parity of the element's index and of the column of the
// register's first complex value (odd only where a register holds a single
// complex value: wider registers start at even columns and alternate inside).
// Scaling by s and then by -1 gives the same bits as one multiplication by -s.
template <class L>
struct Finish {
    bool on = false;
    typename L::Reg byParity[2][2] = {{L::zero(), L::zero()}, {L::zero(), L::zero()}};
};

// The parity of the column where register v of a row of registers starts:
// always 0 for two or more complex values per register.
template <class L>
constexpr int columnParity(int v) {
    return (v * L::kComplex) & 1;
}

// Passes pass ... pass+R-1 on the 2^R elements x of one butterfly group, with
// the twiddles (u1[k], u2[k]) of rotor k (see Stage), and the finish where it
// is on: elements k and k + 2^r meet in the r-th pass. parity0 and parity1 are
// those of the even and odd elements' indices, column that of the registers'
// first column (columnParity).
template <class L, int R>
PELAGON_FORCE_INLINE void network(typename L::Reg* x, const typename L::Reg* u1, const typename L::Reg* u2, const Finish<L>& finish,
                    int parity0, int parity1, int column) {
    constexpr int kElements = 1 << R;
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
        for (int k = 0; k < kElements; ++k) x[k] = L::mul(x[k], finish.byParity[(k & 1) ? parity1 : parity0][column]);
    }
}

// Where the elements of one stage lie, in floats from the start of the data.
// Element i + k*l1 of butterfly group t (i = j + t * 2^R * l1) is at
// origin(j) + t*groupStride + k*elementStride and spans `width` registers.
struct StageShape {
    std::ptrdiff_t elementStride;
    std::ptrdiff_t groupStride;
    int groups;
};

// Passes pass ... pass+r-1 fused (r = 1 ... kMaxStagePasses). The twiddle of pass pass+k
// is needed at j, j + l1, ..., j + (2^k - 1)*l1: one rotor for each, started
// that many steps along the pass's chain. The starting points are the same for
// every block of transforms, so a schedule takes them once.
constexpr int kMaxStagePasses = 4;

// Floats per tabulated twiddle: u1, then -u2 and u2 side by side, which one
// 64-bit broadcast turns into the crossed u2 of a butterfly.
constexpr int kTwiddleRecord = 3;

struct Stage {
    int pass = 0;
    int r = 0;
    Rotor start[(1 << kMaxStagePasses) - 1];
    // Where set, the twiddles of every j in order, (u1, u2) of rotor k of j at
    // table[kTwiddleRecord * (j * (2^r - 1) + k)]: the rotors' values, taken
    // once, as (u1, -u2, u2), the last two the pair of L::crossedPair. The
    // butterfly groups j may then run in any order: jStep s visits
    // 0, s, 2s, ..., then 1, 1+s, ...
    const float* table = nullptr;
    int jStep = 1;
};

// Passes first ... last-1 in as few stages of up to `most` passes (3, or 4
// where the registers hold sixteen elements and their twiddles) as there can
// be, the passes shared out as evenly as they go: 4 passes as 2 + 2 with
// stages of three, 5 as 3 + 2, 7 as 4 + 3 with stages of four.
struct Schedule {
    int count = 0;
    Stage stage[16];  // log2 n <= 30 passes, at least two per stage but the last
};

inline Schedule schedule(const PassRoots& roots, int first, int last, int most) {
    Schedule out;
    for (int pass = first; pass < last;) {
        const int left = last - pass;
        const int stages = (left + most - 1) / most;
        Stage& st = out.stage[out.count++];
        st.pass = pass;
        st.r = (left + stages - 1) / stages;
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

// Fills table (room for `room` floats) with the twiddles of the schedule's
// stages in order, as long as they fit; the stages that do not fit keep
// stepping their rotors.
inline void tabulate(const PassRoots& roots, Schedule& plan, float* table, int room) {
    int used = 0;
    for (int s = 0; s < plan.count; ++s) {
        Stage& st = plan.stage[s];
        const int rotors = (1 << st.r) - 1;
        const int l1 = 1 << st.pass;
        const int need = kTwiddleRecord * rotors * l1;
        if (used + need > room) break;
        Rotor rotor[(1 << kMaxStagePasses) - 1];
        for (int k = 0; k < rotors; ++k) rotor[k] = st.start[k];
        float* out = table + used;
        for (int j = 0; j < l1; ++j) {
            for (int k = 0; k < rotors; ++k) {
                *out++ = rotor[k].u1;
                *out++ = -rotor[k].u2;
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

// A stage run on several arrays of the same shape (the height and the two
// displacements), each butterfly group on all of them before the next, and
// then `after(j, t)`: the group's elements are final when it is the last stage.
template <int kCount>
struct Arrays {
    float* base[kCount];
};

struct NothingAfter {
    void operator()(int, int) const {}
};

// One stage on groups of 2^R elements. kWidth > 0 fixes the registers per
// element at compile time; 0 takes width.
template <class L, int R, int kWidth, int kCount, class Origin, class After = NothingAfter>
void stage(const PassRoots& roots, const Stage& st, const Arrays<kCount>& arrays, Origin origin, const StageShape& shape,
           int width, const Finish<L>& finish, After after = After()) {
    using Reg = typename L::Reg;
    constexpr int kElements = 1 << R;
    constexpr int kRotors = kElements - 1;
    const int pass = st.pass;
    const int l1 = 1 << pass;
    const int w = kWidth > 0 ? kWidth : width;

    // Butterfly group j with the twiddles of its rotors, u1 and u2 crossed.
    auto group = [&](int j, const Reg* u1, const Reg* u2) {
        const int parity0 = j & 1;
        const int parity1 = (j + l1) & 1;
        const std::ptrdiff_t o = origin(j);
        for (int t = 0; t < shape.groups; ++t) {
            for (int a = 0; a < kCount; ++a) {
                float* const g = arrays.base[a] + o + t * shape.groupStride;
                for (int v = 0; v < w; ++v) {
                    float* const e = g + v * L::kFloats;
                    Reg x[kElements];
                    PELAGON_UNROLL
                    for (int k = 0; k < kElements; ++k) x[k] = L::load(e + k * shape.elementStride);
                    network<L, R>(x, u1, u2, finish, parity0, parity1, columnParity<L>(v));
                    PELAGON_UNROLL
                    for (int k = 0; k < kElements; ++k) L::store(e + k * shape.elementStride, x[k]);
                }
            }
            after(j, t);
        }
    };

    if (st.table) {
        // Any order: with jStep, groups that share a row of a band follow one
        // another instead of groups a row apart (4 KiB apart for wide grids,
        // where a load would wait on the store before it).
        const int step = st.jStep <= l1 ? st.jStep : 1;
        for (int first = 0; first < step; ++first) {
            for (int j = first; j < l1; j += step) {
                const float* u = st.table + kTwiddleRecord * j * kRotors;
                Reg u1[kRotors];
                Reg u2[kRotors];
                for (int k = 0; k < kRotors; ++k) {
                    u1[k] = L::splat(u[kTwiddleRecord * k]);
                    u2[k] = L::crossedPair(u + kTwiddleRecord * k + 1);
                }
                group(j, u1, u2);
            }
        }
        return;
    }
    Rotor rotor[kRotors];
    for (int k = 0; k < kRotors; ++k) rotor[k] = st.start[k];
    for (int j = 0; j < l1; ++j) {
        Reg u1[kRotors];
        Reg u2[kRotors];
        for (int k = 0; k < kRotors; ++k) {
            u1[k] = L::splat(rotor[k].u1);
            u2[k] = L::crossed(rotor[k].u2);
        }
        group(j, u1, u2);
        for (int r = 0; r < R; ++r) {
            for (int m = 0; m < (1 << r); ++m) rotor[(1 << r) - 1 + m].advance(roots.c1[pass + r], roots.c2[pass + r]);
        }
    }
}

// One stage of a schedule, R taken from it.
template <class L, int kWidth, int kCount, class Origin, class After = NothingAfter>
void runStage(const PassRoots& roots, const Stage& st, const Arrays<kCount>& arrays, Origin origin, const StageShape& shape,
              int width, const Finish<L>& finish, After after = After()) {
    if constexpr (L::kStagePasses >= 4) {
        if (st.r == 4) {
            stage<L, 4, kWidth>(roots, st, arrays, origin, shape, width, finish, after);
            return;
        }
    }
    if (st.r == 3) {
        stage<L, 3, kWidth>(roots, st, arrays, origin, shape, width, finish, after);
    } else if (st.r == 2) {
        stage<L, 2, kWidth>(roots, st, arrays, origin, shape, width, finish, after);
    } else {
        stage<L, 1, kWidth>(roots, st, arrays, origin, shape, width, finish, after);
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

// transposeTiles for a band whose rows are final, with column passes 0 ...
// R-1 (stage st, R = log2 kLanes: they pair rows only within the band) on
// each tile while it is in registers, on its way back: row k of the tile is
// element k of the column transform.
template <class L, int kLanes, int R>
void transposeTilesWithColumns(float* band, int n, std::ptrdiff_t pitch, const Stage& st, const Finish<L>& finish) {
    using Reg = typename L::Reg;
    constexpr int K = L::kComplex;
    constexpr int kBlocks = kLanes / K;
    static_assert((1 << R) == kLanes, "the band's rows are the elements of the passes");
    constexpr int kRotors = kLanes - 1;
    Reg u1[kRotors];
    Reg u2[kRotors];
    for (int k = 0; k < kRotors; ++k) {
        u1[k] = L::splat(st.start[k].u1);
        u2[k] = L::crossed(st.start[k].u2);
    }
    for (int c = 0; c < n; c += kLanes) {
        float* const tile = band + 2 * c;
        // rows[k][v]: registers v of band row k, columns c + v*K ... of the tile.
        Reg rows[kLanes][kBlocks];
        for (int a = 0; a < kBlocks; ++a) {
            for (int b = 0; b < kBlocks; ++b) {
                Reg p[K];
                L::loadTransposed(tile + 2 * (a * K * pitch + b * K), 2 * pitch, p);
                for (int r = 0; r < K; ++r) rows[b * K + r][a] = p[r];
            }
        }
        for (int v = 0; v < kBlocks; ++v) {
            Reg x[kLanes];
            PELAGON_UNROLL
            for (int k = 0; k < kLanes; ++k) x[k] = rows[k][v];
            network<L, R>(x, u1, u2, finish, 0, 1, columnParity<L>(v));
            PELAGON_UNROLL
            for (int k = 0; k < kLanes; ++k) L::store(tile + 2 * (k * pitch + v * K), x[k]);
        }
    }
}

// r with its `bits` low bits reversed.
constexpr int reversedBits(int r, int bits) {
    int out = 0;
    for (int b = 0; b < bits; ++b) out |= ((r >> b) & 1) << (bits - 1 - b);
    return out;
}

// transposeTiles, the row transform's bit reversal and its passes 0 ... R-1
// (stage st, R = log2 kLanes: they pair elements only within aligned groups of
// kLanes) in one go over a band of an n x n grid, n >= kLanes^2, each tile read
// and written once. Element c (column c of every row of the band) goes to
// position rev(c), and position p is element p mod kLanes of group p / kLanes,
// which ends in row p mod kLanes of the tile at column p - p mod kLanes. With
// c = o + kLanes*m + (n/kLanes)*t (o, t < kLanes), rev(c) is
// rev(t) + kLanes*rev(m) + (n/kLanes)*rev(o): the kLanes tiles of one m (t = 0
// ... kLanes-1) fill the kLanes groups whose tiles are those of rev(m), element
// rev(t) of each. Each m is taken with rev(m), their tiles read into a scratch
// in the first-level cache before any is written.
template <class L, int kLanes, int R>
void transposeReversedWithPasses(float* band, int log2n, const Stage& st, const Finish<L>& finish) {
    using Reg = typename L::Reg;
    constexpr int K = L::kComplex;
    constexpr int kBlocks = kLanes / K;
    static_assert((1 << R) == kLanes, "a group of the passes is a tile's rows");
    constexpr int kRotors = kLanes - 1;
    const int n = 1 << log2n;
    const std::ptrdiff_t pitch = n;
    const int midBits = log2n - 2 * R;
    const int mids = 1 << midBits;
    const int tileStep = n / kLanes;  // columns from tile t to tile t + 1 of one m
    Reg u1[kRotors];
    Reg u2[kRotors];
    for (int k = 0; k < kRotors; ++k) {
        u1[k] = L::splat(st.start[k].u1);
        u2[k] = L::crossed(st.start[k].u2);
    }
    auto nextPair = [&](int m) {
        while (++m < mids && reversedBits(m, midBits) < m) {
        }
        return m;
    };
    // scratch[side][t][o][v]: register v of element o of tile t of one m.
    Reg scratch[2][kLanes][kLanes][kBlocks];
    for (int m = nextPair(-1); m < mids; m = nextPair(m)) {
        const int mr = reversedBits(m, midBits);
        const int sides = mr == m ? 1 : 2;
        for (int side = 0; side < sides; ++side) {
            const int mid = side == 0 ? m : mr;
            for (int t = 0; t < kLanes; ++t) {
                const float* const tile = band + 2 * (static_cast<std::ptrdiff_t>(mid) * kLanes + t * tileStep);
                for (int a = 0; a < kBlocks; ++a) {
                    for (int b = 0; b < kBlocks; ++b) {
                        Reg p[K];
                        L::loadTransposed(tile + 2 * (a * K * pitch + b * K), 2 * pitch, p);
                        for (int r = 0; r < K; ++r) scratch[side][t][b * K + r][a] = p[r];
                    }
                }
            }
        }
        for (int side = 0; side < sides; ++side) {
            // The groups of this side's tiles land in the tiles of the other m.
            const int target = side == 0 ? mr : m;
            for (int o = 0; o < kLanes; ++o) {
                float* const tile =
                    band + 2 * (static_cast<std::ptrdiff_t>(target) * kLanes + reversedBits(o, R) * tileStep);
                for (int v = 0; v < kBlocks; ++v) {
                    Reg x[kLanes];
                    PELAGON_UNROLL
                    for (int k = 0; k < kLanes; ++k) x[k] = scratch[side][reversedBits(k, R)][o][v];
                    network<L, R>(x, u1, u2, finish, 0, 1, columnParity<L>(v));
                    PELAGON_UNROLL
                    for (int k = 0; k < kLanes; ++k) L::store(tile + 2 * (k * pitch + v * K), x[k]);
                }
            }
        }
    }
}

// The two passes, their finishes, schedules and tables that every n x n
// transform of one direction shares, and the transform itself in pieces:
//   rows       the row transforms of a run of rows, band by band: a band stays
//              in the first-level cache from its transposition to its
//              transposition back;
//   early      column passes 0 ... q-1, which pair rows only within aligned
//              blocks of 2^q rows (the twiddles of a pass depend on the pass
//              alone, not on n): a block of them stays in the second-level
//              cache through all of them; with the rows handed over reversed,
//              passes 0 ... kTilePasses-1 run on each tile of a band as it is
//              transposed back;
//   rest       the later column passes, along whole rows.
// With centre set, the last column pass also multiplies element (a, b) by
// (-1)^(a+b) after its scaling: the sign pattern of the surface.
template <class L, int kLanes>
class Transform2D {
public:
    static constexpr int kTilePasses = kLanes == 8 ? 3 : (kLanes == 4 ? 2 : 1);
    // The bytes of rows that the early column passes keep in the cache at once:
    // a block of each array in the second-level cache, or, where the evolution
    // goes straight into the row transforms (wave/lanes/LaneFrame.h), a block
    // and its partner of all three arrays. With four-pass column stages, the
    // fused evolution's blocks are single bands (fusedBlockBytes): the passes
    // a larger block would take go to the later column passes, in no more
    // sweeps.
    static constexpr std::ptrdiff_t kBlockBytes = 256 * 1024;
    static constexpr std::ptrdiff_t kFusedBlockBytes = 128 * 1024;
    static std::ptrdiff_t fusedBlockBytes(int log2n) {
        return L::kStagePasses >= 4 ? std::ptrdiff_t{8} * kLanes << log2n : kFusedBlockBytes;
    }
    // The row transforms' bit reversal and first passes go tile by tile
    // (transposeReversedWithPasses) up to n = 2^9. From n = 1024 on, the rows of
    // a band and the tiles of one m fall in so few sets of the first-level
    // cache that the tiles of a pair no longer stay in it between their reads
    // and writes, and the transposition, the swaps and the passes each over
    // the band in turn are as fast (n = 1024) or faster (n = 2048: the tile
    // route took 13 % more per frame).
    static constexpr int kReversedTilesUpTo = 9;
    // Room for tabulated twiddles on the stack: 24 KiB, every later row stage up
    // to n = 2048.
    static constexpr int kTwiddleFloats = 2048 * kTwiddleRecord;

    Transform2D(const Transform2D&) = delete;  // the stages point into twiddles_
    Transform2D& operator=(const Transform2D&) = delete;

    Transform2D(int log2n, int direction, bool centre, std::ptrdiff_t blockBytes = kBlockBytes)
        : log2n_(log2n), n_(1 << log2n), row_(2 * static_cast<std::ptrdiff_t>(n_)), roots_(passRoots(log2n, direction)) {
        const float invN = 1.0f / static_cast<float>(n_);
        rowFinish_.on = direction == 1;
        columnFinish_.on = direction == 1 || centre;
        const float s = direction == 1 ? invN : 1.0f;
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 2; ++column) {
                rowFinish_.byParity[row][column] = L::splat(invN);
                const float sign = (row + column) % 2 == 0 ? s : -s;
                columnFinish_.byParity[row][column] = centre ? L::alternating(sign) : L::splat(s);
            }
        }

        inTile_ = schedule(roots_, 0, kTilePasses, kTilePasses).stage[0];
        // The later row stages run once per band: their twiddles are taken once.
        later_ = schedule(roots_, kTilePasses, log2n, L::kStagePasses);
        tabulate(roots_, later_, twiddles_, kTwiddleFloats);
        for (int k = 0; k < later_.count; ++k) later_.stage[k].jStep = kLanes;

        // A column stage's elements lie whole rows apart, 4 KiB or more for
        // wide grids, all in one set of the first-level cache: sixteen of them
        // overflow its twelve ways. Four passes per column stage pay only where
        // the stage they save is a sweep through memory, from n = 1024 on.
        const int columnMost = L::kStagePasses >= 4 && log2n >= 10 ? 4 : 3;
        q_ = 0;
        while (q_ < log2n && (std::ptrdiff_t{8} << (q_ + 1)) * n_ <= blockBytes) ++q_;
        early_ = schedule(roots_, 0, q_, columnMost);
        rest_ = schedule(roots_, q_, log2n, columnMost);
        if (q_ >= kTilePasses) {
            inBand_ = schedule(roots_, 0, kTilePasses, kTilePasses).stage[0];
            afterBand_ = schedule(roots_, kTilePasses, q_, columnMost);
        }
    }

    int blockRows() const { return 1 << q_; }
    int restStages() const { return rest_.count; }
    // The rows the row transforms and early column passes take as one unit
    // when the rows are handed over reversed: a block of rows, or a band where
    // a block is smaller (eight lanes: from n = 8192 on, or 4096 with the
    // blocks of the fused evolution). Units start at multiples of unitRows()
    // and are worked on one at a time: bandRows for each of its bands, then
    // unitColumns.
    int unitRows() const { return blockRows() < kLanes ? kLanes : blockRows(); }

    // FFT2D::fft2D in place. With rowsReversed, row r of the grid holds row
    // rev(r) of the input (r's log2n bits reversed): the row transforms do not
    // care where a row lies, and the column transform's own permutation is then
    // already done, so each block of rows takes its early column passes right
    // after its row transforms, while it is in the cache.
    void run(float* data, bool rowsReversed) const {
        rowsAndEarlyColumns(data, rowsReversed);
        restColumns(data, 0, rest_.count);
    }

    void rowsAndEarlyColumns(float* data, bool rowsReversed) const {
        if (rowsReversed) {
            const int unit = unitRows();
            for (int first = 0; first < n_; first += unit) {
                for (int b = first; b < first + unit; b += kLanes) bandRows(data, b);
                unitColumns(data, first);
            }
        } else {
            rows(data, 0, n_);
            reverseRows(data);
            const int block = blockRows();
            for (int b = 0; b < n_; b += block) earlyColumns(data + b * row_, early_);
        }
    }

    // The row transforms of the band of rows first ... first + kLanes - 1, rows
    // handed over reversed. Where a band is part of a block, the first column
    // passes pair rows only within the band: it takes them right after its
    // rows, while it is still in the cache.
    void bandRows(float* data, int first) const { rows(data, first, kLanes, inBand_.r > 0); }

    // The early column passes of the unit of rows from first on, once every
    // band of it went through bandRows.
    void unitColumns(float* data, int first) const {
        if (inBand_.r > 0) {
            earlyColumns(data + first * row_, afterBand_);
            return;
        }
        const int block = blockRows();
        for (int b = first; b < first + unitRows(); b += block) earlyColumns(data + b * row_, early_);
    }

    // Stages first ... last-1 of the later column passes.
    void restColumns(float* data, int first, int last) const {
        const Arrays<1> one{{data}};
        for (int k = first; k < last; ++k) restStage(one, k, NothingAfter());
    }

    // Stage k of the later column passes on several arrays at once, after(j, t)
    // once butterfly group (j, t) is done on all of them: in the last stage its
    // 2^r rows j + t*2^r*l1 + m*l1 are then final.
    template <int kCount, class After>
    void restStage(const Arrays<kCount>& arrays, int k, After after) const {
        const Stage& st = rest_.stage[k];
        const std::ptrdiff_t row = row_;
        const std::ptrdiff_t l1 = std::ptrdiff_t{1} << st.pass;
        const StageShape shape{l1 * row, (l1 << st.r) * row, n_ >> (st.pass + st.r)};
        runStage<L, 0>(roots_, st, arrays, [row](int j) { return j * row; }, shape, static_cast<int>(row / L::kFloats),
                       k + 1 == rest_.count ? columnFinish_ : none_, after);
    }

    const Stage& restStageAt(int k) const { return rest_.stage[k]; }

private:
    // kLanes rows from data on, transformed along the rows. The band's tiles
    // must hold their own transposes, so element m (column m of every row)
    // lies in row m mod kLanes at column m - m mod kLanes.
    void band(float* data) const {
        using Reg = typename L::Reg;
        constexpr int kWidth = kLanes / L::kComplex;
        static_assert(kWidth >= 1 && kWidth * L::kComplex == kLanes, "a band fills whole registers");
        const std::ptrdiff_t pitch = n_;
        auto element = [pitch](int m) { return 2 * ((m & (kLanes - 1)) * pitch + (m & ~(kLanes - 1))); };
        bitReverse(log2n_, [data, element](int i, int j) {
            float* a = data + element(i);
            float* b = data + element(j);
            for (int v = 0; v < kWidth; ++v) {
                const Reg x = L::load(a + v * L::kFloats);
                const Reg y = L::load(b + v * L::kFloats);
                L::store(a + v * L::kFloats, y);
                L::store(b + v * L::kFloats, x);
            }
        });
        const Arrays<1> one{{data}};
        // The passes inside a tile: element i + k lies k rows further down.
        const StageShape inTile{2 * pitch, 2 * kLanes, n_ / kLanes};
        stage<L, kTilePasses, kWidth>(roots_, inTile_, one, [](int) { return std::ptrdiff_t{0}; }, inTile, kWidth,
                                      later_.count == 0 ? rowFinish_ : none_);
        laterRowPasses(data);
    }

    // The row passes from kTilePasses on, on a band whose positions hold their
    // elements (see band).
    void laterRowPasses(float* data) const {
        constexpr int kWidth = kLanes / L::kComplex;
        const std::ptrdiff_t pitch = n_;
        auto element = [pitch](int m) { return 2 * ((m & (kLanes - 1)) * pitch + (m & ~(kLanes - 1))); };
        const Arrays<1> one{{data}};
        // Later passes: l1 >= kLanes, so element i + k*l1 lies k*l1 columns on.
        for (int k = 0; k < later_.count; ++k) {
            const Stage& st = later_.stage[k];
            const std::ptrdiff_t l1 = std::ptrdiff_t{1} << st.pass;
            const StageShape shape{2 * l1, 2 * (l1 << st.r), n_ >> (st.pass + st.r)};
            runStage<L, kWidth>(roots_, st, one, element, shape, kWidth, k + 1 == later_.count ? rowFinish_ : none_);
        }
    }

    // Rows first ... first + count - 1, band by band; withColumns: each band
    // also takes column passes 0 ... kTilePasses-1 (inBand_).
    void rows(float* data, int first, int count, bool withColumns = false) const {
        const std::ptrdiff_t row = row_;
        for (int r = first; r < first + count; r += kLanes) {
            float* const b = data + r * row;
            if (log2n_ >= 2 * kTilePasses && log2n_ <= kReversedTilesUpTo) {
                transposeReversedWithPasses<L, kLanes, kTilePasses>(b, log2n_, inTile_, none_);
                laterRowPasses(b);
            } else {
                transposeTiles<L, kLanes>(b, n_, n_);
                band(b);
            }
            if (withColumns) {
                const bool last = afterBand_.count == 0 && rest_.count == 0;
                transposeTilesWithColumns<L, kLanes, kTilePasses>(b, n_, n_, inBand_, last ? columnFinish_ : none_);
            } else {
                transposeTiles<L, kLanes>(b, n_, n_);
            }
        }
    }

    // The passes of `passes` (early_, or afterBand_ after the bands took the
    // first ones) on one block of rows.
    void earlyColumns(float* block, const Schedule& passes) const {
        const Arrays<1> one{{block}};
        const std::ptrdiff_t row = row_;
        const int rows = blockRows();
        for (int k = 0; k < passes.count; ++k) {
            const Stage& st = passes.stage[k];
            const std::ptrdiff_t l1 = std::ptrdiff_t{1} << st.pass;
            const StageShape shape{l1 * row, (l1 << st.r) * row, rows >> (st.pass + st.r)};
            const bool last = k + 1 == passes.count && rest_.count == 0;
            runStage<L, 0>(roots_, st, one, [row](int j) { return j * row; }, shape, static_cast<int>(row / L::kFloats),
                           last ? columnFinish_ : none_);
        }
    }

    // Row r <- row rev(r): the permutation the column transform starts with.
    void reverseRows(float* data) const {
        using Reg = typename L::Reg;
        const std::ptrdiff_t row = row_;
        const int width = static_cast<int>(row / L::kFloats);
        bitReverse(log2n_, [data, row, width](int i, int j) {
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

    int log2n_;
    int n_;
    std::ptrdiff_t row_;  // floats per row
    PassRoots roots_;
    Finish<L> rowFinish_;
    Finish<L> columnFinish_;
    Finish<L> none_{};
    Stage inTile_;
    Schedule later_;
    float twiddles_[kTwiddleFloats];
    int q_ = 0;
    Schedule early_;
    Schedule rest_;
    // Where q_ >= kTilePasses: column passes 0 ... kTilePasses-1 as one stage on
    // a band, and the early passes after them.
    Stage inBand_;
    Schedule afterBand_;
};

// FFT2D::fft2D of an n x n grid, n = 2^log2n >= kLanes (see Transform2D).
template <class L, int kLanes>
void fft2D(float* data, int log2n, int direction, bool centre, bool rowsReversed) {
    const Transform2D<L, kLanes> transform(log2n, direction, centre);
    transform.run(data, rowsReversed);
}

}  // namespace
}  // namespace pelagon::lanes
