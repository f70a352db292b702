// For tests and benchmarks only: the internal steps of a surface's update cycle
// one at a time, and the few writes that set up a case the update cycle would
// not produce on its own (cleared amplitudes, perturbed frequencies, stored
// settings for the spectrum formula). The plug-in and the tools never use it;
// they read a surface through SurfaceView.
#pragma once

#include "sdk/Mesh.h"
#include "wave/Complex.h"
#include "wave/PelagonParameters.h"
#include "wave/PelagonSurface.h"

namespace pelagon {

class SurfaceProbe {
public:
    explicit SurfaceProbe(PelagonSurface& surface) : s_(surface) {}

    // The evolution at tau on the arrays as they are; mesh sized for them.
    void evolve(float tau, Mesh& mesh) { s_.evolve(tau, mesh); }
    // The spectrum from the stored settings, on the active kernel set.
    void initSpectrum() { s_.initSpectrum(); }
    // The Phillips spectrum of the stored settings.
    float phillips(float kx, float kz) const { return s_.phillips(kx, kz); }
    // Makes the next evaluation take the full-rebuild path.
    void forgetBuild() { s_.surfaceBuilt = 0; }
    // Makes the surface run the spectrum and frame of the lanes from now on
    // with the given table (lanes::portableKernels) whatever the active kernel
    // set; null: the active set again.
    void runLanes(const lanes::LaneKernels* table) { s_.probeLanes = table; }

    Complex* h0() { return s_.h0; }
    float* omega() { return s_.omega; }
    PelagonParameters& storedSettings() { return s_.storedSettings; }

private:
    PelagonSurface& s_;
};

}  // namespace pelagon
