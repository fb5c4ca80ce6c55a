// The folder dialog on Linux: the desktop portal's FileChooser over D-Bus,
// and zenity when no portal answers. Both wait with a limit.

#include "platform/folder_dialog.hpp"

#include "platform/random.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gio/gio.h>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace halvex::platform {
namespace {

// However long the user leaves a dialog open, the thread ends some day.
constexpr auto dialog_limit = std::chrono::hours(1);
// OpenFile replies before the user has chosen, so this bounds the portal's reply and not the time
// the dialog stays open.
constexpr int portal_call_ms = 10'000;
constexpr std::size_t zenity_output_limit = 64 * 1024;

template <typename T> struct GFree {
    void operator()(T* p) const { g_object_unref(p); }
};

// What the portal answered: no answer at all, or the Response.
enum class PortalOutcome { NoPortal, Cancelled, Chosen };
struct PortalAnswer {
    PortalOutcome outcome = PortalOutcome::NoPortal;
    std::filesystem::path path;
    std::string why_none;  // NoPortal: what went wrong
};

// Takes ownership of the error and frees it, so the message is copied first; a null error is
// accepted.
std::string gerror_text(GError* error)
{
    std::string text = error && error->message ? error->message : "no reason given";
    if (error) g_error_free(error);
    return text;
}

// Cancelled from the start, so a time-out or a response without a usable folder counts as a cancel
// and does not lead on to zenity.
struct ResponseWait {
    bool done = false;
    PortalAnswer answer { PortalOutcome::Cancelled, {} };
};

void on_response(
    GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data)
{
    auto* wait = static_cast<ResponseWait*>(data);
    wait->done = true;
    guint32 response = 2;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    // With "^a&s" the array is ours but its strings belong to `results`, so g_free releases just
    // the array and `results` is released last.
    const gchar** uris = nullptr;
    if (response == 0 && results && g_variant_lookup(results, "uris", "^a&s", &uris) && uris && uris[0]) {
        // Decodes percent escapes (%20 becomes a space) and gives null for a URI that is not a
        // file one, which leaves the answer Cancelled.
        if (gchar* file = g_filename_from_uri(uris[0], nullptr, nullptr)) {
            wait->answer = { PortalOutcome::Chosen, std::filesystem::path(file) };
            g_free(file);
        }
    }
    g_free(uris);
    if (results) g_variant_unref(results);
}

// Eight random bytes give 16 hex digits (0x3f adds "3f"), characters a D-Bus object path allows,
// since the token becomes the last part of the Request's path.
std::string random_token()
{
    std::string token = "halvex_";
    for (unsigned char b : random_bytes(8)) {
        token += "0123456789abcdef"[b >> 4];
        token += "0123456789abcdef"[b & 15];
    }
    return token;
}

// Returns a floating reference, which the D-Bus call consumes, so the caller does not release it;
// g_variant_new likewise uses up the builder.
GVariant* open_file_arguments(const PortalFolderRequest& r)
{
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(r.handle_token.c_str()));
    g_variant_builder_add(&options, "{sv}", "directory", g_variant_new_boolean(r.directory));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(r.modal));
    if (r.current_folder)  // a byte string with its NUL
        g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(r.current_folder->c_str()));
    return g_variant_new("(ssa{sv})", r.parent_window.c_str(), r.title.c_str(), &options);
}

