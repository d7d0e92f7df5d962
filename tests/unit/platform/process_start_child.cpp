// Started by process_start_test: writes its arguments after the first, one a line, into the file
// the first names, then a line per descriptor 3..19 that it still has open ("fd N"). Written to
// a side file and renamed, so the test never reads half of it.
#include <cstdio>
#include <string>
#if !defined(_WIN32)
#include <fcntl.h>
#endif

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::string out = argv[1];
    const std::string part = out + ".part";
    std::FILE* f = std::fopen(part.c_str(), "wb");
    if (f == nullptr)
        return 1;
    for (int i = 2; i < argc; ++i)
        std::fprintf(f, "%s\n", argv[i]);
#if !defined(_WIN32)
    for (int fd = 3; fd < 20; ++fd)
        if (fcntl(fd, F_GETFD) != -1 && fd != fileno(f))
            std::fprintf(f, "fd %d\n", fd);
#endif
    std::fclose(f);
    std::remove(out.c_str());
    return std::rename(part.c_str(), out.c_str()) == 0 ? 0 : 1;
}
