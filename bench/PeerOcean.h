// The same frame as a peer would write it on FFTW: the half spectra of the
// height and the two displacements at time tau, straight from the formulas,
// three single-precision complex-to-real 2-D transforms, and the vertex and
// texture-vertex write in memory order.
//
// It takes the surface's own h0, omega and kLength, so both compute the same
// ocean; only the transform differs (and the Nyquist edge of the spectrum, where
// FFTW keeps the Hermitian half that the surface completes its own way).
// FFTW is a benchmark-only dependency: nothing of the plug-in links it.
#pragma once

#include <fftw3.h>

#include "sdk/Mesh.h"
#include "wave/PelagonSurface.h"

namespace pelagon::bench {

class PeerOcean {
public:
    // Plans the three transforms with FFTW_MEASURE for the surface's grid.
    explicit PeerOcean(const PelagonSurface& surface);
    ~PeerOcean();
    PeerOcean(const PeerOcean&) = delete;
    PeerOcean& operator=(const PeerOcean&) = delete;

    // One frame at simulation time tau into mesh, sized like the surface's.
    void frame(float tau, Mesh& mesh);

private:
    const SurfaceView surface_;
    int n_;
    int halfWidth_;  // n/2 + 1 complex values per row of a half spectrum
    fftwf_complex* height_;
    fftwf_complex* dx_;
    fftwf_complex* dz_;
    float* heightField_;
    float* dxField_;
    float* dzField_;
    fftwf_plan heightPlan_;
    fftwf_plan dxPlan_;
    fftwf_plan dzPlan_;
};

}  // namespace pelagon::bench
