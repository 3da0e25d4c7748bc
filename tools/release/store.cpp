/*
 * Stores files under their SHA-256 and writes small texts so that a final name never shows a
 * partial file. store_file reads its source twice: digest_file finds the name, and if no matching
 * copy lies there, a second pass copies into a scratch file whose digest must agree before it is
 * renamed. copy_hashing does the reading for both passes. write_text_file follows the same order
 * for plain text: scratch file, flush, rename.
 */
#include "release/store.h"

#include "common/files.h"
#include "common/sha256.h"
#include "common/sha256_file.h"
#include "support/tool_args.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <random>
#include <system_error>

namespace {

// Digests the sheets of a pack whose layout has been checked: they follow the head back to back.
class sheet_splitter {
public:
    explicit sheet_splitter(const pack_table& table) : table_(table) {}

    // Pieces may be cut anywhere. With a head of 100 bytes and sheets of 50 and 70, a first piece
    // of 120 skips 100 and hashes 20; a second of 100 gives 30 to end the first sheet and 70 to
    // end the second. Bytes after the last sheet are ignored.
    void feed(const char* data, std::size_t size) {
        while (size > 0 && index_ < table_.sheets.size()) {
            if (position_ < table_.head) {
                // The minimum is taken in 64 bits and is at most size, so the cast loses nothing.
                const std::size_t skip =
                    static_cast<std::size_t>(std::min<std::uint64_t>(size, table_.head - position_));
                advance(data, size, skip);
                continue;
            }
            const pack_sheet& sheet = table_.sheets[index_];
            const std::uint64_t end = sheet.offset + sheet.size;
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size, end - position_));
            hasher_.update(data, take);
            advance(data, size, take);
            // A digest is added only at a sheet's end, so a file cut short yields fewer digests
            // than the table has sheets.
            if (position_ == end) {
                digests_.push_back(finish_hex(hasher_));
                hasher_ = sha256_hasher();
                ++index_;
            }
        }
    }

    // Moves the digests out, so it is called once, after the last piece.
    std::vector<std::string> take_digests() { return std::move(digests_); }

private:
    void advance(const char*& data, std::size_t& size, std::size_t by) {
        data += by;
        size -= by;
        position_ += by;
    }

    // Held by reference: the table must outlive the splitter.
    const pack_table& table_;
    std::size_t index_ = 0;
    std::uint64_t position_ = 0;
    sha256_hasher hasher_;
    std::vector<std::string> digests_;
};

// Tells the sides apart because store_file blames the source for one and the files folder for the
// other.
enum class copy_failure {
    none,
    reading,
    writing
};

// A null `out` only digests, and a null `table` leaves the sheet digests empty. Sizes are added to
// `stored`, so it must come in fresh.
copy_failure copy_hashing(std::FILE* in, std::FILE* out, const pack_table* table, stored_file& stored,
                          const std::function<void(std::uint64_t)>& digested) {
    std::vector<char> buffer(1 << 20);
    sha256_hasher whole;
    std::optional<sheet_splitter> sheets;
    if (table) sheets.emplace(*table);
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        if (got > 0) {
            whole.update(buffer.data(), got);
            if (sheets) sheets->feed(buffer.data(), got);
            if (out && std::fwrite(buffer.data(), 1, got, out) != got) return copy_failure::writing;
            stored.size += got;
            if (digested) digested(got);
        }
        // fread falls short only at the end or on an error, which ferror tells apart below. A file
        // that fills the buffer exactly takes one more read, of 0 bytes.
        if (got < buffer.size()) break;
    }
    if (std::ferror(in)) return copy_failure::reading;
    stored.sha256 = finish_hex(whole);
    if (sheets) stored.sheet_digests = sheets->take_digests();
    return copy_failure::none;
}

}  // namespace

std::string stored_path(const std::string& sha256) {
    return "files/" + sha256;
}

bool stored_copy_matches(const std::filesystem::path& stored, const stored_file& file) {
    std::error_code error;
    // symlink_status does not follow links, so a link at the name never counts as the stored copy,
    // even if its target has the right bytes.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(stored, error))) return false;
    const std::uintmax_t size = std::filesystem::file_size(stored, error);
    // The size is compared first, so a copy of another length is not read through.
    return !error && size == file.size && file_sha256(stored) == file.sha256;
}

std::filesystem::path unique_temporary(const std::filesystem::path& path) {
    // Two runs (or two threads) never share a scratch name, so neither writes through the other's.
    static std::atomic<std::uint64_t> counter{0};
    // Drawn once per process; the counter then tells apart the names made within it.
    static const std::uint64_t run =
        std::random_device{}() ^ (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".incoming-%016llx-%llu", static_cast<unsigned long long>(run),
                  static_cast<unsigned long long>(++counter));
    std::filesystem::path temporary = path;
    // Appended to the full name, so the scratch file lies in the same folder as the file it will
    // replace.
    temporary += suffix;
    return temporary;
}

