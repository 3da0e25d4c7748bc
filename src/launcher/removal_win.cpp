/*
 * Both removal modes return 0 at once and leave the folder and process alone.
 */
#include "launcher/install.h"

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
