// Each other thread is stopped with SuspendThread, its registers read with GetThreadContext and
// its stack unwound from the x64 unwind tables, then it is resumed; the calling thread takes its
// own with CaptureStackBackTrace. While a thread is stopped nothing here allocates: if it holds
// the heap lock, an allocation would wait for it forever. (StackWalk64 allocates inside dbghelp,
// so the walk uses the same unwind data directly through RtlVirtualUnwind.) Frames are named by
// module and offset after the thread runs again.

#include <windows.h>
// tlhelp32.h needs windows.h first.
#include <tlhelp32.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/thread_stacks.h"
#include "platform/win32/win32_text.h"

namespace corvale::platform {

namespace {

constexpr int MAX_FRAMES = 64;

struct Frames {
    DWORD64 pc[MAX_FRAMES];
    int count = 0;
};

std::mutex g_dump_mutex;

// Walks from `context` with no allocation.
void unwind(CONTEXT context, Frames& out) {
    while (out.count < MAX_FRAMES && context.Rip != 0) {
        out.pc[out.count++] = context.Rip;
        DWORD64 image_base = 0;
        PRUNTIME_FUNCTION function = ::RtlLookupFunctionEntry(context.Rip, &image_base, nullptr);
        if (function == nullptr) {
            // Only the innermost frame may be a leaf function, whose return address is on top
            // of the stack; further out, no unwind data means the walk has lost its way.
            if (out.count > 1 || context.Rsp == 0)
                break;
            context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
            context.Rsp += 8;
            continue;
        }
        void* handler_data = nullptr;
        DWORD64 establisher = 0;
        ::RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, context.Rip, function, &context,
                           &handler_data, &establisher, nullptr);
    }
}

std::string frame_line(DWORD64 pc) {
    char line[600];
    HMODULE module = nullptr;
    wchar_t module_path[MAX_PATH] = L"";
    if (::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(pc), &module) &&
        ::GetModuleFileNameW(module, module_path, MAX_PATH) > 0) {
        std::wstring name = module_path;
        const size_t slash = name.find_last_of(L"\\/");
        if (slash != std::wstring::npos)
            name = name.substr(slash + 1);
        std::snprintf(line, sizeof line, "  0x%016llx %s+0x%llx\n",
                      static_cast<unsigned long long>(pc), win32::to_utf8(name).c_str(),
                      static_cast<unsigned long long>(pc - reinterpret_cast<DWORD64>(module)));
    } else {
        std::snprintf(line, sizeof line, "  0x%016llx\n", static_cast<unsigned long long>(pc));
    }
    return line;
}

std::string format_frames(const Frames& frames) {
    std::string out;
    for (int i = 0; i < frames.count; ++i)
        out += frame_line(frames.pc[i]);
    return out;
}

// The name the thread was given (SetThreadDescription), or "".
std::string thread_name(DWORD tid) {
    // Windows 10 1607 and later; older systems list the thread without a name.
    using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    static const auto get_description = [] {
        std::string ignored;
        return win32::find_function<GetThreadDescriptionFn>(L"kernel32.dll", "GetThreadDescription",
                                                            ignored);
    }();
    if (get_description == nullptr)
        return "";
    HANDLE thread = ::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, tid);
    if (thread == nullptr)
        return "";
    std::string name;
    PWSTR description = nullptr;
    if (SUCCEEDED(get_description(thread, &description)) && description != nullptr)
        name = win32::to_utf8(description);
    ::LocalFree(description);
    ::CloseHandle(thread);
    return name;
}

std::string header(DWORD tid) {
    const std::string name = thread_name(tid);
    return "Thread " + std::to_string(tid) + (name.empty() ? "" : " (" + name + ")") + ":\n";
}

std::string own_stack() {
    Frames frames;
    void* raw[MAX_FRAMES];
    // Skip this function itself.
    const USHORT count = ::CaptureStackBackTrace(1, MAX_FRAMES, raw, nullptr);
    for (USHORT i = 0; i < count; ++i)
        frames.pc[frames.count++] = reinterpret_cast<DWORD64>(raw[i]);
    return format_frames(frames);
}

std::string other_stack(DWORD tid) {
    HANDLE thread = ::OpenThread(
        THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, tid);
    if (thread == nullptr)
        return "  (cannot open the thread: " + win32::error_text(::GetLastError()) + ")\n";
    Frames frames;
    std::string note;
    if (::SuspendThread(thread) == static_cast<DWORD>(-1)) {
        note = "  (cannot stop the thread: " + win32::error_text(::GetLastError()) + ")\n";
    } else {
        CONTEXT context{};
        context.ContextFlags = CONTEXT_FULL;
        const bool read = ::GetThreadContext(thread, &context) != 0;
        const DWORD read_error = read ? 0 : ::GetLastError();
        if (read)
            unwind(context, frames);
        ::ResumeThread(thread);
        if (!read)
            note =
                "  (cannot read the thread's registers: " + win32::error_text(read_error) + ")\n";
    }
    ::CloseHandle(thread);
    return format_frames(frames) + note;
}

}  // namespace

std::string all_thread_stacks() {
    std::lock_guard lock(g_dump_mutex);
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return "(thread list unavailable: " + win32::error_text(::GetLastError()) + ")\n";
    const DWORD process = ::GetCurrentProcessId();
    const DWORD self = ::GetCurrentThreadId();
    std::string out;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more;
         more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != process)
            continue;
        const DWORD tid = entry.th32ThreadID;
        out += header(tid) + (tid == self ? own_stack() : other_stack(tid));
    }
    ::CloseHandle(snapshot);
    return out;
}

std::string current_thread_stack() {
    std::lock_guard lock(g_dump_mutex);
    return header(::GetCurrentThreadId()) + own_stack();
}

}  // namespace corvale::platform
