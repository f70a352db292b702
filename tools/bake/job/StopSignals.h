// SIGINT, SIGTERM and SIGHUP while a bake writes: caught, so that the bake can
// stop its workers, remove its temporaries and exit with 128 + the signal's
// number. A signal the program was started with ignored (nohup, a shell's
// background job) stays ignored.
//
// One object at a time, in the process that writes; worker processes call
// inWorker() after fork, which gives them the default actions back (a signal
// ends a worker at once; the writer cleans up after it).
#pragma once

#include "tools/bake/job/BakeEnd.h"

namespace pelagon::bake {

class StopSignals {
public:
    StopSignals();   // catches the signals from now on
    ~StopSignals();  // the earlier actions again
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first signal caught, or 0.
    static int received();
    // A descriptor that becomes readable once a signal is caught (for poll), or -1.
    static int wakeDescriptor();
    // In a forked worker: default actions, no descriptors of the writer's.
    static void inWorker();
};

// The end of a stage that a caught signal stopped (its line is the run's).
BakeEnd stoppedBySignal();

// "SIGTERM" for 15.
const char* signalName(int signal);

}  // namespace pelagon::bake
