/*
 * Loads PEM key files and turns each failure into a sentence that starts with the file's path.
 * Both readers get their text from read_small_file and pass it to a PEM parser. The public reader
 * carries on past a bad file, so one call reports every bad path and the returned keys may be
 * fewer than the paths.
 */
#include "support/key_files.h"

#include "common/files.h"
#include "support/tool_args.h"

namespace {

bool read_small_file(const std::string& path, std::string& text) {
    const unique_file in(open_file(utf8_path(path), "rb"));
    if (!in) return false;
    char buffer[16384];
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, in.get());
    text.assign(buffer, got);
    // A filled buffer is refused because the file may go on past it: 16383 bytes pass, 16384 do
    // not.
    return std::ferror(in.get()) == 0 && got < sizeof buffer;
}

}  // namespace

std::vector<p256_public_key> read_public_key_files(const std::vector<std::string>& paths,
                                                   std::vector<std::string>& problems) {
    std::vector<p256_public_key> keys;
    for (const std::string& path : paths) {
        std::string text;
        p256_public_key key;
        if (!read_small_file(path, text))
            problems.push_back(path + ": cannot be read");
        else if (!parse_public_key_pem(text, key))
            problems.push_back(path + ": not a P-256 public key in PEM (openssl ec -pubout writes one)");
        else
            keys.push_back(key);
    }
    return keys;
}

bool read_private_key_file(const std::string& path, p256_private_key& key, std::string& problem) {
    std::string text;
    if (!read_small_file(path, text)) {
        problem = path + ": cannot be read";
        return false;
    }
    std::string error;
    if (!parse_private_key_pem(text, key, error)) {
        problem = path + ": " + error;
        return false;
    }
    return true;
}
