// What the fuzz targets share: the plug-in module kept loaded for the whole run,
// a headless host with it, and the check that stops the run on a broken promise.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/HeadlessHost.h"

#ifndef PELAGON_FUZZ_PLUGIN
#  error "PELAGON_FUZZ_PLUGIN must name the plug-in module"
#endif

namespace pelagon::fuzz {

// The module under test: PELAGON_PLUGIN when set, else the one this build made.
inline std::string pluginPath() {
    const char* env = std::getenv("PELAGON_PLUGIN");
    return env && *env ? env : PELAGON_FUZZ_PLUGIN;
}

// Hosts load and unload the module as they come and go. The module carries
// coverage counters that the fuzzer reads throughout, so one extra reference
// keeps it mapped until the process ends.
inline void keepModuleLoaded() {
    static void* handle = dlopen(pluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "fuzz: cannot load %s: %s\n", pluginPath().c_str(), dlerror());
        std::abort();
    }
}

// One host with the module loaded, for the whole run.
inline host::HeadlessHost& Host() {
    static host::HeadlessHost* host = [] {
        keepModuleLoaded();
        auto* h = new host::HeadlessHost();
        std::string error;
        if (!h->LoadPlugin(pluginPath(), error)) {
            std::fprintf(stderr, "fuzz: %s\n", error.c_str());
            std::abort();
        }
        return h;
    }();
    return *host;
}

// Stops the run, so the fuzzer keeps the input, when a promise is broken.
[[noreturn]] inline void broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz: broken: %s %s\n", what, detail.c_str());
    std::abort();
}
inline void require(bool holds, const char* what) {
    if (!holds) broken(what, std::string());
}
inline void require(bool holds, const char* what, const std::string& detail) {
    if (!holds) broken(what, detail);
}

// An error for people: one line, not empty.
inline bool isOneLine(const std::string& message) {
    return !message.empty() && message.find('\n') == std::string::npos && message.find('\r') == std::string::npos;
}

}  // namespace pelagon::fuzz
