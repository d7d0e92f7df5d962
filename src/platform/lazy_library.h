#pragma once
// A system library whose functions are looked up on first use instead of linked: until a
// feature needs it, the process maps neither the library nor what that library pulls in (sound
// servers, codecs, maths libraries), which keeps the idle program small.

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/shared_library.h"

namespace corvale::platform {

// Fills a table's typed function pointers from one open library; remembers the first name the
// library lacks.
class SymbolBinder {
  public:
    explicit SymbolBinder(void* library) : library_(library) {}

    template <typename F>
    void operator()(F& slot, const char* name) {
        slot = reinterpret_cast<F>(shared_library_symbol(library_, name));
        if (!slot && missing_.empty())
            missing_ = name;
    }
    const std::string& missing() const { return missing_; }

  private:
    void* library_;
    std::string missing_;
};

// The table `Functions` of the library `soname`, filled by `bind` on the first get() from any
// thread. A library that opens with every function stays loaded for the rest of the process; a
// failure is logged once, and every later get() answers null at once.
template <typename Functions>
class LazyLibrary {
  public:
    using Bind = void (*)(Functions&, SymbolBinder&);

    constexpr LazyLibrary(const char* soname, Bind bind) : soname_(soname), bind_(bind) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    const Functions* get() {
        std::call_once(once_, [this] { open(); });
        return loaded_ ? &functions_ : nullptr;
    }

    // Why get() answers null; "" when the library is there.
    const std::string& error() {
        get();
        return error_;
    }

  private:
    void open() {
        std::string why;
        if (void* library = load_shared_library(soname_, &why)) {
            SymbolBinder binder(library);
            bind_(functions_, binder);
            if (binder.missing().empty()) {
                loaded_ = true;
                return;
            }
            why = "it has no " + binder.missing();
            functions_ = Functions{};
            unload_shared_library(library);
        }
        error_ = std::string(soname_) + " could not be loaded: " + why;
        std::printf("[WARNING] %s\n", error_.c_str());
        std::fflush(stdout);
    }

    const char* soname_;
    Bind bind_;
    std::once_flag once_;
    bool loaded_ = false;
    Functions functions_{};
    std::string error_;
};

}  // namespace corvale::platform
