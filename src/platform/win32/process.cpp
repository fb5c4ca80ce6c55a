// Win32 child processes: CreateProcessW with a quoted command line and only
// the standard streams inherited.

#include "platform/process.hpp"

#include "base/try.hpp"
#include "platform/path_text.hpp"
#include "platform/win32/errors.hpp"
#include "platform/windows_command_line.hpp"

#include <windows.h>

#include <vector>

namespace halvex::platform {

namespace {

HANDLE h_of(std::intptr_t v)
{
    return reinterpret_cast<HANDLE>(v);
}

// Inheritable duplicates of this process's standard handles, so that the
// child gets exactly these: every other inheritable handle (sockets are
// inheritable by default) stays out through the handle list.
class InheritedStreams {
public:
    // Each stream is handled on its own: one that is missing or cannot be duplicated keeps a null
    // slot in handles_ and adds nothing to list_. With only output and error present, handles_ is
    // { null, out, err } and list_ holds two handles.
    InheritedStreams()
    {
        const DWORD ids[3] = { STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE };
        for (int i = 0; i < 3; ++i) {
            HANDLE own = GetStdHandle(ids[i]);
            if (own == nullptr || own == INVALID_HANDLE_VALUE) continue;
            HANDLE dup = nullptr;
            // TRUE makes the duplicate inheritable, which a handle must be to appear in the handle
            // list. The process's own handle keeps its inheritance setting.
            if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &dup, 0, TRUE, DUPLICATE_SAME_ACCESS))
                continue;  // that stream is simply not passed on
            handles_[i] = dup;
            list_.push_back(dup);
        }
    }
    ~InheritedStreams()
    {
        // Closes only this process's duplicates; a started child has its own inherited copies.
        for (HANDLE h : list_)
            CloseHandle(h);
    }
    InheritedStreams(const InheritedStreams&) = delete;
    InheritedStreams& operator=(const InheritedStreams&) = delete;

    HANDLE handle(int i) const { return handles_[i]; }
    std::vector<HANDLE>& list() { return list_; }

private:
    HANDLE handles_[3] = { nullptr, nullptr, nullptr };
    std::vector<HANDLE> list_;
};

class AttributeList {
public:
    // The list stores a pointer to the handle array, not a copy, so the vector must neither change
    // nor be destroyed while the list is in use.
    IoResult<void> init_with_handles(std::vector<HANDLE>& handles)
    {
        SIZE_T size = 0;
        // This call is expected to fail: with a null list it only reports the bytes needed for one
        // attribute. The second call's result is the one that counts.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return std::unexpected(win32::last_error());
        // Set only after initialisation succeeded, so the destructor never deletes a list that was
        // not set up, yet still deletes one whose update fails below.
        list_ = list;
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                handles.size() * sizeof(HANDLE), nullptr, nullptr))
            return std::unexpected(win32::last_error());
        return {};
    }
    ~AttributeList()
    {
        if (list_) DeleteProcThreadAttributeList(list_);
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<std::byte> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

// The program is named twice: as the application path, which decides what runs, and at the start
// of the quoted command line. Conversion is strict, so a path with an unpaired surrogate gives
// InvalidInput before any handle is duplicated.
IoResult<Process> Process::start(const std::filesystem::path& program, std::span<const std::string> args)
{
    auto program_text = path_to_utf8(program);
    if (!program_text) return std::unexpected(io_error(IoErrorKind::InvalidInput, "Program path is not valid Unicode"));
    auto line = windows_command_line(*program_text, args);
    if (!line) return std::unexpected(io_error(IoErrorKind::InvalidInput, "Command line cannot be written"));
    std::wstring application = program.wstring();
    std::wstring command = win32::to_wide(*line);

    // Declared before attributes so that it is destroyed after it: the attribute list points into
    // this object's vector.
    InheritedStreams streams;
    AttributeList attributes;
    STARTUPINFOEXW info {};
    info.StartupInfo.cb = sizeof(STARTUPINFOW);
    DWORD flags = 0;
    // With no stream to pass on, inheritance is switched off altogether and the plain STARTUPINFOW
    // size is used, since there is no attribute list to announce.
    bool inherit = !streams.list().empty();
    if (inherit) {
        TRY(attributes.init_with_handles(streams.list()));
        // The larger size and EXTENDED_STARTUPINFO_PRESENT belong together: they tell
        // CreateProcessW that lpAttributeList follows the basic structure.
        info.StartupInfo.cb = sizeof info;
        info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        info.StartupInfo.hStdInput = streams.handle(0);
        info.StartupInfo.hStdOutput = streams.handle(1);
        info.StartupInfo.hStdError = streams.handle(2);
        info.lpAttributeList = attributes.get();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION pi {};
    // No environment block and no folder: the child inherits both.
    if (!CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, inherit ? TRUE : FALSE, flags, nullptr,
            nullptr, &info.StartupInfo, &pi))
        return std::unexpected(win32::last_error());
    Process process;
    process.process_ = reinterpret_cast<std::intptr_t>(pi.hProcess);
    process.thread_ = reinterpret_cast<std::intptr_t>(pi.hThread);
    return process;
}

IoResult<bool> Process::try_wait()
{
    // A zero timeout polls without blocking. An ended process stays signalled, so later calls
    // return true again while the handle is open.
    switch (WaitForSingleObject(h_of(process_), 0)) {
    case WAIT_OBJECT_0:
        return true;
    case WAIT_TIMEOUT:
        return false;
    default:
        return std::unexpected(win32::last_error());
    }
}

IoResult<void> Process::wait()
{
    if (WaitForSingleObject(h_of(process_), INFINITE) != WAIT_OBJECT_0) return std::unexpected(win32::last_error());
    return {};
}

IoResult<std::uint32_t> Process::exit_code() const
{
    DWORD code = 0;
    // Call after wait() or a true try_wait(): for a running child this succeeds with STILL_ACTIVE
    // (259), which looks like an ordinary exit code.
    if (!GetExitCodeProcess(h_of(process_), &code)) return std::unexpected(win32::last_error());
    return static_cast<std::uint32_t>(code);
}

// Releases the handles without ending the child. The value -1 marks "no handle", so a second call
// does nothing.
void Process::close()
{
    if (thread_ != -1) CloseHandle(h_of(thread_));
    if (process_ != -1) CloseHandle(h_of(process_));
    thread_ = -1;
    process_ = -1;
}

// Windows has no owner-execute mode bit to set, so the path is ignored and the call succeeds.
IoResult<void> make_owner_executable(const std::filesystem::path&)
{
    return {};
}

void write_standard_output(std::string_view bytes)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit length, so larger output goes in pieces of at most 1 GiB: 2.5
        // GiB needs at least three writes. The loop advances by what was written, which also
        // covers short writes.
        DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        // Output is best effort: a failure drops the rest without telling the caller. Stopping on
        // zero bytes written prevents an endless loop.
        if (!WriteFile(out, bytes.data(), chunk, &written, nullptr) || written == 0) return;
        bytes.remove_prefix(written);
    }
}

}  // namespace halvex::platform
