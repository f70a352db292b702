// The headless stand-in host: it loads plug-in modules, creates objects through
// their class descriptors, drives interactive creation and rollouts, evaluates
// meshes at times, clones and deletes objects. One thread; one current time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/PluginModule.h"
#include "sdk/Matrix3.h"
#include "sdk/Object.h"

namespace pelagon::host {

// A top-view viewport: screen (x, y) is world (x, y, 0), snapped to a grid of
// gridSpacing units. Remembers the last request, so tests can check the call.
class HeadlessViewport : public ViewExp {
public:
    Point3 SnapPoint(IPoint2 in, IPoint2& out, Matrix3* plane2d, DWORD flags) override;

    float gridSpacing = 10.0f;
    int snapCalls = 0;
    IPoint2 lastIn;
    Matrix3* lastPlane = nullptr;
    DWORD lastFlags = 0;
};

class HeadlessHost : public IObjParam {
public:
    HeadlessHost();
    ~HeadlessHost() override;

    TimeValue GetTime() override { return time_; }
    void SetTime(TimeValue t, BOOL redraw = TRUE) override;

    // Loads a module; false with a one-line error when it cannot.
    bool LoadPlugin(const std::string& path, std::string& error);
    const std::vector<std::unique_ptr<PluginModule>>& Modules() const { return modules_; }
    // The descriptor of a loaded class; null when none has that id.
    ClassDesc* FindClass(Class_ID id) const;

    // Creates an object through its descriptor; null when the descriptor gives
    // none or what it gives is not a mesh object.
    SimpleObject* CreateObject(ClassDesc* desc);
    // Runs the interactive creation: one click at the screen point, then move
    // messages until the callback stops. Returns the callback's last answer.
    int RunCreation(SimpleObject* object, IPoint2 click, Matrix3& placement);

    void OpenRollout(SimpleObject* object);
    void CloseRollout(SimpleObject* object);

    // The mesh of object at t, through the base evaluation (rebuilt only when the
    // cached one is not valid at t).
    Mesh* Evaluate(SimpleObject* object, TimeValue t);
    // A copy through a remap directory; null when the object gives none.
    SimpleObject* Clone(SimpleObject* object);
    // Removes the object's references and deletes it.
    void Delete(SimpleObject* object);

    HeadlessViewport viewport;

private:
    TimeValue time_ = 0;
    std::vector<std::unique_ptr<PluginModule>> modules_;
};

// The module that sits beside the running program: PELAGON_PLUGIN when set, else
// the module this build makes, PELAGON_PLUGIN_FILE ("Pelagon9.so", "Pelagon9.dlo"
// or "Pelagon.dlo"), at <program>/../lib/<name> or, in an install,
// <program>/../lib/pelagon/<name>; on Windows beside the program.
std::string DefaultPluginPath();

// The running program's own file, by absolute path.
std::string ProgramPath();

}  // namespace pelagon::host
