/*
 * Makes the shell links and names the places they belong. Installation and removal both take their
 * paths from shortcut_paths, so what one writes the other deletes. COM objects and the folder text
 * are held by owners that free them on every return.
 */
#include "launcher/install/shortcut_win.h"

#include "launcher/core/command_line.h"
#include "launcher/win32/com_ptr.h"
#include "launcher/win32/task_text_win.h"

#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <vector>

namespace {

// KF_FLAG_CREATE makes a missing folder. The empty result stands for no folder; without it the
// link would become "\Torvale.lnk", at the current drive's root.
std::wstring link_in(const KNOWNFOLDERID& id) {
    const task_text folder = take_task_text(
        [&id](wchar_t** out) { return SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, out); });
    if (!folder || *folder == L'\0') return {};
    return std::wstring(folder.get()) + L"\\Torvale.lnk";
}

}  // namespace

void make_shortcut(const std::wstring& link, const std::wstring& target) {
    com_ptr<IShellLinkW> shell_link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(shell_link.put()))) ||
        !shell_link)
        return;
    const std::wstring folder = folder_of(target);
    shell_link->SetPath(target.c_str());
    shell_link->SetWorkingDirectory(folder.c_str());
    shell_link->SetDescription(L"Torvale");
    shell_link->SetIconLocation(target.c_str(), 0);

    // The same object is asked for its file interface, since IShellLinkW only holds the settings;
    // nothing reaches the disk before Save.
    com_ptr<IPersistFile> file;
    if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()))) && file)
        file->Save(link.c_str(), TRUE);
}

std::vector<std::wstring> shortcut_paths() {
    std::vector<std::wstring> links;
    for (const KNOWNFOLDERID* folder : {&FOLDERID_Programs, &FOLDERID_Desktop}) {
        std::wstring link = link_in(*folder);
        if (!link.empty()) links.push_back(std::move(link));
    }
    return links;
}