PortalAnswer ask_portal(const FolderDialog& dialog)
{
    // A context of this thread's own, so the signal is delivered here.
    GMainContext* context = g_main_context_new();
    // Must come before the subscriptions: GDBus delivers a signal to the context that was the
    // thread's default when it was subscribed.
    g_main_context_push_thread_default(context);
    PortalAnswer answer;
    GError* bus_error = nullptr;
    std::unique_ptr<GDBusConnection, GFree<GDBusConnection>> bus { g_bus_get_sync(
        G_BUS_TYPE_SESSION, nullptr, &bus_error) };
    if (!bus) answer.why_none = "the desktop portal: no session bus (" + gerror_text(bus_error) + ")";
    if (bus) {
        const gchar* unique = g_dbus_connection_get_unique_name(bus.get());
        PortalFolderRequest request = portal_folder_request(dialog, unique ? unique : "", random_token());
        ResponseWait wait;
        // Subscribed before the call, so that a quick answer is not missed.
        guint subscription = g_dbus_connection_signal_subscribe(bus.get(), "org.freedesktop.portal.Desktop",
            "org.freedesktop.portal.Request", "Response", request.request_path.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE, on_response, &wait, nullptr);
        GError* call_error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus.get(), "org.freedesktop.portal.Desktop",
            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.FileChooser", "OpenFile",
            open_file_arguments(request), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, portal_call_ms, nullptr,
            &call_error);
        if (!reply) answer.why_none = "the desktop portal did not answer (" + gerror_text(call_error) + ")";
        if (reply) {
            const gchar* handle = nullptr;
            g_variant_get(reply, "(&o)", &handle);
            guint other = 0;
            // Older portals may name the Request otherwise: listen there too.
            if (handle && request.request_path != handle)
                other = g_dbus_connection_signal_subscribe(bus.get(), "org.freedesktop.portal.Desktop",
                    "org.freedesktop.portal.Request", "Response", handle, nullptr, G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE,
                    on_response, &wait, nullptr);
            // Copied, because `handle` points into the reply, which is released next.
            std::string handle_path = handle ? handle : request.request_path;
            g_variant_unref(reply);
            auto deadline = std::chrono::steady_clock::now() + dialog_limit;
            while (!wait.done && std::chrono::steady_clock::now() < deadline) {
                // Does not block, so the deadline is tested between turns; with nothing to
                // dispatch it sleeps 20 ms.
                if (!g_main_context_iteration(context, FALSE)) g_usleep(20'000);
            }
            // Past the deadline the dialog may still be on screen; Close asks the portal to take
            // it down, and the outcome of that call is ignored.
            if (!wait.done)
                g_dbus_connection_call_sync(bus.get(), "org.freedesktop.portal.Desktop", handle_path.c_str(),
                    "org.freedesktop.portal.Request", "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, portal_call_ms,
                    nullptr, nullptr);
            // Both subscriptions hold the address of `wait`, so they end before it leaves scope.
            if (other) g_dbus_connection_signal_unsubscribe(bus.get(), other);
            answer = wait.answer;
        }
        g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return answer;
}

IoError zenity_failed(std::string why)
{
    return io_error(IoErrorKind::Other, "zenity " + why);
}

// zenity prints the chosen folder and a line feed, and exits 0; 1 when
// cancelled. An error when it could not be run at all.
IoResult<std::optional<std::filesystem::path>> ask_zenity(const FolderDialog& dialog)
{
    std::vector<std::string> args = zenity_folder_arguments(dialog);
    // An argv string ends at its first NUL, so zenity would get a shortened title or folder; it is
    // not started, and the result is that of a cancel.
    for (const auto& a : args)
        if (a.find('\0') != std::string::npos) return std::nullopt;
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::unexpected(zenity_failed("could not be started (no pipe)"));
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // dup2 leaves close-on-exec off on the copy, so zenity keeps its standard output while the
    // pipe's original descriptors close in it.
    posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    ::close(out[1]);
    // posix_spawnp returns the error number itself and need not set errno.
    if (rc != 0) {
        ::close(out[0]);
        return std::unexpected(zenity_failed(std::string("could not be started (") + std::strerror(rc) + ")"));
    }
    std::string output;
    auto deadline = std::chrono::steady_clock::now() + dialog_limit;
    bool timed_out = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd p { out[0], POLLIN, 0 };
        // Waits at most a minute a turn: with an hour left, 3,600,000 ms is cut to 60,000, and a
        // turn without data goes back to the deadline test.
        int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[4096];
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // 0 is the end of the output, which can arrive only because our own copy of the writing
        // end was closed above.
        if (n <= 0) break;
        // Tested before appending, so `output` stays within 65,536 bytes: with 65,000 held, a read
        // of 537 or more gives up.
        if (output.size() + static_cast<std::size_t>(n) > zenity_output_limit) {
            timed_out = true;  // not a path: give up on it
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (timed_out) ::kill(pid, SIGTERM);
    int status = 0;
    // Reaps the child, after a kill too, so that no zombie stays behind; an interrupted wait is
    // repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    // Comes before the status is looked at, since our own SIGTERM would otherwise be reported as
    // zenity's failure.
    if (timed_out) return std::nullopt;
    // 1 is a cancel; other statuses are zenity's own failures (no display).
    if (!WIFEXITED(status)) return std::unexpected(zenity_failed("was ended by a signal"));
    if (WEXITSTATUS(status) == 1) return std::nullopt;
    if (WEXITSTATUS(status) != 0)
        return std::unexpected(zenity_failed("exited with status " + std::to_string(WEXITSTATUS(status))));
    // Removes one line feed, the one zenity adds: a folder whose name ends in a line feed keeps
    // its own.
    if (output.ends_with('\n')) output.pop_back();
    if (output.empty()) return std::nullopt;
    return std::filesystem::path(output);
}

}  // namespace

IoResult<std::optional<std::filesystem::path>> show_folder_dialog(const FolderDialog& dialog)
{
    PortalAnswer answer = ask_portal(dialog);
    if (answer.outcome == PortalOutcome::Chosen) return answer.path;
    // Stops here, or a user who dismissed the portal's dialog would be shown a second one.
    if (answer.outcome == PortalOutcome::Cancelled) return std::nullopt;
    auto zenity = ask_zenity(dialog);
    if (zenity) return zenity;
    // Reached only with the outcome NoPortal, for which ask_portal has set `why_none`, whether the
    // bus or the reply was lacking.
    return std::unexpected(io_error(IoErrorKind::NotFound,
        "No folder chooser could be shown: tried " + answer.why_none + ", then " + zenity.error().message + "."));
}

}  // namespace halvex::platform