bool store_file(const std::filesystem::path& from, const std::filesystem::path& files_folder,
                const pack_table* table, stored_file& out, std::string& error,
                const std::function<void(std::uint64_t)>& digested) {
    // Digested first, read only: a copy already stored under its digest is left as it lies, so its
    // name keeps its file (and its time) for the upload tools that compare them.
    if (!digest_file(from, table, out, error, digested)) return false;
    const std::filesystem::path target = files_folder / out.sha256;
    if (stored_copy_matches(target, out)) return true;
    std::error_code ignored;
    // A failure here is not reported on its own: creating the scratch file then fails and gives
    // the reason.
    std::filesystem::create_directories(files_folder, ignored);
    // The publisher is told of the folder they gave, not of the scratch name inside it.
    const std::string cannot_write = "cannot write to " + path_utf8(files_folder) + ": ";
    const unique_file in(open_file(from, "rb"));
    if (!in) {
        error = "cannot open " + path_utf8(from);
        return false;
    }
    const std::filesystem::path incoming = unique_temporary(target);
    stored_file copied;
    {
        // This scope closes the scratch file before it is renamed over the target.
        const unique_file temporary(create_fresh_file(incoming));
        if (!temporary) {
            error = cannot_write + errno_reason();
            return false;
        }
        // No table and no callback: the first pass has already digested the sheets and reported
        // each byte.
        copy_failure failure = copy_hashing(in.get(), temporary.get(), nullptr, copied, {});
        // Flushed before the rename, or a crash could leave the final name on bytes that never
        // reached the disk.
        if (failure == copy_failure::none && !flush_to_disk(temporary.get())) failure = copy_failure::writing;
        if (failure != copy_failure::none) {
            // The message is built before remove_file, which may change errno.
            error = failure == copy_failure::writing
                        ? cannot_write + errno_reason()
                        : "cannot read " + path_utf8(from) + ": " + errno_reason();
            remove_file(incoming);
            return false;
        }
    }
    // The target's name comes from the first pass, so a source edited between the passes must not
    // be stored under it.
    if (copied.sha256 != out.sha256) {
        error = path_utf8(from) + " changed while it was being published";
        remove_file(incoming);
        return false;
    }
    // A copy under the name with other bytes (cut short, overwritten) is replaced in one step.
    if (!replace_file(incoming, target)) {
        error = cannot_write + file_error_reason();
        remove_file(incoming);
        return false;
    }
    return true;
}

bool digest_file(const std::filesystem::path& from, const pack_table* table, stored_file& out,
                 std::string& error, const std::function<void(std::uint64_t)>& digested) {
    // Cleared because copy_hashing adds to the size it finds.
    out = {};
    const unique_file in(open_file(from, "rb"));
    if (!in || copy_hashing(in.get(), nullptr, table, out, digested) != copy_failure::none) {
        error = "cannot read " + path_utf8(from) + ": " + errno_reason();
        return false;
    }
    return true;
}

// Reads errno as it stands, so call it before anything else that may set it.
std::string errno_reason() {
    return std::generic_category().message(errno);
}

std::string file_error_reason() {
    return std::system_category().message(last_file_error());
}

bool write_flushed_file(const std::filesystem::path& path, const std::string& text, std::string& reason) {
    bool written = false;
    {
        const unique_file out(create_fresh_file(path));
        if (!out) {
            reason = errno_reason();
            return false;
        }
        // The flush is tried only when every byte was accepted, and the reason is read before
        // closing the file can change errno.
        written =
            std::fwrite(text.data(), 1, text.size(), out.get()) == text.size() && flush_to_disk(out.get());
        if (!written) reason = errno_reason();
    }
    // Removed only after the scope above has closed the file.
    if (!written) remove_file(path);
    return written;
}

bool write_text_file(const std::filesystem::path& path, const std::string& text, std::string* reason) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    const std::filesystem::path temporary = unique_temporary(path);
    std::string why;
    // Nothing to clean up here, since write_flushed_file removes its own partial file; a failed
    // replace below leaves a complete scratch file that must be removed.
    if (!write_flushed_file(temporary, text, why)) {
        if (reason) *reason = why;
        return false;
    }
    if (replace_file(temporary, path)) return true;
    // Taken before remove_file, whose own outcome could replace the error.
    if (reason) *reason = file_error_reason();
    remove_file(temporary);
    return false;
}
