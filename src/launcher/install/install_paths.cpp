/*
 * Builds the paths and command lines shared by installation and removal, and judges their input:
 * which folder may be deleted and which process id an option names. It is pure string work that
 * touches neither disk nor registry.
 */
#include "launcher/install/install_paths.h"

#include <cstdint>
#include <cwchar>

std::wstring installed_launcher(const std::wstring& install_folder) {
    return install_folder + L"Torvale.exe";
}

std::wstring uninstall_command(const std::wstring& install_folder) {
    return L"\"" + installed_launcher(install_folder) + L"\" --uninstall";
}

std::wstring finish_removal_arguments(unsigned long process_id) {
    // The option's 19 characters, at most 10 digits of a 32-bit id and the terminating zero take
    // 30 of the 64.
    wchar_t arguments[64];
    std::swprintf(arguments, 64, L"--finish-uninstall=%lu", process_id);
    return arguments;
}

bool is_deletable_install_folder(std::wstring_view folder) {
    constexpr std::wstring_view last_part = L"\\Torvale\\";
    if (!folder.ends_with(last_part)) return false;
    // "C:\Games\Torvale\" leaves the base "C:\Games" and passes; "C:\Torvale\" leaves "C:" and is
    // refused, as is "\Torvale\", whose base is empty.
    const std::wstring_view base = folder.substr(0, folder.size() - last_part.size());
    const bool letter =
        base.size() >= 1 && ((base[0] >= L'A' && base[0] <= L'Z') || (base[0] >= L'a' && base[0] <= L'z'));
    // "C:\x" at least: a drive's root itself is no user's folder.
    const bool on_drive = letter && base.size() >= 4 && base[1] == L':' && base[2] == L'\\';
    // "\\server\share" at least.
    const bool on_share = base.size() >= 5 && base.starts_with(L"\\\\") && base[2] != L'\\' &&
                          base.find(L'\\', 3) != std::wstring_view::npos;
    return on_drive || on_share;
}

unsigned long finish_removal_process_id(std::wstring_view option_value) {
    // Process ids are 32-bit on the platform, whatever the width of unsigned long here.
    constexpr std::uint32_t largest = 0xFFFFFFFFu;
    std::uint32_t value = 0;
    for (const wchar_t c : option_value) {
        if (c < L'0' || c > L'9') break;
        const auto digit = static_cast<std::uint32_t>(c - L'0');
        // Tests before multiplying, so value never wraps: after 429496729 a digit 5 still fits, a
        // 6 returns the largest.
        if (value > (largest - digit) / 10) return largest;
        value = value * 10 + digit;
    }
    return value;
}
