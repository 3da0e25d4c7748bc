// Throughput and memory of the fetcher on loopback, against the local test site:
//   tests/common/bench [build folder]   (starts and stops a site of its own)
// Prints MB/s for download_file, fetch_body in 4 MiB ranges and fetch_text at its limit, and
// the peak resident memory where the system tells it (/proc/self/status).
#include "common/files.h"
#include "common/http.h"
#include "common/sha256.h"
#include "common/sha256_alongside.h"
#include "scratch.h"
#include "test_site.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t mib = 1024 * 1024;

// Writes `size` pseudo-random bytes to the served file in 1 MiB pieces; returns their digest.
std::string make_served_file(const fs::path& path, std::uint64_t size) {
    // An ofstream creates the file but not the folders above it.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The fixed seed gives the same bytes, and so the same digest, on every run with the same
    // size.
    std::mt19937_64 generator(42);
    std::vector<std::uint64_t> piece(mib / sizeof(std::uint64_t));
    sha256_hasher hasher;
    // Whole pieces only: a size of 1.5 MiB would write 2 MiB, so callers pass multiples of 1 MiB.
    for (std::uint64_t written = 0; written < size; written += mib) {
        for (std::uint64_t& word : piece) {
            word = generator();
        }
        out.write(reinterpret_cast<const char*>(piece.data()), mib);
        hasher.update(piece.data(), mib);
    }
    return finish_hex(hasher);
}

// VmHWM is the high-water mark of the whole process and does not fall when memory is freed. A
// reading equal to the one before means the step between them needed no more than what came
// earlier.
std::string peak_memory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // Skips the six characters of "VmHWM:" and keeps the spacing and unit, which is why
            // the fallback text begins with a space.
            return line.substr(6);
        }
    }
    return " (not available here)";
}

// Returns only the time, so the work hands back its result through captured references. The steady
// clock keeps a change of the system time out of the figure.
template <typename Work>
double seconds_of(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// For 256 MiB in 0.5 s this prints 512.0 MiB/s. The rate comes from the byte count passed in, so
// it means something only on an "ok" line.
void print_rate(const char* what, std::uint64_t bytes, double seconds, bool ok) {
    std::printf("%-34s %s %7.1f MiB in %6.3f s = %7.1f MiB/s\n", what, ok ? "ok    " : "FAILED",
                static_cast<double>(bytes) / mib, seconds, static_cast<double>(bytes) / mib / seconds);
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t size = (argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256) * mib;
    const fs::path folder = scratch::work();

    const std::string digest = make_served_file(test_site::root() / "bench" / "big.bin", size);
    // Makes 7 MiB, the most whole MiB that fetch_text can return: its limit is 8,388,607 bytes,
    // one short of 8 MiB.
    make_served_file(test_site::root() / "bench" / "text.bin", 8 * mib - mib);
    std::printf("peak memory after making the files:%s\n", peak_memory().c_str());

    bool ok = false;
    double seconds = seconds_of(
        [&] { ok = download_file(test_site::url("bench/big.bin"), folder / "big.bin.new", digest); });
    print_rate("download_file (hashed, flushed)", size, seconds, ok);
    std::printf("peak memory after download_file:%s\n", peak_memory().c_str());

    unique_file file(open_file(folder / "assembled.bin", "wb"));
    sha256_alongside hasher;
    constexpr std::uint64_t piece = 4 * mib;
    ok = file != nullptr;
    seconds = seconds_of([&] {
        // Range ends are inclusive, so the first two are 0-4194303 and 4194304-8388607. Testing
        // `ok` first ends the loop at a failure and keeps a null file from being written to.
        for (std::uint64_t first = 0; ok && first < size; first += piece) {
            ok = fetch_body(test_site::url("bench/big.bin"), first, first + piece - 1, unknown_size,
                            [&](const char* data, std::size_t length) {
                                hasher.update(data, length);
                                return std::fwrite(data, 1, length, file.get()) == length;
                            });
        }
    });
    // Runs after the clock has stopped, so waiting for the final digest is not part of the rate.
    ok = ok && hasher.finish_hex() == digest;
    print_rate("fetch_body (4 MiB ranges)", size, seconds, ok);
    // Closed before the removal below, because Windows does not normally delete a file that is
    // still open.
    file.reset();

    std::string text;
    seconds = seconds_of([&] { text = fetch_text(test_site::url("bench/text.bin")); });
    // A failed fetch gives an empty text, so the length alone tells success.
    print_rate("fetch_text (7 MiB body)", text.size(), seconds, text.size() == 7 * mib);
    std::printf("peak memory at the end:%s\n", peak_memory().c_str());

    fs::remove(folder / "big.bin.new");
    fs::remove(folder / "assembled.bin");
    fs::remove_all(test_site::root() / "bench");
    return 0;
}
