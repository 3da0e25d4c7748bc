/*
 * Writes "Torvale.lnk" shell links through COM and works out their two places, the programs folder
 * and the desktop. Raw pointers from the system go into unique_ptr owners with their own deleters,
 * so each is given back on every way out.
 */
#include "launcher/shortcut_win.h"

#include "launcher/command_line.h"

#include <memory>
#include <vector>

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so Release needs no check.
struct com_release {
    void operator()(IUnknown* object) const { object->Release(); }
};

template <typename Interface>
using com_owner = std::unique_ptr<Interface, com_release>;

struct task_memory_free {
    void operator()(wchar_t* text) const noexcept { CoTaskMemFree(text); }
};

std::wstring link_in(const KNOWNFOLDERID& id)
{
    wchar_t* raw = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &raw);
    // Owned before the result is looked at, because the caller must free the text even when the
    // call fails; CoTaskMemFree accepts null.
    const std::unique_ptr<wchar_t, task_memory_free> owned(raw);
    if (FAILED(result) || raw == nullptr || *raw == L'\0')
        return {};
    return std::wstring(raw) + L"\\Torvale.lnk";
}

}  // namespace

void make_shortcut(const std::wstring& link, const std::wstring& target)
{
    IShellLinkW* made = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&made)))
        || !made) {
        return;
    }
    // Takes over the reference CoCreateInstance returned, without adding one.
    const com_owner<IShellLinkW> shell_link(made);
    const std::wstring folder = folder_of(target);
    shell_link->SetPath(target.c_str());
    shell_link->SetWorkingDirectory(folder.c_str());
    shell_link->SetDescription(L"Torvale");
    shell_link->SetIconLocation(target.c_str(), 0);

    // QueryInterface adds a reference of its own, so this second pointer needs its own owner.
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))
        && persist) {
        const com_owner<IPersistFile> file(persist);
        file->Save(link.c_str(), TRUE);
    }
}

std::vector<std::wstring> shortcut_paths()
{
    std::vector<std::wstring> links;
    for (const KNOWNFOLDERID* folder : {&FOLDERID_Programs, &FOLDERID_Desktop}) {
        std::wstring link = link_in(*folder);
        // A folder the system did not give is skipped, so the list may hold two, one or no paths.
        if (!link.empty())
            links.push_back(std::move(link));
    }
    return links;
}
