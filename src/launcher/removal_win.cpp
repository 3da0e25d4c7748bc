#include "launcher/install.h"

#include <climits>

int run_removal(const std::wstring& install_folder)
{
    (void)install_folder;
    return 0;
}

int run_finish_removal(unsigned long process_id, const std::wstring& install_folder)
{
    (void)process_id;
    (void)install_folder;
    return 0;
}

unsigned long process_id_from(std::wstring_view option_value)
{
    unsigned long value = 0;
    for (wchar_t c : option_value) {
        if (c < L'0' || c > L'9') {
            break;
        }
        const unsigned long digit = static_cast<unsigned long>(c - L'0');
        if (value > (ULONG_MAX - digit) / 10) {
            return ULONG_MAX;  // as wcstoul does when the number does not fit
        }
        value = value * 10 + digit;
    }
    return value;
}
