// Worker processes on Windows, which has no fork: the bake starts the program
// again ("pelagon.exe --bake-worker") once per worker, suspended, duplicates
// its own process handle and the mapping of the shared task counter (a page of
// the paging file) into it and resumes it; the worker opens the bake's point
// store itself, by name. The worker inherits exactly three handles (PROC_THREAD_ATTRIBUTE_HANDLE_LIST):
// its standard input, the control pipe, on which it reads its assignment; its
// standard output, the report pipe; and the bake's standard error.
//
// The bake closes a control pipe to stop its worker, which notices after the
// frame it is making (a report it is about to send finds the pipe broken). A
// worker whose bake has ended, however it ended, ends at once: a thread of the
// worker waits for the bake's process and then ends the worker's process
// outside the steps of a temporary file (io/TemporaryFile.h), so that the frame
// it was making leaves no temporary. One thread per report pipe does nothing but
// read it and queue what it read; the bake's own thread takes the queue's
// reports in the order they came, as the POSIX bake takes them from poll. No
// thread evaluates an ocean.
#include "tools/bake/workers/WorkerPool.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "io/TemporaryFile.h"
#include "io/win/SystemError.h"
#include "tools/bake/job/PointStore.h"
#include "tools/bake/workers/WorkerShare.h"

namespace pelagon::bake {
namespace {

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : value(h) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : value(other.value) { other.value = nullptr; }
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            close();
            value = other.value;
            other.value = nullptr;
        }
        return *this;
    }

    HANDLE get() const { return value; }
    explicit operator bool() const { return value != nullptr && value != INVALID_HANDLE_VALUE; }
    void close() {
        if (*this) CloseHandle(value);
        value = nullptr;
    }

private:
    HANDLE value = nullptr;
};

bool writeAll(HANDLE pipe, const std::string& bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const DWORD piece = left > (DWORD(1) << 30) ? (DWORD(1) << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(pipe, data, piece, &written, nullptr) || written == 0) return false;
        data += written;
        left -= written;
    }
    return true;
}

std::wstring programPath() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string describeExit(DWORD code) {
    char text[32];
    // NTSTATUS values (a crash: 0xC0000005) read better in hexadecimal.
    if (code >= 0x80000000u) std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    else std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(code));
    return std::string("stopped with exit code ") + text;
}

// A pipe whose child end the worker inherits; the bake's end is not inheritable.
bool makePipe(Handle& bakeEnd, Handle& childEnd, bool childReads, std::string& reason) {
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, nullptr, 0)) {
        reason = io::SystemMessage(GetLastError());
        return false;
    }
    bakeEnd = Handle(childReads ? write : read);
    childEnd = Handle(childReads ? read : write);
    if (!SetHandleInformation(childEnd.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        reason = io::SystemMessage(GetLastError());
        return false;
    }
    return true;
}

// The bake's standard error as an inheritable handle for the workers; none
// when the bake has none.
Handle inheritableStandardError() {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    HANDLE copy = nullptr;
    if (error == nullptr || error == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), error, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return Handle();
    return Handle(copy);
}

// One event of a report pipe: bytes read, or the pipe's end.
struct PipeEvent {
    std::size_t worker = 0;
    std::string bytes;
    bool ended = false;
};

class PipeEvents {
public:
    void push(PipeEvent event) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(std::move(event));
        }
        ready.notify_one();
    }
    PipeEvent pop() {
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait(lock, [this] { return !events.empty(); });
        PipeEvent event = std::move(events.front());
        events.pop_front();
        return event;
    }

private:
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<PipeEvent> events;
};

struct Worker {
    Handle process;
    Handle control;  // the bake's end of the worker's standard input
    Handle reports;  // the bake's end of its standard output
    std::thread reader;
    std::string pending;
    bool reportedError = false;
    bool ended = false;
};

void readReports(HANDLE pipe, std::size_t worker, PipeEvents& events) {
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
        events.push({worker, std::string(buffer, got), false});
    events.push({worker, {}, true});
}

