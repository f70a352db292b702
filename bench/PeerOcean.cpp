/*
 * Turns the surface's stored spectrum into displaced grid vertices through FFTW. The constructor
 * allocates the buffers and plans the transforms once; each frame() then refills the three half
 * spectra, executes the plans and writes the mesh. The refill is needed every time because FFTW's
 * multi-dimensional complex-to-real transforms overwrite their input. Calls share these buffers,
 * so one object can't compute two frames at once.
 */
#include "bench/PeerOcean.h"

#include <cmath>

namespace pelagon::bench {

PeerOcean::PeerOcean(const PelagonSurface& surface)
    : surface_(surface.view()), n_(surface_.currentGridSize()), halfWidth_(n_ / 2 + 1) {
    const int cells = n_ * halfWidth_;
    height_ = fftwf_alloc_complex(cells);
    dx_ = fftwf_alloc_complex(cells);
    dz_ = fftwf_alloc_complex(cells);
    heightField_ = fftwf_alloc_real(n_ * n_);
    dxField_ = fftwf_alloc_real(n_ * n_);
    dzField_ = fftwf_alloc_real(n_ * n_);
    // FFTW_MEASURE overwrites the arrays while it plans, so planning comes before any data is
    // written. Each plan stays bound to the arrays given here.
    heightPlan_ = fftwf_plan_dft_c2r_2d(n_, n_, height_, heightField_, FFTW_MEASURE);
    dxPlan_ = fftwf_plan_dft_c2r_2d(n_, n_, dx_, dxField_, FFTW_MEASURE);
    dzPlan_ = fftwf_plan_dft_c2r_2d(n_, n_, dz_, dzField_, FFTW_MEASURE);
}

PeerOcean::~PeerOcean() {
    fftwf_destroy_plan(heightPlan_);
    fftwf_destroy_plan(dxPlan_);
    fftwf_destroy_plan(dzPlan_);
    fftwf_free(height_);
    fftwf_free(dx_);
    fftwf_free(dz_);
    fftwf_free(heightField_);
    fftwf_free(dxField_);
    fftwf_free(dzField_);
}

void PeerOcean::frame(float tau, Mesh& mesh) {
    const int n = n_;
    const int half = n / 2;
    const PelagonParameters& settings = surface_.storedSettings();
    const float step = 6.2831855f * (128.0f / static_cast<float>(n));
    const float stepX = step / settings.patchSizeX;
    const float stepZ = step / settings.patchSizeZ;
    const Complex* h0 = surface_.h0();

    // The transform sums e^(+i k.x) over FFT frequencies; the surface's cell
    // (i, j) stands for frequency (i - N/2, j - N/2) summed with e^(-i k.x), so
    // FFT frequency (f1, f0) takes the cell of (-f1, -f0).
    for (int f0 = 0; f0 < n; ++f0) {
        // Adding n keeps the remainder non-negative. With n = 8, f0 = 1 gives j = 3 (index -1 from
        // the centre) and f0 = 5 gives j = 7 (+3).
        const int j = (half - f0 + n) % n;
        const float kz = static_cast<float>(j - half) * stepZ;
        for (int f1 = 0; f1 < halfWidth_; ++f1) {
            const int i = (half - f1 + n) % n;
            const int cell = i + j * n;
            // The cell of -k: with n = 8, i = 3 pairs with 5, while i = 0, the Nyquist edge, pairs
            // with itself.
            const int mirror = (n - i) % n + ((n - j) % n) * n;
            const float kx = static_cast<float>(i - half) * stepX;
            const float phase = tau * surface_.omega()[cell];
            const float c = std::cos(phase);
            const float s = std::sin(phase);
            // h = h0(k) e^(i w t) + conj(h0(-k)) e^(-i w t)
            const float re = (h0[cell].re + h0[mirror].re) * c - (h0[cell].im + h0[mirror].im) * s;
            const float im = (h0[cell].re - h0[mirror].re) * s + (h0[cell].im - h0[mirror].im) * c;
            const int out = f0 * halfWidth_ + f1;
            height_[out][0] = re;
            height_[out][1] = im;
            // d = -i k/|k| h
            const float length = surface_.kLength()[cell];
            // At k = 0 there is no direction, and 0 / 0 would give a NaN that the transform
            // spreads over the whole field.
            const float ux = length > 0.0f ? kx / length : 0.0f;
            const float uz = length > 0.0f ? kz / length : 0.0f;
            // -i (re + i im) equals im - i re, hence the swapped parts and the one minus sign.
            dx_[out][0] = ux * im;
            dx_[out][1] = -ux * re;
            dz_[out][0] = uz * im;
            dz_[out][1] = -uz * re;
        }
    }

    fftwf_execute(heightPlan_);
    fftwf_execute(dxPlan_);
    fftwf_execute(dzPlan_);

    // FFTW's transforms are unnormalised, so the division by n * n is folded into the two output
    // factors.
    const float scale = 1.0f / (static_cast<float>(n) * static_cast<float>(n));
    const float chop = settings.chopSize * scale;
    const float lift = settings.waveHeight * scale;
    const int w = n + 1;
    for (int q = 0; q <= n; ++q) {
        // Row and column n read entry 0 again, so opposite edges match, while the position keeps
        // counting: at n = 128, p = 128 takes the displacement of p = 0, moved by 128 cells.
        const int row = (q % n) * n;
        for (int p = 0; p <= n; ++p) {
            const int g = (p % n) + row;
            Point3& v = mesh.verts[p + q * w];
            v.x = chop * dxField_[g] + static_cast<float>(p) * surface_.cellSizeX();
            v.y = lift * heightField_[g];
            v.z = chop * dzField_[g] + static_cast<float>(q) * surface_.cellSizeZ();
            UVVert& uv = mesh.tVerts[p + q * w];
            uv.x = static_cast<float>(q) * 0.125f;
            uv.y = static_cast<float>(p) * 0.125f;
            uv.z = 0.0f;
        }
    }
    mesh.InvalidateGeomCache();
}

}  // namespace pelagon::bench
