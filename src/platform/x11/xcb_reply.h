#pragma once
// xcb hands replies out as malloc'ed blocks the caller frees.

#include <cstdlib>
#include <memory>

namespace corvale::platform {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

}  // namespace corvale::platform
