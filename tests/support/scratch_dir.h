#pragma once
// A temporary directory for one test, removed with everything in it when the test ends, and the
// small file helpers the settings tests share.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tavelin::test_support {

// ThreadSanitizer checks every byte a large copy touches; tests about file sizes and processes
// rather than threads skip themselves there.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
#else
inline constexpr bool kThreadSanitizer = false;
#endif

class ScratchDir {
public:
    ScratchDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("tavelin-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    std::string bytes(static_cast<size_t>(std::filesystem::file_size(path, ec)), '\0');
    if (ec) return {};
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::filesystem::path DataFile(std::string_view relative) {
    return std::filesystem::path(TAVELIN_TEST_DATA) / relative;
}

// The bytes as UTF-16 little-endian with a byte-order mark (ASCII input only).
inline std::string AsciiToUtf16LittleEndian(std::string_view ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

}  // namespace tavelin::test_support

namespace tavelin::test_support {

// Bytes that are no XML at all, the same for every run.
inline std::string BinaryGarbage(size_t size, uint32_t seed = 12345) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return bytes;
}

// An element nested `depth` times inside itself, unclosed when `closed` is false.
inline std::string DeepNesting(size_t depth, bool closed = true) {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += "<a>";
    if (closed)
        for (size_t i = 0; i < depth; ++i) text += "</a>";
    return text;
}

}  // namespace tavelin::test_support
