/*
 * Stands in for the interactive application: it loads plug-in modules, makes objects through their
 * class descriptors and drives them with simulated clicks, rollouts and evaluation. A typical run
 * goes LoadPlugin, FindClass, CreateObject, then RunCreation or Evaluate, and ends with Delete.
 * Objects made or cloned are handed out as raw pointers that the host does not track, so the
 * caller must delete them while the host, and with it their module, still exists.
 */
#include "host/HeadlessHost.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <unistd.h>
#endif

#include "io/FileNames.h"
#if defined(_WIN32)
#  include "io/win/WideText.h"
#endif

namespace pelagon::host {

// Each coordinate goes to the nearest multiple of gridSpacing, halves away from zero: with a
// spacing of 10, 27 gives 2.7, rounds to 3 and becomes 30, while -25 becomes -30. out drops any
// fraction, so a spacing of 2.5 can give world 7.5 and out 7.
Point3 HeadlessViewport::SnapPoint(IPoint2 in, IPoint2& out, Matrix3* plane2d, DWORD flags) {
    ++snapCalls;
    lastIn = in;
    lastPlane = plane2d;
    lastFlags = flags;
    auto snap = [this](int v) { return std::round(static_cast<float>(v) / gridSpacing) * gridSpacing; };
    Point3 world(snap(in.x), snap(in.y), 0.0f);
    out = IPoint2(static_cast<int>(world.x), static_cast<int>(world.y));
    return world;
}

HeadlessHost::HeadlessHost() = default;

HeadlessHost::~HeadlessHost() {
    // Modules unload in reverse order of loading.
    while (!modules_.empty()) modules_.pop_back();
}

void HeadlessHost::SetTime(TimeValue t, BOOL) { time_ = t; }

bool HeadlessHost::LoadPlugin(const std::string& path, std::string& error) {
    std::unique_ptr<PluginModule> module = PluginModule::Load(path, error);
    if (!module) return false;
    modules_.push_back(std::move(module));
    return true;
}

ClassDesc* HeadlessHost::FindClass(Class_ID id) const {
    for (const auto& module : modules_) {
        for (int i = 0; i < module->NumberClasses(); ++i) {
            ClassDesc* desc = module->ClassDescAt(i);
            if (desc && desc->ClassID() == id) return desc;
        }
    }
    return nullptr;
}

SimpleObject* HeadlessHost::CreateObject(ClassDesc* desc) {
    if (!desc) return nullptr;
    void* made = desc->Create(FALSE);
    if (!made) return nullptr;
    // dynamic_cast cannot start from a void pointer, so the result is first taken as a
    // ReferenceTarget, which the descriptor must have returned.
    auto* target = static_cast<ReferenceTarget*>(made);
    auto* object = dynamic_cast<SimpleObject*>(target);
    if (!object) target->DeleteMe();
    return object;
}

int HeadlessHost::RunCreation(SimpleObject* object, IPoint2 click, Matrix3& placement) {
    CreateMouseCallBack* callback = object->GetCreateMouseCallBack();
    if (!callback) return CREATE_ABORT;
    int answer = callback->proc(&viewport, MOUSE_POINT, 0, 0, click, placement);
    // Points 1 to 15 repeat the first click's position. A callback that keeps answering
    // CREATE_CONTINUE is thus called 16 times in all, and that answer is returned.
    for (int point = 1; answer == CREATE_CONTINUE && point < 16; ++point) {
        answer = callback->proc(&viewport, MOUSE_POINT, point, 0, click, placement);
    }
    return answer;
}

void HeadlessHost::OpenRollout(SimpleObject* object) { object->BeginEditParams(this, 0, nullptr); }
void HeadlessHost::CloseRollout(SimpleObject* object) { object->EndEditParams(this, 0, nullptr); }

Mesh* HeadlessHost::Evaluate(SimpleObject* object, TimeValue t) {
    View view;
    BOOL needDelete = FALSE;
    return object->GetRenderMesh(t, nullptr, view, needDelete);
}

SimpleObject* HeadlessHost::Clone(SimpleObject* object) {
    RemapDir* remap = NewRemapDir();
    RefTargetHandle copy = remap->CloneRef(object);
    remap->DeleteThis();
    return copy ? dynamic_cast<SimpleObject*>(copy) : nullptr;
}

void HeadlessHost::Delete(SimpleObject* object) {
    if (object) object->DeleteMe();
}

namespace {

std::string programDirectory() {
    const std::string path = ProgramPath();
#if defined(_WIN32)
    std::size_t slash = path.find_last_of("\\/");
#else
    std::size_t slash = path.find_last_of('/');
#endif
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool exists(const std::string& path) { return std::ifstream(io::FsPath(path)).good(); }

}  // namespace

std::string ProgramPath() {
#if defined(_WIN32)
    // In UTF-16, which holds any folder the program is installed in.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A result equal to the buffer size means the path was cut, so the buffer doubles (260,
        // 520, 1040) until the length is smaller. A failed call gives 0 and so an empty string.
        if (n < buffer.size()) {
            buffer.resize(n);
            return io::Narrow(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
#else
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink writes no terminator, so its count sets the length; a failure (-1) gives an empty
    // string.
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
#endif
}

std::string DefaultPluginPath() {
#if defined(_WIN32)
    // In UTF-16, as the command line: the ANSI environment would hold names
    // outside the code page as "?".
    if (const wchar_t* env = _wgetenv(L"PELAGON_PLUGIN"); env && *env) return io::Narrow(env);
#else
    if (const char* env = std::getenv("PELAGON_PLUGIN"); env && *env) return env;
#endif
    const std::string name = PELAGON_PLUGIN_FILE;
#if defined(_WIN32)
    // The Windows program loads the deliverable that sits beside it.
    const std::string candidates[] = {programDirectory() + "\\" + name};
#else
    const std::string dir = programDirectory();
    const std::string candidates[] = {dir + "/../lib/" + name, dir + "/../lib/pelagon/" + name};
#endif
    for (const std::string& c : candidates) {
        if (exists(c)) return c;
    }
    // With no candidate readable, the first is still returned, so a later load can name a concrete
    // path in its error.
    return candidates[0];
}

}  // namespace pelagon::host
