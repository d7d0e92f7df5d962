#pragma once
// Exit codes of the child modes, shared by the two sides.

namespace corvale::win32_test {

inline constexpr int CHILD_OK = 0;
inline constexpr int CHILD_SETUP_FAILED = 2;
inline constexpr int CHILD_UNKNOWN_MODE = 3;
inline constexpr int CHILD_STREAMS_UNEXPECTEDLY_AVAILABLE = 4;
inline constexpr int CHILD_REDIRECT_FAILED = 5;
// Plus the SingleInstanceStatus value.
inline constexpr int CHILD_SINGLE_INSTANCE_BASE = 10;

}  // namespace corvale::win32_test
