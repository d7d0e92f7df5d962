#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/console.h"
#include "platform/win32/win32_text.h"

namespace corvale::platform {

namespace {

bool handle_usable(DWORD which) {
    HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    // A stale handle value (the parent closed it) reports no type and an error.
    ::SetLastError(NO_ERROR);
    return ::GetFileType(handle) != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR;
}

bool stream_usable(FILE* stream) {
    // A windowed program's runtime leaves stdout/stderr without a descriptor (-2).
    const int fd = _fileno(stream);
    return fd >= 0 && _get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2;
}

// Points `stream` at descriptor `fd` (1 or 2), which already refers to the log.
bool attach_stream(FILE* stream, int fd, const std::filesystem::path& log_file) {
    if (_fileno(stream) == fd)
        return true;
#if defined(_UCRT) || defined(_MSC_VER)
    // The universal runtime's FILE is opaque; its freopen accepts a stream without a
    // descriptor.
    return _wfreopen(log_file.c_str(), L"ab", stream) != nullptr;
#else
    // msvcrt (Windows' and Wine's) gives a stream without a descriptor the value -2 and its
    // freopen refuses such a stream; the descriptor is a plain field of the FILE here.
    (void)log_file;
    stream->_file = fd;
    return true;
#endif
}

}  // namespace

bool standard_streams_available() {
    return handle_usable(STD_OUTPUT_HANDLE) && handle_usable(STD_ERROR_HANDLE) &&
           stream_usable(stdout) && stream_usable(stderr);
}

std::optional<std::string> redirect_standard_streams(const std::filesystem::path& log_file) {
    std::error_code ec;
    std::filesystem::create_directories(log_file.parent_path(), ec);
    // Append-only access: the system puts every write at the end, so a second copy of the
    // program writing its "already running" line cannot overwrite ours. Shared for the same
    // reason.
    // The link itself is opened, never what it points to, and refused: the log would land
    // wherever a symbolic link or junction points.
    HANDLE file =
        ::CreateFileW(log_file.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "cannot open " + log_file.string() + ": " + win32::error_text(::GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(file, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        ::CloseHandle(file);
        return std::string("the log file is a symbolic link");
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(file);
        return std::string("cannot open a descriptor for the log: ") + std::strerror(errno);
    }

    std::fflush(stdout);
    std::fflush(stderr);
    // Descriptors 1 and 2 become copies of the log's; the runtime also updates the OS's
    // standard handles for them, so child processes and direct WriteFile calls land there too.
    if (_dup2(fd, 1) != 0 || _dup2(fd, 2) != 0) {
        const std::string error = std::strerror(errno);
        _close(fd);
        return "cannot point standard output at the log: " + error;
    }
    _close(fd);
    ::SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
    ::SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(2)));
    if (!attach_stream(stdout, 1, log_file) || !attach_stream(stderr, 2, log_file))
        return std::string("cannot reopen the standard streams: ") + std::strerror(errno);
    // Binary mode: the UTF-8 bytes and '\n' line ends land as the program wrote them.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The Microsoft runtimes treat _IOLBF as full buffering, so unbuffered is how every line
    // reaches the file when it ends (each printf call is still written as one piece).
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    return std::nullopt;
}

}  // namespace corvale::platform