// The memory of the task counter the workers share: a mapping of the paging
// file, mapped in the bake and in each worker.
class SharedCounter {
public:
    bool create(std::string& error) {
        mapping = Handle(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            DWORD(sizeof(SharedTaskCounter)), nullptr));
        if (!mapping) {
            error = "cannot start worker processes: " + io::SystemMessage(GetLastError());
            return false;
        }
        if (!map(mapping.get(), error)) return false;
        new (view) SharedTaskCounter(0);
        return true;
    }
    // A mapping the bake duplicated into this process.
    bool open(HANDLE handle, std::string& error) {
        mapping = Handle(handle);
        return map(handle, error);
    }
    ~SharedCounter() {
        if (view) UnmapViewOfFile(view);
    }
    HANDLE handle() const { return mapping.get(); }
    SharedTaskCounter& counter() const { return *static_cast<SharedTaskCounter*>(view); }

private:
    bool map(HANDLE handle, std::string& error) {
        view = MapViewOfFile(handle, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(SharedTaskCounter));
        if (!view) {
            error = "cannot start worker processes: " + io::SystemMessage(GetLastError());
            return false;
        }
        return true;
    }

    Handle mapping;
    void* view = nullptr;
};

// A handle of the bake's as one valid in the started process, with the given
// access, or the handle's own (DUPLICATE_SAME_ACCESS); 0 on failure.
std::uint64_t handleIn(HANDLE process, HANDLE handle, DWORD access, DWORD options, std::string& error) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, process, &copy, access, FALSE, options)) {
        error = "cannot start worker processes: " + io::SystemMessage(GetLastError());
        return 0;
    }
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(copy));
}

// Starts a worker, suspended until it holds the bake's handle and the counter's.
bool startWorker(const BakePlan& plan, BakePass pass, const std::vector<FrameTask>& tasks, int workers,
                 const SharedCounter& counter, HANDLE standardError, Worker& worker, std::string& error) {
    Handle controlChild, reportsChild;
    std::string reason;
    if (!makePipe(worker.control, controlChild, true, reason) || !makePipe(worker.reports, reportsChild, false, reason)) {
        error = "cannot start worker processes: " + reason;
        return false;
    }

    HANDLE inherited[3] = {controlChild.get(), reportsChild.get(), standardError};
    const DWORD inheritedCount = standardError ? 3 : 2;
    SIZE_T listBytes = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listBytes);
    std::vector<char> listMemory(listBytes);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &listBytes) ||
        !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   inheritedCount * sizeof(HANDLE), nullptr, nullptr)) {
        error = "cannot start worker processes: " + io::SystemMessage(GetLastError());
        return false;
    }
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = controlChild.get();
    startup.StartupInfo.hStdOutput = reportsChild.get();
    startup.StartupInfo.hStdError = standardError;
    startup.lpAttributeList = list;

    const std::wstring program = programPath();
    std::wstring commandLine = L"\"" + program + L"\" ";
    for (const char* c = kWorkerFlag; *c; ++c) commandLine += wchar_t(*c);
    PROCESS_INFORMATION started = {};
    const BOOL created = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                        &startup.StartupInfo, &started);
    const DWORD createError = GetLastError();
    DeleteProcThreadAttributeList(list);
    if (!created) {
        error = "cannot start worker processes: " + io::SystemMessage(createError);
        return false;
    }
    worker.process = Handle(started.hProcess);
    Handle thread(started.hThread);

    WorkerAssignment assignment;
    assignment.plan = plan;
    assignment.plan.store = nullptr;
    assignment.pass = pass;
    assignment.tasks = tasks;
    assignment.workers = workers;
    if (plan.store) assignment.storePath = plan.store->path();
    assignment.bake = handleIn(started.hProcess, GetCurrentProcess(), SYNCHRONIZE, 0, error);
    assignment.counter =
        assignment.bake ? handleIn(started.hProcess, counter.handle(), 0, DUPLICATE_SAME_ACCESS, error) : 0;
    if (!assignment.bake || !assignment.counter) {
        TerminateProcess(started.hProcess, 1);
        return false;
    }
    ResumeThread(thread.get());
    // A worker that ends before it reads this is reported by its exit code.
    writeAll(worker.control.get(), framed(assignmentMessage(assignment)));
    return true;
}

}  // namespace

