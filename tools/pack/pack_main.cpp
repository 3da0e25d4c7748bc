// torvale-pack OUT SHEET...: writes a pictures pack holding the given sheet files in that order.
#include "common/files.h"
#include "pack/pack_format.h"
#include "support/tool_args.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr char usage[] = "usage: torvale-pack OUT.tpak SHEET...   (sheets are stored in the order given)\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "torvale-pack: %s\n", message.c_str());
    return 1;
}

// Copies exactly `size` bytes: a sheet that changed size since the table was made would break it.
bool copy_into(std::FILE* out, const std::filesystem::path& from, std::uint64_t size,
               std::vector<char>& buffer) {
    const unique_file in(open_file(from, "rb"));
    if (!in) return false;
    std::uint64_t copied = 0;
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
        if (got > 0 && std::fwrite(buffer.data(), 1, got, out) != got) return false;
        copied += got;
        if (got < buffer.size()) return std::ferror(in.get()) == 0 && copied == size;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = tool_arguments(argc, argv);
    // Asked for, the usage is the answer, on standard output like every tool's.
    if (args.size() == 1 && args[0] == "--help") {
        std::fputs(usage, stdout);
        return 0;
    }
    if (const std::string fault = option_fault(args, {}); !fault.empty() || args.empty()) {
        if (!fault.empty()) std::fprintf(stderr, "torvale-pack: %s\n", fault.c_str());
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    if (args.size() - 1 > pack_max_sheets) return fail("a pack holds at most 99999 sheets");

    std::vector<std::filesystem::path> sheets;
    std::vector<std::uint32_t> sizes;
    for (std::size_t i = 1; i < args.size(); ++i) {
        sheets.push_back(utf8_path(args[i]));
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(sheets.back(), error);
        if (error || !std::filesystem::is_regular_file(sheets.back(), error))
            return fail("cannot read " + args[i]);
        if (size == 0 || size > 0xffffffffu) return fail(args[i] + ": a sheet holds 1 byte to 4 GiB - 1");
        sizes.push_back(static_cast<std::uint32_t>(size));
    }

    // Written beside the target and moved over it at the end, so a failed run leaves no torn pack.
    const std::filesystem::path target = utf8_path(args[0]);
    std::filesystem::path temporary = target;
    temporary += ".part";
    {
        const unique_file out(create_fresh_file(temporary));
        if (!out) return fail("cannot write " + path_utf8(temporary));
        const std::string head = make_pack_head(sizes);
        bool ok = std::fwrite(head.data(), 1, head.size(), out.get()) == head.size();
        std::vector<char> buffer(1 << 20);
        for (std::size_t i = 0; ok && i < sheets.size(); ++i) {
            ok = copy_into(out.get(), sheets[i], sizes[i], buffer);
            if (!ok) std::fprintf(stderr, "torvale-pack: cannot copy %s\n", args[i + 1].c_str());
        }
        if (!ok || !flush_to_disk(out.get())) {
            remove_file(temporary);
            return fail("no pack written");
        }
    }
    if (!replace_file(temporary, target)) {
        remove_file(temporary);
        return fail("cannot move the pack to " + args[0]);
    }
    return 0;
}
