/*
 * Seals the proxy login into a file with DPAPI and opens it again. Saving joins user and password
 * with ":", and loading hands the opened text to split_proxy_login. Both directions must use the
 * same purpose text as entropy, so changing it makes files already saved impossible to open.
 */
#include "launcher/core/saved_proxy_login.h"

#include "common/files.h"
#include "launcher/core/folders.h"
#include "release/launcher_names.h"

#include <windows.h>

#include <dpapi.h>

#include <memory>
#include <string>

namespace {

// Ties the sealed bytes to this one use: another program of the same user that unseals blobs
// blindly does not open this one without knowing it.
constexpr char purpose[] = "Torvale proxy login";

// DPAPI allocates its output with LocalAlloc, so it must go back through LocalFree.
struct local_closer {
    void operator()(BYTE* bytes) const noexcept { LocalFree(bytes); }
};
using local_bytes = std::unique_ptr<BYTE, local_closer>;

// Clears a text that held a password before it goes back to the heap.
struct wiped_text {
    std::string text;
    ~wiped_text() { SecureZeroMemory(text.data(), text.size()); }
};

// The blob only borrows the string's bytes, so the string must outlive it. The const_cast is there
// because DATA_BLOB has no const form; DPAPI only reads its inputs.
DATA_BLOB blob_of(const std::string& bytes) {
    return {static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

}  // namespace

std::filesystem::path saved_proxy_login_path() {
    return std::filesystem::path(player_data_folder + saved_proxy_login_name);
}

bool save_proxy_login(const std::filesystem::path& file, const proxy_login& login) {
    const wiped_text plain{login.user + ":" + login.password};
    const std::string entropy_bytes(purpose);
    DATA_BLOB in = blob_of(plain.text);
    DATA_BLOB entropy = blob_of(entropy_bytes);
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    const local_bytes sealed(out.pbData);
    std::error_code ignored;
    // A failure here is not reported by itself; without the folder, the write below fails.
    std::filesystem::create_directories(file.parent_path(), ignored);
    return write_state_file(file, temporary_of(file),
                            std::string_view(reinterpret_cast<const char*>(out.pbData), out.cbData));
}

std::optional<proxy_login> load_proxy_login(const std::filesystem::path& file) {
    std::string sealed;
    if (!read_whole_file(file, sealed) || sealed.empty()) return std::nullopt;
    const std::string entropy_bytes(purpose);
    DATA_BLOB in = blob_of(sealed);
    DATA_BLOB entropy = blob_of(entropy_bytes);
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    const local_bytes opened(out.pbData);
    const wiped_text plain{std::string(reinterpret_cast<const char*>(out.pbData), out.cbData)};
    // The text is copied out first, then DPAPI's buffer is cleared before local_bytes frees it.
    // The copy is cleared by wiped_text.
    SecureZeroMemory(out.pbData, out.cbData);
    return split_proxy_login(plain.text);
}

bool forget_saved_proxy_login(const std::filesystem::path& file) {
    // An interrupted save can leave a sealed login under the temporary name, so that goes too.
    remove_file(temporary_of(file));
    std::error_code error;
    // exists also gives false when the check itself fails; error is then set and the result is
    // false, not "gone".
    return !std::filesystem::exists(file, error) ? !error : remove_file(file);
}
