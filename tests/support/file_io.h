#pragma once
// Whole-file reads and writes for tests that prepare or inspect store files byte for byte.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace corvale::testing {

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace corvale::testing
