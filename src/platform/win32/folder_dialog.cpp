// The folder dialog on Windows: the system's IFileOpenDialog picking
// folders, on a COM apartment of the calling thread.

#include "platform/folder_dialog.hpp"

#include "platform/win32/errors.hpp"

#include <windows.h>

#include <cstdio>
#include <objbase.h>
#include <shobjidl.h>

namespace halvex::platform {
namespace {

// Holds one COM reference and releases it on every way out, so the early returns below need no
// cleanup.
template <typename T> struct Released {
    T* p = nullptr;
    ~Released()
    {
        if (p) p->Release();
    }
};

IoError dialog_failed(std::string_view what, HRESULT hr)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return io_error(IoErrorKind::Other,
        "No folder chooser could be shown: tried the system folder dialog, which " + std::string(what) + " (error "
            + code + ").");
}

IoResult<std::optional<std::filesystem::path>> run_dialog(const FolderDialog& dialog)
{
    Released<IFileOpenDialog> picker;
    if (HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&picker.p));
        FAILED(hr))
        return std::unexpected(dialog_failed("could not be created", hr));
    FILEOPENDIALOGOPTIONS options = 0;
    picker.p->GetOptions(&options);
    picker.p->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    picker.p->SetTitle(win32::to_wide(dialog.title).c_str());
    if (dialog.start) {
        Released<IShellItem> start;
        if (SUCCEEDED(SHCreateItemFromParsingName(dialog.start->c_str(), nullptr, IID_PPV_ARGS(&start.p))))
            picker.p->SetFolder(start.p);
    }
    if (HRESULT hr = picker.p->Show(nullptr); FAILED(hr)) {
        if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::nullopt;
        return std::unexpected(dialog_failed("could not be shown", hr));
    }
    Released<IShellItem> result;
    if (FAILED(picker.p->GetResult(&result.p))) return std::nullopt;
    PWSTR path = nullptr;
    if (FAILED(result.p->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return std::nullopt;
    std::filesystem::path chosen(path);
    CoTaskMemFree(path);
    return chosen;
}

}  // namespace

IoResult<std::optional<std::filesystem::path>> show_folder_dialog(const FolderDialog& dialog)
{
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    auto chosen = run_dialog(dialog);
    if (SUCCEEDED(init)) CoUninitialize();
    return chosen;
}

}  // namespace halvex::platform
