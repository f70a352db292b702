// The roots of unity of the butterfly passes of an n-point transform, as the
// scalar kernel derives them: pass 0 has (c1, c2) = (-1, 0), and each later pass
// takes the half angle of the one before,
//   c2' = sqrt((1 - c1) * 0.5), negated when direction is 1;  c1' = sqrt((1 + c1) * 0.5).
// A pass advances its twiddle u = (u1, u2) from (1, 0) by u <- u * (c1, c2) after
// each butterfly group (wave/lanes/LaneFFT.h). The chain depends only on n and
// the direction, so every transform of one length shares it.
#pragma once

namespace pelagon::lanes {

struct PassRoots {
    static constexpr int kMaxPasses = 30;
    int passes = 0;  // log2 n
    float c1[kMaxPasses];
    float c2[kMaxPasses];
};

// The roots of the log2n passes of a transform in the given direction.
PassRoots passRoots(int log2n, int direction);

}  // namespace pelagon::lanes
