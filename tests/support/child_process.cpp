/*
 * Starts a program with its standard output tied to a pipe, then reads lines from that pipe and
 * ends or awaits the child. Windows and POSIX have separate implementations over the same state.
 * The constructor sets started_ last, so a failed pipe or spawn shows up as started() being false,
 * not as an exception. Both kill and wait set reaped_, which tells the destructor that no child is
 * left to end.
 */
#include "support/child_process.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace halvex::test {

#ifdef _WIN32

namespace {
// CreateProcessW takes a single command line, so each argument is quoted to keep its spaces from
// splitting it.
std::wstring quote(const std::wstring& arg)
{
    std::wstring out = L"\"";
    for (wchar_t c : arg) {
        if (c == L'"') out += L'\\';
        out += c;
    }
    return out + L"\"";
}
}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args)
{
    SECURITY_ATTRIBUTES sa { sizeof sa, nullptr, TRUE };
    HANDLE read_end, write_end;
    if (!CreatePipe(&read_end, &write_end, &sa, 0)) return;
    // The security attributes make both pipe ends inheritable. The read end belongs to the parent,
    // so it is taken out of what the child inherits.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    std::wstring cmd = quote(program.wstring());
    for (const auto& a : args)
        cmd += L" " + quote(std::filesystem::path(a).wstring());
    STARTUPINFOW si {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write_end;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi {};
    BOOL ok = CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // The parent must drop its own write end. While it is open, ReadFile would keep waiting after
    // the child has gone instead of reporting the end.
    CloseHandle(write_end);
    if (!ok) {
        CloseHandle(read_end);
        return;
    }
    CloseHandle(pi.hThread);
    process_ = reinterpret_cast<std::intptr_t>(pi.hProcess);
    out_ = reinterpret_cast<std::intptr_t>(read_end);
    started_ = true;
}

ChildProcess::~ChildProcess()
{
    // A child nobody waited for is killed here, so a test that fails early leaves no process
    // behind.
    if (started_ && !reaped_) kill();
    if (out_ != -1) CloseHandle(reinterpret_cast<HANDLE>(out_));
    if (process_ != -1) CloseHandle(reinterpret_cast<HANDLE>(process_));
}

// A read may bring several lines or part of one, so buffer_ carries the rest over to the next
// call. Text without a line end is not returned.
std::optional<std::string> ChildProcess::read_line()
{
    for (;;) {
        auto nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            // Text-mode output on Windows ends its lines with "\r\n".
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        char chunk[256];
        DWORD got = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(out_), chunk, sizeof chunk, &got, nullptr) || got == 0)
            return std::nullopt;
        buffer_.append(chunk, got);
    }
}

void ChildProcess::kill()
{
    if (!started_ || reaped_) return;
    // Termination only begins here; the wait below makes sure the process is gone on return. The 9
    // becomes its exit code.
    TerminateProcess(reinterpret_cast<HANDLE>(process_), 9);
    WaitForSingleObject(reinterpret_cast<HANDLE>(process_), INFINITE);
    reaped_ = true;
}

std::uint32_t ChildProcess::pid() const
{
    return started_ ? GetProcessId(reinterpret_cast<HANDLE>(process_)) : 0;
}

int ChildProcess::wait()
{
    if (!started_) return -1;
    WaitForSingleObject(reinterpret_cast<HANDLE>(process_), INFINITE);
    reaped_ = true;
    DWORD code = 0;
    GetExitCodeProcess(reinterpret_cast<HANDLE>(process_), &code);
    return static_cast<int>(code);
}

#else

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args)
{
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the write end becomes descriptor 1, its standard output. Standard input and
    // standard error are inherited unchanged.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> all { program.string() };
    all.insert(all.end(), args.begin(), args.end());
    // These pointers refer to the strings in `all`, which must therefore be complete by now and
    // stay alive until the spawn returns.
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent's write end is closed next, whether or not the spawn worked; otherwise read would
    // never see the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return;
    }
    process_ = pid;
    out_ = fds[0];
    started_ = true;
}

ChildProcess::~ChildProcess()
{
    if (started_ && !reaped_) kill();
    if (out_ != -1) ::close(static_cast<int>(out_));
}

std::optional<std::string> ChildProcess::read_line()
{
    for (;;) {
        auto nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return line;
        }
        char chunk[256];
        ssize_t got = ::read(static_cast<int>(out_), chunk, sizeof chunk);
        // Zero is the end of the output and a negative value a read error; both end the lines.
        if (got <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(got));
    }
}

void ChildProcess::kill()
{
    // Once the child is reaped, the system may give its pid to another process, so no signal may
    // be sent after that.
    if (!started_ || reaped_) return;
    ::kill(static_cast<pid_t>(process_), SIGKILL);
    int status;
    ::waitpid(static_cast<pid_t>(process_), &status, 0);
    reaped_ = true;
}

std::uint32_t ChildProcess::pid() const
{
    return started_ ? static_cast<std::uint32_t>(process_) : 0;
}

int ChildProcess::wait()
{
    if (!started_) return -1;
    int status = 0;
    ::waitpid(static_cast<pid_t>(process_), &status, 0);
    reaped_ = true;
    // A child ended by a signal has no exit code and gives -1, the same as one that never started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

}  // namespace halvex::test
