// Writes the arguments it was started with (after its own name), each followed by a NUL byte, to
// the file named by PRINT_ARGS_OUT, and exits with the code PRINT_ARGS_EXIT (0 when unset).
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const char* out = std::getenv("PRINT_ARGS_OUT");
    if (!out) return 2;
    std::FILE* file = std::fopen(out, "wb");
    if (!file) return 3;
    for (int i = 1; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, file);
    std::fclose(file);
    const char* code = std::getenv("PRINT_ARGS_EXIT");
    return code ? std::atoi(code) : 0;
}
