#include "launcher/install.h"

int run_installation(std::wstring_view argument_tail, const std::wstring& install_folder)
{
    // Filled in once the folder layout and process start land beside it.
    (void)argument_tail;
    (void)install_folder;
    return 1;
}
