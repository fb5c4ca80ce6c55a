// Win32 implementation of environment, clocks and the system opener.

#include "platform/system.hpp"

#include "base/utf.hpp"
#include "platform/win32/errors.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

namespace halvex::platform {

std::optional<std::string> get_env(std::string_view name)
{
    // The first call answers the size with the closing NUL, the second the length without it:
    // "abc" gives 4, then 3. An empty value gives 1, then 0, and is returned as an empty string
    // rather than nullopt.
    std::wstring w = win32::to_wide(name);
    DWORD need = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
    if (need == 0) return std::nullopt;
    std::wstring value(need, L'\0');
    SetLastError(ERROR_SUCCESS);  // an empty value answers 0 without an error
    DWORD got = GetEnvironmentVariableW(w.c_str(), value.data(), need);
    if (got == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    if (got >= need) return std::nullopt;  // changed under us
    value.resize(got);
    return utf16_to_utf8(std::u16string(value.begin(), value.end()));
}

// This changes the process environment that get_env reads. The C runtime's getenv works on its own
// copy and does not see the change.
bool set_env(std::string_view name, std::string_view value)
{
    return SetEnvironmentVariableW(win32::to_wide(name).c_str(), win32::to_wide(value).c_str());
}

bool unset_env(std::string_view name)
{
    // A null value removes the variable; an empty string would leave it set but empty.
    return SetEnvironmentVariableW(win32::to_wide(name).c_str(), nullptr);
}

namespace {

// The precise wall clock in 100 ns ticks since 1970.
std::int64_t unix_ticks_now()
{
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    std::int64_t ticks
        = static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    constexpr std::int64_t epoch_ticks = 116444736000000000LL;  // 1601 -> 1970 in 100 ns
    return ticks - epoch_ticks;
}

}  // namespace

std::int64_t unix_time_ms()
{
    std::int64_t since = unix_ticks_now();
    std::int64_t ms = since / 10000;
    // Division rounds towards zero, so a time before 1970 that is no whole millisecond needs one
    // less: -1 tick divides to 0 with remainder -1 and becomes -1 ms, while -10000 ticks stay at
    // -1.
    if (since % 10000 < 0) --ms;
    return ms;
}

std::int64_t unix_time_ns()
{
    return unix_ticks_now() * 100;
}

std::int64_t monotonic_ns()
{
    // The frequency is fixed when the system starts, so one query serves the whole process.
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Whole seconds and the rest are converted apart, because the counter times 1000000000 would
    // overflow 64 bits after about 15 minutes at 10 MHz. At that rate 25000000 ticks give 2 s plus
    // 5000000 ticks, or 2500000000 ns.
    return static_cast<std::int64_t>(
        now.QuadPart / frequency * 1000000000LL + now.QuadPart % frequency * 1000000000LL / frequency);
}

std::uint32_t process_id()
{
    return GetCurrentProcessId();
}

bool process_running(std::uint32_t pid)
{
    if (pid == 0) return false;  // the idle process, never a program's
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    // No such process is an invalid parameter; a refusal means it exists.
    if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
    // A process that has ended can still be opened while somebody holds a handle to it, so opening
    // proves nothing yet. Its handle is signalled once it ends; the zero time-out looks without
    // waiting, and a wait that fails counts as running.
    DWORD waited = WaitForSingleObject(process, 0);
    CloseHandle(process);
    return waited != WAIT_OBJECT_0;
}

std::optional<std::filesystem::path> user_profile_folder()
{
    PWSTR raw = nullptr;
    HRESULT hr = SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &raw);
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(hr) && raw) folder = std::filesystem::path(std::wstring(raw));
    // The buffer belongs to the caller and is freed on failure as well; CoTaskMemFree accepts
    // null.
    CoTaskMemFree(raw);
    return folder;
}

std::filesystem::path default_common_files_folder()
{
    return L"C:\\Program Files\\Common Files";
}

PluginFolderNames plugin_folder_names()
{
    return { "CLAP", "VST3" };
}

IoResult<void> open_with_system_handler(std::string_view url)
{
    std::wstring target = win32::to_wide(url);
    // lpFile ends at the first NUL, so a longer text would open something other than what was
    // asked for.
    if (target.find(L'\0') != std::wstring::npos)
        return std::unexpected(io_error(IoErrorKind::InvalidInput, "URL contains a null character"));
    // Shell handlers may need COM on this thread. If the thread already uses another threading
    // model this fails and the launch goes on with COM as it is; only a successful call, which
    // includes "already initialised", is balanced below.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW info {};
    info.cbSize = sizeof info;
    // NOASYNC: return only once the launch has completed.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWNORMAL;
    BOOL ok = ShellExecuteExW(&info);
    // Read before CoUninitialize, which may change the thread's last error.
    DWORD err = GetLastError();
    if (SUCCEEDED(com)) CoUninitialize();
    if (!ok) return std::unexpected(win32::error_from(err));
    return {};
}

[[noreturn]] void end_process_now(int status)
{
    // TerminateProcess skips the C runtime's own flushing, so text still buffered would be lost
    // without these two calls.
    std::fflush(stdout);
    std::fflush(stderr);
    // Unlike ExitProcess, no DLL or CRT shutdown code runs under the
    // threads that are still working.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    std::abort();  // not reached
}

bool running_under_wine()
{
    // Wine's ntdll exports this extra function and the Windows one does not. GetModuleHandleW adds
    // no reference, so there is nothing to release.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace halvex::platform