BakeEnd runPass(const BakePlan& plan, BakePass pass, const std::vector<FrameTask>& tasks, int workers,
                const ResultHandler& onResult) {
    if (tasks.empty()) return {};
    if (workers > static_cast<int>(tasks.size())) workers = static_cast<int>(tasks.size());
    std::string error;
    if (workers <= 1) return bakeInProcess(plan, pass, tasks, onResult, error) ? BakeEnd() : failed(error);

    PassReports reports(onResult);
    SharedCounter counter;
    if (!counter.create(error)) return failed(error);
    const Handle standardError = inheritableStandardError();
    std::vector<Worker> pool(static_cast<std::size_t>(workers));
    PipeEvents events;
    std::size_t started = 0;
    for (; started < pool.size(); ++started) {
        Worker& worker = pool[started];
        std::string failure;
        if (!startWorker(plan, pass, tasks, workers, counter, standardError.get(), worker, failure)) {
            reports.fail(failure);
            break;
        }
        worker.reader = std::thread(readReports, worker.reports.get(), started, std::ref(events));
    }
    pool.resize(started);

    auto stopAll = [&pool] {
        // A closed control pipe stops its worker at its next report.
        for (Worker& w : pool) w.control.close();
    };
    if (reports.failed()) stopAll();
    for (std::size_t open = pool.size(); open > 0;) {
        PipeEvent event = events.pop();
        Worker& w = pool[event.worker];
        if (event.ended) {
            w.ended = true;
            --open;
            continue;
        }
        w.pending += event.bytes;
        std::string payload;
        while (takeMessage(w.pending, payload)) {
            if (!reports.take(payload, w.reportedError)) stopAll();
        }
    }
    for (Worker& w : pool) {
        w.reader.join();
        WaitForSingleObject(w.process.get(), INFINITE);
        DWORD code = 1;
        GetExitCodeProcess(w.process.get(), &code);
        if (code != 0 && !w.reportedError) reports.workerEnded(describeExit(code));
    }
    return reports.finish(tasks.size(), error) ? BakeEnd() : failed(error);
}

int runWorkerProcess() {
    HANDLE control = GetStdHandle(STD_INPUT_HANDLE);
    // The reports are the only bytes on the report pipe: whatever else the
    // process prints goes to standard error. The pipe's handle is the worker's
    // own copy, since moving descriptor 1 closes the one it had.
    HANDLE reportPipe = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_OUTPUT_HANDLE), GetCurrentProcess(), &reportPipe, 0,
                         FALSE, DUPLICATE_SAME_ACCESS))
        return 1;
    std::fflush(stdout);
    HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, standardError);
    if (standardError != nullptr && standardError != INVALID_HANDLE_VALUE) _dup2(_fileno(stderr), _fileno(stdout));
    // A crash ends the worker (and so the bake) instead of waiting at a dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);

    std::string received, payload;
    char buffer[65536];
    DWORD got = 0;
    while (!takeMessage(received, payload)) {
        if (!ReadFile(control, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
        received.append(buffer, got);
    }
    WorkerAssignment assignment;
    if (!readAssignment(payload, assignment)) {
        std::fprintf(stderr, "pelagon: %s is for the worker processes pelagon bake starts\n", kWorkerFlag);
        return 2;
    }
    // The bake gone, the worker goes too, leaving no temporary.
    HANDLE bake = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(assignment.bake));
    std::thread([bake] {
        WaitForSingleObject(bake, INFINITE);
        io::EndProcessKeepingNoTemporary(1);
    }).detach();
    PointStore store;
    if (!assignment.storePath.empty()) {
        const std::int32_t points = (assignment.plan.gridCells + 1) * (assignment.plan.gridCells + 1);
        std::string error;
        if (!store.open(assignment.storePath, points, true, error)) {
            writeAll(reportPipe, framed(errorMessage(error)));
            return 1;
        }
        assignment.plan.store = &store;
    }
    auto send = [control, reportPipe](const std::string& message) {
        // The bake closed the control pipe: it stopped listening.
        if (!PeekNamedPipe(control, nullptr, 0, nullptr, nullptr, nullptr)) return false;
        return writeAll(reportPipe, framed(message));
    };
    SharedCounter counter;
    std::string error;
    if (!counter.open(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(assignment.counter)), error)) {
        writeAll(reportPipe, framed(errorMessage(error)));
        return 1;
    }
    // The bake stops a worker by closing its control pipe, which send notices.
    return bakeShare(assignment.plan, assignment.pass, assignment.tasks, assignment.workers,
                     sharedTaker(counter.counter(), assignment.tasks.size(), assignment.workers), send,
                     [] { return false; });
}

}  // namespace pelagon::bake
