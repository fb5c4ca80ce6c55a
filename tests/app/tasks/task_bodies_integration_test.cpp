// The task bodies against the local website with real services in a
// temporary data folder, run through the real runner: the exact events each
// sends, in order, and what the UI state makes of them.

#include "app/actions.hpp"
#include "app/tasks/task_bodies.hpp"
#include "app/tasks/task_harness.hpp"
#include "files/in_use.hpp"
#include "install/targets.hpp"
#include "install/uninstall.hpp"
#include "local_state/registry.hpp"
#include "platform/path_text.hpp"
#include "self_update/installer.hpp"
#include "services/services.hpp"
#include "sign_in/memory_store.hpp"
#include "sign_in/saved_sign_in.hpp"
#include "sign_in/scripted_browser.hpp"
#include "support/devsite.hpp"
#include "support/env_override.hpp"
#include "support/headless_gui.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"
#include "support/tree_snapshot.hpp"
#include "text/base64.hpp"
#include "ui/look/fonts.hpp"
#include "ui/panels/login/login.hpp"
#include "ui/shell/containers.hpp"
#include "website/json_requests.hpp"
#include "website/service_config.hpp"
#include "website/website_requests.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace halvex {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

// The default origin of a Machine. Tests append a path such as /s/revoke=500 to pick a scripted
// answer of the website.
std::string site()
{
    return test::devsite().http_origin();
}

// A token the website knows, with its demo releases (`options`: the
// manifest scenario of tools/devsite/routes/manifest.js).
std::string website_token(const nlohmann::json& options = nlohmann::json::object())
{
    // A failed request is recorded by EXPECT, because a function that returns a string cannot use
    // ASSERT. The caller then goes on with an empty token, and so does a reply that has no
    // access_token.
    auto reply = post_json(site(), "/test/manifest/token", options, 5s);
    EXPECT_TRUE(reply) << reply.error().message;
    return reply ? reply->value.value("access_token", "") : "";
}

// One machine: a data folder, plug-in folders, the in-memory sign-in store,
// and a runner whose events the repaint handle collects.
struct Machine {
    // Members are initialised in the order of declaration: root must come before the three paths
    // built from it, and repaint before the runner that takes its sender.
    test::TempDir root;
    std::filesystem::path data = root / "data";
    std::filesystem::path clap = root / "CLAP";
    std::filesystem::path vst3 = root / "VST3";
    std::shared_ptr<test::MemoryStore> store = std::make_shared<test::MemoryStore>();
    std::shared_ptr<test::ScriptedBrowser> browser = std::make_shared<test::ScriptedBrowser>(false);
    std::shared_ptr<Services> services;
    std::shared_ptr<test::CollectingRepaint> repaint = std::make_shared<test::CollectingRepaint>();
    test::JoiningLauncher threads;
    // The launcher given here runs a task inside the call that starts it, so the whole list of
    // events is there when apply_action returns. The services pointer is null until the
    // constructor has built them.
    TaskRunner runner { repaint->receiver.sender(), nullptr, repaint, test::in_place_launcher() };

    // Creates only the data folder; the plug-in folders are left to the first install. Both
    // formats are switched on, so an install of a demo product normally places two bundles, and
    // vst3_auto is off so that no VST3 is added on account of the hosts found on the test machine.
    explicit Machine(std::string origin = site())
    {
        auto config = service_config_new({ .origin = origin,
            .client_id = "halvex-updater",
            .manifest_key_pem = test::devsite().manifest_key_pem,
            .manifest_key_id = "built-in" });
        EXPECT_TRUE(config) << config.error().message;
        std::filesystem::create_directories(data);
        services = services_new(*config, data, store, browser);
        Settings s;
        s.clap = { clap, true };
        s.vst3 = { vst3, true };
        s.vst3_auto = false;
        services->replace_settings(s);
        runner.services = services;
    }

    // Writes the saved sign-in straight into the store without asking the website, so a token that
    // it will refuse can be planted. A second call replaces the first token.
    void sign_in(const std::string& token)
    {
        store->entries[std::string(main_entry)] = saved_sign_in_json({ std::nullopt, token, std::nullopt });
    }
    // Needed by tests that act while a task is still waiting. With the in-place launcher the
    // starting call would not return before the task ended, and the test could never release or
    // cancel it. Call it before the task is launched.
    void on_threads() { runner.launch = threads.launcher(); }
    TaskContext context(std::optional<TaskKind> kind) { return { runner, kind }; }

    // Fetches the manifest with the sign-in now in the store, so a working token must be planted
    // first. Channel All is asked for because some tests use the beta 1.3.0-beta.1. Card and
    // version must both match; otherwise the test fails and goes on with an empty Release.
    Release release(const std::string& card_id, const std::string& version)
    {
        auto manifest = fetch_manifest_signed_in(*services, ManifestChannel::All);
        EXPECT_TRUE(manifest) << manifest.error().message;
        for (const auto& r : manifest ? manifest->releases : std::vector<Release> {})
            if (r.card_id == card_id && r.version == version) return r;
        ADD_FAILURE() << card_id << " " << version;
        return {};
    }
    // Builds a row with a single version, which is also the one on offer. main_copy stays empty
    // here; request_for fills it in when the product counts as installed.
    CatalogEntry entry(const std::string& key, const std::string& name, const Release& offered)
    {
        CatalogEntry e;
        e.key = key;
        e.display_name = name;
        e.offered = offered;
        e.versions = { offered };
        return e;
    }

    // Texts come in the order they were sent, over everything collected since the last clear. A
    // test that runs two operations must clear the events in between to compare with one exact
    // list.
    std::vector<std::string> notices(LogLevel level)
    {
        std::vector<std::string> out;
        for (const auto& n : repaint->all<events::Notice>())
            if (n.level == level) out.push_back(n.text);
        return out;
    }
    // Every send was followed by its own repaint request (in-place runs).
    void expect_one_repaint_per_event()
    {
        // Expects a list of ones as long as the event list: three events must give 1, 1, 1. Two
        // events sent before one repaint request would show up as a 2. This holds only if events
        // and drained_per_repaint are cleared together.
        EXPECT_EQ(repaint->drained_per_repaint, std::vector<std::size_t>(repaint->events.size(), 1));
    }
    // Applies everything collected to `state`, as the frame does.
    void apply_to(UiState& state)
    {
        for (auto& event : repaint->events)
            apply_task_event(state, std::move(event), event_time_now());
        repaint->events.clear();
        repaint->drained_per_repaint.clear();
    }
};

// A WaitingForRelease event has two meanings. With a wait inside it says which bundle is held and
// why; with none it says that there is nothing to wait for, which also closes the dialog. Only the
// first kind counts here.
bool is_wait(const TaskEvent& e)
{
    const auto* w = std::get_if<events::WaitingForRelease>(&e);
    return w && w->wait;
}

bool is_finished(const TaskEvent& e)
{
    return std::holds_alternative<events::TaskFinished>(e);
}

// With an empty store the startup check stops after the host detection: it sends neither records
// nor a catalogue, but it still sends TaskFinished so that the state becomes free.
TEST(StartupTask, SignedInAndSignedOut)
{
    Machine in;
    in.sign_in(website_token());
    startup_check_task(in.context(TaskKind::Startup));
    EXPECT_EQ(in.repaint->names(),
        (Names { "SignedInChanged", "HostsDetected", "InstalledRecordsLoaded", "CatalogLoaded", "TaskFinished" }));
    EXPECT_TRUE(std::get<events::SignedInChanged>(in.repaint->events[0]).signed_in);
    EXPECT_EQ(in.repaint->all<events::CatalogLoaded>()[0].manifest.releases.size(), 4u);
    EXPECT_EQ(in.repaint->all<events::TaskFinished>()[0].kind, TaskKind::Startup);
    in.expect_one_repaint_per_event();

    Machine out;
    startup_check_task(out.context(TaskKind::Startup));
    EXPECT_EQ(out.repaint->names(), (Names { "SignedInChanged", "HostsDetected", "TaskFinished" }));
    EXPECT_FALSE(std::get<events::SignedInChanged>(out.repaint->events[0]).signed_in);
}

// Unlike the startup check, a refresh repeats neither the sign-in state nor the host detection.
TEST(RefreshTask, LoadsRecordsThenTheCatalog)
{
    Machine m;
    m.sign_in(website_token());
    refresh_task(m.context(TaskKind::Refresh));
    EXPECT_EQ(m.repaint->names(), (Names { "InstalledRecordsLoaded", "CatalogLoaded", "TaskFinished" }));
    EXPECT_EQ(m.repaint->all<events::TaskFinished>()[0].kind, TaskKind::Refresh);
}

TEST(RefreshTask, UnauthorizedForgetsTheSignInBeforeItsNotice)
{
    Machine m;
    m.sign_in("revoked-token");
    auto state = ui_state_new(std::nullopt);
    // refresh_task is called directly here, not through apply_action, so the test sets signed-in
    // and busy by hand. Otherwise the checks that both are reset at the end would pass without the
    // task doing anything.
    apply_task_event(state, events::SignedInChanged { true }, event_time_now());
    state.task.busy = TaskKind::Refresh;
    refresh_task(m.context(TaskKind::Refresh));
    EXPECT_EQ(m.repaint->names(), (Names { "InstalledRecordsLoaded", "SignedInChanged", "Notice", "TaskFinished" }));
    EXPECT_EQ(m.notices(LogLevel::Error), Names { "Your sign-in expired or was revoked. Sign in again." });
    // The saved token goes as soon as the website refuses it. The records were already sent by
    // then, since they are read from disk and need no sign-in.
    EXPECT_TRUE(m.store->entries.empty());
    m.apply_to(state);
    EXPECT_FALSE(state.signed_in);
    EXPECT_EQ(state.task.busy, std::nullopt);
    // The sign-out is applied before the notice, and the error must still be showing once all
    // events are in.
    ASSERT_TRUE(state.notice);
    EXPECT_EQ(state.notice->level, LogLevel::Error);
}

TEST(ManifestCheckTask, OnlyReportsUnauthorized)
{
    Machine m;
    m.sign_in("revoked-token");
    auto state = ui_state_new(std::nullopt);
    apply_task_event(state, events::SignedInChanged { true }, event_time_now());
    apply_action(m.runner, state, actions::CheckManifest {});
    EXPECT_EQ(m.repaint->names(), Names { "ManifestFetched" });
    const auto& fetched = std::get<events::ManifestFetched>(m.repaint->events[0]);
    // The result carries the generation of the state that asked, which lets the state tell a late
    // answer to an earlier sign-in from a current one.
    EXPECT_EQ(fetched.generation, state.generation);
    ASSERT_FALSE(fetched.result);
    EXPECT_EQ(fetched.result.error().code, "unauthorized");
    EXPECT_FALSE(m.store->entries.empty());  // the frame signs out, not the check
    m.apply_to(state);
    // A refused background check marks the sign-in as expired but leaves signed_in true. Contrast
    // the refresh above, which signs out by itself.
    EXPECT_TRUE(state.sign_in_expired);
    EXPECT_FALSE(state.pending_check);
    EXPECT_TRUE(state.signed_in);
}

TEST(PasswordSignInTask, OneTimeCodeAskedThenSignedIn)
{
    Machine m;
    auto state = ui_state_new(std::nullopt);
    // The blanks around the name are deliberate: the sign-in has to work as if they had not been
    // typed.
    state.sign_in_form.identifier_text = " demo-mfa ";
    state.sign_in_form.password_text = "demo-password";
    apply_action(m.runner, state, actions::SignInWithPassword {});
    // The request for a one-time code arrives as SignInFailed, the same event as a real refusal.
    // The state tells them apart by setting code_asked.
    EXPECT_EQ(m.repaint->names(), (Names { "SignInFailed", "TaskFinished" }));
    m.apply_to(state);
    EXPECT_TRUE(state.sign_in_form.code_asked);
    EXPECT_EQ(state.sign_in_form.sign_in_message, "Enter the one-time code from your authenticator app.");
    EXPECT_EQ(state.task.busy, std::nullopt);

    // Name and password are still in the form from the first attempt, so only the code is added.
    // The first attempt's events must have been applied by now, as they set code_asked and clear
    // the busy mark.
    state.sign_in_form.code_text = "123456";
    apply_action(m.runner, state, actions::SignInWithPassword {});
    EXPECT_EQ(m.repaint->names(), (Names { "SignedIn", "InstalledRecordsLoaded", "CatalogLoaded", "TaskFinished" }));
    m.expect_one_repaint_per_event();
    m.apply_to(state);
    EXPECT_TRUE(state.signed_in);
    EXPECT_FALSE(state.sign_in_form.code_asked);
    EXPECT_TRUE(has_valid_sign_in(*m.services));
    // Rows stand for products, not releases: the demo reverb exists as 1.2.0 and as 1.3.0-beta.1
    // but takes one row.
    EXPECT_EQ(state.rows.size(), 3u);  // reverb, delay and the Manager
}

TEST(PasswordSignInTask, AnEmojiTypedIntoThePasswordReachesTheWebsiteUnchanged)
{
    // Typed into the sign-in screen's fields as the window's input gives it.
    auto state = ui_state_new(std::nullopt);
    test::HeadlessGui gui { { 1280, 752 } };
    ui::install_fonts_and_theme(gui.context());
    std::vector<AppAction> queued;
    // Draws the sign-in screen n times and returns the output of the last frame. Several frames
    // are run around each input so that a click or typed text has been taken in before the next
    // step.
    auto frames = [&](int n) {
        test::FrameOutput out;
        for (int i = 0; i < n; ++i)
            out = gui.frame([&](ui::GuiContext& c) {
                ui::begin_central_panel(c, { std::nullopt, 0 });
                ui::sign_in_screen(c, state, queued, std::chrono::steady_clock::now());
                ui::end_panel();
            });
        return out;
    };
    // The escape takes exactly eight hex digits, so the password is p, one code point, then
    // ss-word. U+1F39B is above U+FFFF: four bytes in UTF-8, and the pair D83C DF9B in UTF-16.
    // Input code that handles 16-bit units one by one would break it.
    for (auto [field, text] :
        { std::pair { "Username or email", "demo-emoji" }, { "Password", "p\U0001F39Bss-word" } }) {
        test::FrameOutput shown = frames(2);  // owns the nodes
        const ui::AccessNode* node = shown.node(field);
        ASSERT_NE(node, nullptr) << field;
        // Clicks the middle of the field found by its label, so the test does not depend on the
        // layout: edges at 100 and 300 give 200. The click moves the focus, and the text typed
        // next goes to this field.
        gui.click({ (node->min.x + node->max.x) / 2, (node->min.y + node->max.y) / 2 });
        frames(2);
        gui.type_text(text);
        frames(2);
    }
    // Checks the typing half by itself first, so that a failure shows whether the character was
    // lost in the input or on the way to the website. The same state then drives the real sign-in
    // below.
    EXPECT_EQ(state.sign_in_form.password_text, "p\U0001F39Bss-word");

    Machine m;
    apply_action(m.runner, state, actions::SignInWithPassword {});
    EXPECT_EQ(m.repaint->names(), (Names { "SignedIn", "InstalledRecordsLoaded", "CatalogLoaded", "TaskFinished" }));
    m.apply_to(state);
    EXPECT_TRUE(state.signed_in) << state.sign_in_form.sign_in_message.value_or("");
}

TEST(PasswordSignInTask, RateLimitedLocksTheForm)
{
    Machine m(site() + "/s/login=rate_limited");
    auto state = ui_state_new(std::nullopt);
    state.sign_in_form.identifier_text = "demo";
    state.sign_in_form.password_text = "demo-password";
    apply_action(m.runner, state, actions::SignInWithPassword {});
    EXPECT_EQ(m.repaint->names(), (Names { "SignInFailed", "TaskFinished" }));
    m.apply_to(state);
    // The lock comes from applying the failure event, so the second attempt has to follow
    // apply_to. That call also emptied the collector, and an empty list afterwards therefore
    // proves that no task was started.
    EXPECT_TRUE(state.sign_in_form.locked_until);
    apply_action(m.runner, state, actions::SignInWithPassword {});
    EXPECT_TRUE(m.repaint->events.empty());  // ignored while locked
    EXPECT_TRUE(m.store->entries.empty());
}

TEST(WebsiteSignInTask, DeviceCodeShownThenCancelled)
{
    // With poll=pending the website never approves the code, so the sign-in can end only by the
    // cancel below. The task needs its own thread because the test has to act while it polls.
    Machine m(site() + "/s/probe=404,poll=pending");
    m.on_threads();
    auto state = ui_state_new(std::nullopt);
    // Starting a sign-in must not obey this old value. If it did, the task would end as cancelled
    // before it showed a code, and the first wait below would fail.
    state.task.cancel_flag->store(true);  // left over from an earlier sign-in
    apply_action(m.runner, state, actions::SignInWithBrowser {});
    ASSERT_TRUE(
        m.repaint->wait_for([](const TaskEvent& e) { return std::holds_alternative<events::DeviceCodeShown>(e); }));
    apply_action(m.runner, state, actions::CancelSignIn {});
    ASSERT_TRUE(m.repaint->wait_for(is_finished));
    // Joined before the events are read, so that the task's thread is done and the list can no
    // longer grow.
    m.threads.join();
    EXPECT_EQ(m.repaint->names(), (Names { "Notice", "DeviceCodeShown", "Notice", "TaskFinished" }));
    // The code is different for each sign-in, so the expected notice is built from the one in the
    // event.
    auto prompt = m.repaint->all<events::DeviceCodeShown>()[0].prompt;
    EXPECT_EQ(m.notices(LogLevel::Info),
        Names { "Check that the browser shows code " + prompt.user_code + ", then approve." });
    EXPECT_EQ(m.notices(LogLevel::Error), Names { "Sign-in was cancelled." });
    EXPECT_EQ(m.browser->opened.size(), 1u);
    EXPECT_TRUE(m.store->entries.empty());
    m.apply_to(state);
    EXPECT_FALSE(state.signed_in);
    EXPECT_FALSE(state.sign_in_form.device_prompt);
    EXPECT_EQ(state.task.busy, std::nullopt);
}

TEST(SignOutTask, SignedOutThenNotice)
{
    auto token = website_token();
    struct Case {
        std::string origin;
        LogLevel level;
    };
    // Both cases must send the same events in the same order; only the level of the notice
    // differs. The real website gets a token it knows, while the scripted failure does not look at
    // the token, so any text will do.
    for (const auto& c : { Case { site(), LogLevel::Info }, Case { site() + "/s/revoke=500", LogLevel::Error } }) {
        Machine m(c.origin);
        m.sign_in(c.level == LogLevel::Info ? token : "some-token");
        sign_out_task(m.context(TaskKind::SignOut));
        EXPECT_EQ(m.repaint->names(), (Names { "SignedInChanged", "Notice", "TaskFinished" }));
        auto notice = m.repaint->all<events::Notice>()[0];
        EXPECT_EQ(notice.level, c.level);
        if (c.level == LogLevel::Info) {
            EXPECT_EQ(notice.text, "Signed out.");
        }
        // The sign-in is forgotten on this computer even when the website could not revoke it.
        EXPECT_TRUE(m.store->entries.empty());
    }
}

// An operation request for a demo product as the actions build it.
OperationRequest request_for(Machine& m, OperationKind kind, const std::string& key, const std::string& name,
    const std::string& version, std::optional<InstalledRecord> installed = std::nullopt)
{
    // Fetches the manifest to find the release, so the store must hold a working token when the
    // request is built, not just when it runs. For an uninstall or a repair pass the record of the
    // copy; without it the request says that nothing is installed.
    auto entry = m.entry(key, name, m.release(key, version));
    entry.main_copy = installed;
    return operation_request_for_row(kind, entry);
}

TEST(OperationTask, InstallReportsEveryChunkThenUninstall)
{
    // The reverb release as one plug-in file that arrives in several pieces.
    constexpr std::uint64_t size = 40000;
    Machine m;
    // The manifest describes the file that the url serves: 40000 bytes of the test pattern and
    // their hash. In pieces of 8000 that makes five, enough for more than one progress event.
    m.sign_in(website_token({ { "scenario", "release" },
        { "fields",
            { { "name", "Halvex Reverb.clap" }, { "size", size }, { "sha256", test::devsite_pattern_sha256(size) },
                { "url", site() + "/files/test/slow/40000?piece=8000&every=30" } } } }));
    auto request = request_for(m, OperationKind::Install, "reverb", "Halvex Reverb", "1.2.0");
    auto state = ui_state_new(std::nullopt);
    start_operation(m.runner, state, request);

    auto names = m.repaint->names();
    // Five is the least possible: the opening WaitingForRelease, one Progress and the three
    // closing events.
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(names.front(), "WaitingForRelease");
    EXPECT_EQ(Names(names.end() - 3, names.end()), (Names { "InstalledRecordsLoaded", "Notice", "TaskFinished" }));
    auto progress = m.repaint->all<events::Progress>();
    // Takes off the first event and the last three. Nine names leave five, so five must be
    // Progress; a different event in the middle would make the two counts differ.
    EXPECT_EQ(progress.size(), names.size() - 4);  // nothing else in between
    ASSERT_GE(progress.size(), 2u);
    // Each report must be strictly larger than the one before, so no amount is sent twice and the
    // count never goes back.
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i].received, progress[i - 1].received);
    EXPECT_EQ(progress.back().received, size);
    EXPECT_TRUE(progress.back().size_known);
    EXPECT_EQ(progress.back().size, size);
    m.expect_one_repaint_per_event();
    EXPECT_EQ(m.notices(LogLevel::Success), Names { "Installed Halvex Reverb 1.2.0." });
    EXPECT_EQ(test::read_file(m.clap / "Halvex Reverb.clap"), test::devsite_pattern(size));
    m.apply_to(state);
    EXPECT_EQ(state.task.busy, std::nullopt);
    EXPECT_FALSE(state.task.running_operation || state.task.progress);
    ASSERT_EQ(state.records.size(), 1u);

    // Uses the record that the install delivered through the state, which is why apply_to had to
    // come first. It also emptied the collector, so the names below are those of the uninstall
    // alone.
    auto uninstall = request_for(m, OperationKind::Uninstall, "reverb", "Halvex Reverb", "1.2.0", state.records[0]);
    operation_task(m.context(TaskKind::Operation), uninstall, state.task.cancel_flag);
    EXPECT_EQ(m.repaint->names(), (Names { "WaitingForRelease", "InstalledRecordsLoaded", "Notice", "TaskFinished" }));
    EXPECT_EQ(m.notices(LogLevel::Success), Names { "Uninstalled Halvex Reverb 1.2.0. Its files were deleted." });
    EXPECT_FALSE(test::present(m.clap / "Halvex Reverb.clap"));
    EXPECT_TRUE(m.repaint->all<events::InstalledRecordsLoaded>()[0].records.empty());
}

TEST(OperationTask, FailuresAreReportedAndFinish)
{
    Machine m;
    m.sign_in(website_token());
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // No installed copy to remove.
    operation_task(m.context(TaskKind::Operation),
        request_for(m, OperationKind::Uninstall, "reverb", "Halvex Reverb", "1.2.0"), cancel);
    // After a failure the notice comes before the reloaded records; after a success the records
    // come first. The opening WaitingForRelease is sent even though the operation is then refused.
    EXPECT_EQ(m.repaint->names(), (Names { "WaitingForRelease", "Notice", "InstalledRecordsLoaded", "TaskFinished" }));
    EXPECT_EQ(m.notices(LogLevel::Error), Names { "This software is not installed." });

    // The website forgot the token: the install fails as "unauthorized".
    m.repaint->events.clear();
    // The request has to be built before the token is swapped, since building it reads the
    // manifest. The other way round the test would fail in its own preparation and not in the
    // task.
    auto install = request_for(m, OperationKind::Install, "delay", "Halvex Delay", "2.0.0");
    m.sign_in("revoked-token");
    operation_task(m.context(TaskKind::Operation), install, cancel);
    EXPECT_EQ(m.repaint->names(),
        (Names { "WaitingForRelease", "SignedInChanged", "Notice", "InstalledRecordsLoaded", "TaskFinished" }));
    EXPECT_TRUE(m.store->entries.empty());
    // The refusal came before anything was placed.
    EXPECT_FALSE(test::present(m.clap / "Halvex Delay.clap"));
}

TEST(OperationTask, Vst3ForHostsWithoutClapIsAnnounced)
{
    Machine m;
    // The folders carry a version number, but the hosts are reported as Ardour and Cubase without
    // it.
    std::filesystem::create_directories(m.root / "programs" / "Ardour 8");
    std::filesystem::create_directories(m.root / "programs" / "Cubase 13");
    test::EnvOverride env;  // where the detection looks for host folders
    env.set("ProgramFiles", platform::path_display(m.root / "programs"));
    m.sign_in(website_token());
    // The snapshot is a copy: changing it has no effect until replace_settings hands it back.
    auto settings = m.services->settings_snapshot();
    settings.vst3_auto = true;
    m.services->replace_settings(settings);
    auto targets = install_targets(m.services->settings_snapshot(), *m.services);
    // Asks only whether both names are in the list, because the machine that runs the test may
    // have further hosts of its own. The expected notice is therefore joined from the list
    // actually found, for example "Ardour, Cubase".
    ASSERT_TRUE(std::ranges::find(targets.hosts_without_clap, "Ardour") != targets.hosts_without_clap.end());
    ASSERT_TRUE(std::ranges::find(targets.hosts_without_clap, "Cubase") != targets.hosts_without_clap.end());
    std::string joined;
    for (const auto& name : targets.hosts_without_clap)
        joined += (joined.empty() ? "" : ", ") + name;

    operation_task(m.context(TaskKind::Operation),
        request_for(m, OperationKind::Install, "delay", "Halvex Delay", "2.0.0"),
        std::make_shared<std::atomic<bool>>(false));
    EXPECT_EQ(
        m.notices(LogLevel::Info), Names { "Also installing VST3 because " + joined + " does not support CLAP." });
    EXPECT_EQ(m.notices(LogLevel::Success), Names { "Installed Halvex Delay 2.0.0." });
    EXPECT_TRUE(test::present(m.vst3 / "Halvex Delay.vst3"));
}

// The in-use wait with a probe of the test's own (only Windows reports a
// bundle held open; the Windows build checks that below).
struct HeldProbe {
    // Shared, because the probe keeps its own reference and may outlive this object, as it does
    // where a temporary HeldProbe fills a table of cases. Atomic, because the test clears it while
    // the task's thread reads it.
    std::shared_ptr<std::atomic<bool>> held = std::make_shared<std::atomic<bool>>(true);
    InUseProbe probe() const
    {
        // Reports the CLAP file alone as held; any other path, such as the VST3 bundle, counts as
        // free. One held bundle is enough to make the whole operation wait.
        return [held = held](const std::filesystem::path& p) -> std::optional<std::string> {
            if (held->load() && p.filename() == "Halvex Reverb.clap") return "held by a host";
            return std::nullopt;
        };
    }
};

// Starting point of the in-use tests: the reverb 1.2.0 is installed, its record is known, and a
// request that replaces this copy is ready.
struct InstalledReverb {
    Machine m;
    UiState state = ui_state_new(std::nullopt);
    InstalledRecord installed;
    OperationRequest update;

    InstalledReverb()
    {
        m.sign_in(website_token());
        operation_task(m.context(TaskKind::Operation),
            request_for(m, OperationKind::Install, "reverb", "Halvex Reverb", "1.2.0"), state.task.cancel_flag);
        auto records = m.repaint->all<events::InstalledRecordsLoaded>();
        // EXPECT and the fallback to an empty record are used because ASSERT cannot be used in a
        // constructor.
        EXPECT_EQ(records.size(), 1u);
        installed = records.empty() ? InstalledRecord {} : records[0].records.at(0);
        // Despite its name, this request is a repair of the same version. That is why the success
        // notices in these tests say "Repaired".
        update = request_for(m, OperationKind::Repair, "reverb", "Halvex Reverb", "1.2.0", installed);
        // Removes the events of the preparing install, so that a test sees only those of its own
        // operation.
        m.repaint->events.clear();
        m.repaint->drained_per_repaint.clear();
    }
    // Runs the repair on a thread with the probe given by the test. The request and the probe are
    // copied into the launched function, but the cancel flag is shared with state, which is how a
    // cancel action applied to state reaches the running task.
    void start(const InUseProbe& probe)
    {
        m.on_threads();
        m.runner.launch(TaskKind::Operation,
            [context = m.context(TaskKind::Operation), request = update, cancel = state.task.cancel_flag, probe] {
                operation_task_with(context, request, cancel, probe);
            });
    }
};

TEST(OperationTask, WaitsForAHeldBundleThenGoesOn)
{
    InstalledReverb r;
    HeldProbe held;
    r.start(held.probe());
    // Holds the bundle until the wait has been reported twice. The first three events can then be
    // checked exactly: the notice is sent once, while WaitingForRelease is repeated as long as the
    // bundle stays held.
    ASSERT_TRUE(r.m.repaint->wait_for([n = 0](const TaskEvent& e) mutable { return is_wait(e) && ++n == 2; }));
    held.held->store(false);
    ASSERT_TRUE(r.m.repaint->wait_for(is_finished));
    r.m.threads.join();
    auto names = r.m.repaint->names();
    EXPECT_EQ(Names(names.begin(), names.begin() + 3), (Names { "Notice", "WaitingForRelease", "WaitingForRelease" }));
    EXPECT_EQ(r.m.notices(LogLevel::Info), Names { "Waiting for Halvex Reverb to close: held by a host" });
    auto waits = r.m.repaint->all<events::WaitingForRelease>();
    // Two events while held and one without a wait when it is free. There may be more, as that
    // depends on how often the probe was asked before the flag was cleared.
    ASSERT_GE(waits.size(), 3u);
    EXPECT_EQ(waits[0].wait, (HostWait { "Halvex Reverb", "held by a host" }));
    EXPECT_FALSE(waits.back().wait);  // the dialog closes before the change
    EXPECT_EQ(r.m.notices(LogLevel::Success), Names { "Repaired Halvex Reverb 1.2.0." });
}

TEST(OperationTask, CancelEndsTheWaitWithNothingChanged)
{
    InstalledReverb r;
    HeldProbe held;
    auto before = test::read_file(r.m.data / "installed.json");
    r.start(held.probe());
    // The cancel must land during the wait, so the test first makes sure that a wait was reported.
    ASSERT_TRUE(r.m.repaint->wait_for(is_wait));
    apply_action(r.m.runner, r.state, actions::CancelHostWait {});
    ASSERT_TRUE(r.m.repaint->wait_for(is_finished));
    r.m.threads.join();
    auto names = r.m.repaint->names();
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(Names(names.end() - 4, names.end()),
        (Names { "WaitingForRelease", "Notice", "InstalledRecordsLoaded", "TaskFinished" }));
    // A cancelled wait also closes its dialog, by an event with no wait in it, before the notice
    // is sent.
    EXPECT_FALSE(r.m.repaint->all<events::WaitingForRelease>().back().wait);
    // The earlier Info notice is the one about waiting, so only the last is compared. A cancelled
    // wait is reported as information, not as an error.
    EXPECT_EQ(r.m.notices(LogLevel::Info).back(), "Cancelled. Halvex Reverb was not changed.");
    EXPECT_TRUE(r.m.notices(LogLevel::Success).empty());
    EXPECT_EQ(test::read_file(r.m.data / "installed.json"), before);
    EXPECT_EQ(test::read_file(r.m.clap / "Halvex Reverb.clap"), "Halvex Reverb 1.2.0 (412) CLAP\n");
}

TEST(OperationTask, SideBySideNeverWaits)
{
    InstalledReverb r;
    HeldProbe held;
    // Turns the repair into an install beside the existing copy. No installed copy is named, so
    // nothing is replaced and the held file does not matter. It runs in place with a probe that
    // stays held to the end: if the task did wait, this call would never return.
    auto side = r.update;
    side.side_by_side = true;
    side.installed.reset();
    side.kind = OperationKind::Install;
    operation_task_with(r.m.context(TaskKind::Operation), side, r.state.task.cancel_flag, held.probe());
    EXPECT_EQ(r.m.repaint->names().front(), "WaitingForRelease");
    EXPECT_TRUE(std::ranges::none_of(r.m.repaint->events, is_wait));
    EXPECT_EQ(r.m.notices(LogLevel::Success), Names { "Installed Halvex Reverb 1.2.0." });
}

// Another window uninstalled the copy this one still shows: the failed
// uninstall reloads the records, so the row shows what is on disk.
TEST(OperationTask, AFailedOperationReloadsTheRecords)
{
    InstalledReverb r;
    r.m.apply_to(r.state);
    // Called directly and not as a task, so it leaves no events in this window's collector.
    ASSERT_TRUE(uninstall_product(*r.m.services, r.installed));  // the other window
    auto stale = request_for(r.m, OperationKind::Uninstall, "reverb", "Halvex Reverb", "1.2.0", r.installed);
    // Puts the outdated row into the state, so that the empty list at the end can come only from
    // the reload.
    r.state.records = { r.installed };
    operation_task(r.m.context(TaskKind::Operation), stale, r.state.task.cancel_flag);
    EXPECT_EQ(
        r.m.repaint->names(), (Names { "WaitingForRelease", "Notice", "InstalledRecordsLoaded", "TaskFinished" }));
    // The wording differs from "This software is not installed.", which is the answer to a request
    // that names no copy at all. This request names one that has gone.
    EXPECT_EQ(r.m.notices(LogLevel::Error), Names { "This software is no longer installed." });
    r.m.apply_to(r.state);
    EXPECT_TRUE(r.state.records.empty());
}

// Another window added a side-by-side copy while this one showed one copy:
// an operation that ends before it changes anything, at a probe that failed
// or a wait the user cancelled, still brings the list up to date.
TEST(OperationTask, ARefusedProbeOrACancelledWaitReloadsTheRecords)
{
    struct Case {
        const char* what;
        InUseProbe probe;
        bool cancelled;
    };
    // An error is a third answer beside a reason (held) and nullopt (free). The operation must end
    // on it and not take it for free.
    InUseProbe refused = [](const std::filesystem::path&) -> IoResult<std::optional<std::string>> {
        return std::unexpected(IoError { IoErrorKind::PermissionDenied, 13, "Permission denied (os error 13)" });
    };
    const Case cases[] = {
        { "probe refused", refused, false },
        { "wait cancelled", HeldProbe().probe(), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstalledReverb r;
        // This window now lists one copy. The install below puts the beta next to it, so the disk
        // has two while the list still shows one.
        apply_task_event(r.state, events::InstalledRecordsLoaded { { r.installed } }, event_time_now());
        auto side = request_for(r.m, OperationKind::Install, "reverb", "Halvex Reverb", "1.3.0-beta.1");
        side.side_by_side = true;
        operation_task(r.m.context(TaskKind::Operation), side, r.state.task.cancel_flag);  // the other window
        ASSERT_EQ(r.m.notices(LogLevel::Success), Names { "Installed Halvex Reverb 1.3.0-beta.1." });
        r.m.repaint->events.clear();
        auto on_disk = read_installed_records(r.m.data);
        ASSERT_TRUE(on_disk);
        ASSERT_EQ(on_disk->size(), 2u);

        // The flag is set before the task starts, so the held bundle is given up at the first test
        // of it. The run is in place, and nobody could cancel it later.
        r.state.task.cancel_flag->store(c.cancelled);  // "Cancel" before the first test of the flag
        operation_task_with(r.m.context(TaskKind::Operation), r.update, r.state.task.cancel_flag, c.probe);
        auto names = r.m.repaint->names();
        ASSERT_GE(names.size(), 2u);
        // Only the end is compared, since the two cases send different events before it.
        EXPECT_EQ(Names(names.end() - 2, names.end()), (Names { "InstalledRecordsLoaded", "TaskFinished" }));
        EXPECT_TRUE(r.m.notices(LogLevel::Success).empty());
        r.m.apply_to(r.state);
        // Both records must have arrived although the operation itself changed nothing.
        EXPECT_EQ(r.state.records, *on_disk);
    }
}

// Two windows on one data folder. Window B's request is built from its row
// as B last drew it, after window A changed that copy: B changes nothing,
// says so in one sentence, and its list then shows the disk.
TEST(OperationTask, ACopyAnotherWindowChangedSinceIsLeftAlone)
{
    struct Change {
        OperationKind kind;
        const char* version;
    };
    struct Case {
        const char* what;
        bool installed_first;
        Change window_a;
        Change window_b;
    };
    // The window that comes second always holds an outdated view. In "uninstall after an update"
    // it names 1.2.0 while the disk has 1.3.0-beta.1, and the newer copy must stay. In the last
    // case it believes that nothing is installed and must not install over the copy that appeared.
    const Case cases[] = {
        { "update after an uninstall", true, { OperationKind::Uninstall, "1.2.0" },
            { OperationKind::Update, "1.3.0-beta.1" } },
        { "repair after an uninstall", true, { OperationKind::Uninstall, "1.2.0" },
            { OperationKind::Repair, "1.2.0" } },
        { "uninstall after an update", true, { OperationKind::Update, "1.3.0-beta.1" },
            { OperationKind::Uninstall, "1.2.0" } },
        { "install after an install", false, { OperationKind::Install, "1.2.0" }, { OperationKind::Install, "1.2.0" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        m.sign_in(website_token());
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        // The main copy as installed.json holds it now: what a window that
        // has just drawn its list shows.
        auto shown = [&]() -> std::optional<InstalledRecord> {
            auto records = read_installed_records(m.data);
            if (!records || records->empty()) return std::nullopt;
            return records->front();
        };
        auto change = [&](const Change& how, std::optional<InstalledRecord> copy) {
            auto request = request_for(m, how.kind, "reverb", "Halvex Reverb", how.version, std::move(copy));
            operation_task(m.context(TaskKind::Operation), request, cancel);
        };
        if (c.installed_first) change({ OperationKind::Install, "1.2.0" }, std::nullopt);
        // Read before window A acts; this is the outdated view. Window A gets a fresh reading one
        // line later, so its own change goes through.
        auto window_b_shows = shown();
        change(c.window_a, shown());
        ASSERT_EQ(m.notices(LogLevel::Error), Names {});
        m.repaint->events.clear();
        // Taken after window A is done. The root holds the data folder and both plug-in folders,
        // so a change by window B to the records or to a bundle would be noticed.
        auto before = test::snapshot_tree(m.root.path());

        change(c.window_b, window_b_shows);
        EXPECT_EQ(
            m.repaint->names(), (Names { "WaitingForRelease", "Notice", "InstalledRecordsLoaded", "TaskFinished" }));
        EXPECT_EQ(m.notices(LogLevel::Error),
            Names { "Halvex Reverb was changed by another window or program; the list is now up to date." });
        auto after = test::snapshot_tree(m.root.path());
        EXPECT_TRUE(after == before) << test::describe_difference(after, before);
        auto on_disk = read_installed_records(m.data);
        ASSERT_TRUE(on_disk);
        EXPECT_EQ(m.repaint->all<events::InstalledRecordsLoaded>().at(0).records, *on_disk);
    }
}

// Asks the collector for each repaint, and runs `then` once the first
// download progress has come in: while the release downloads.
class DuringTheDownload final : public RepaintHandle {
public:
    DuringTheDownload(std::shared_ptr<test::CollectingRepaint> inner, std::function<void()> then)
        : inner_(std::move(inner))
        , then_(std::move(then))
    {
    }
    // The inner request comes first because it takes the waiting events into the collector;
    // without it the progress just sent would not be found. The exchange empties then_ before the
    // function runs, so it runs once, even if it asks for a repaint itself.
    void request_repaint() override
    {
        inner_->request_repaint();
        if (then_ && !inner_->all<events::Progress>().empty()) std::exchange(then_, nullptr)();
    }

private:
    std::shared_ptr<test::CollectingRepaint> inner_;
    std::function<void()> then_;
};

TEST(OperationTask, SettingsSavedWhileItDownloadsApplyToTheNextInstall)
{
    Machine m;
    m.sign_in(website_token());
    auto request = request_for(m, OperationKind::Install, "reverb", "Halvex Reverb", "1.2.0");
    // Must be in place before the task starts. The task runs inside this test's call, so the
    // settings are replaced between two steps of the download, on the same thread. The collector
    // behind it is still the Machine's, and the checks below read it as usual.
    m.runner.repaint = std::make_shared<DuringTheDownload>(m.repaint, [&] {
        Settings saved = m.services->settings_snapshot();
        saved.clap.enabled = false;
        saved.vst3.enabled = false;
        m.services->replace_settings(saved);
    });
    operation_task(m.context(TaskKind::Operation), request, std::make_shared<std::atomic<bool>>(false));
    // Without any progress the settings would never have been replaced, and the rest would prove
    // nothing.
    ASSERT_FALSE(m.repaint->all<events::Progress>().empty());
    EXPECT_FALSE(m.services->settings_snapshot().clap.enabled);
    EXPECT_EQ(m.notices(LogLevel::Error), Names {});
    EXPECT_EQ(m.notices(LogLevel::Success), Names { "Installed Halvex Reverb 1.2.0." });
    // Both formats are off by now, yet both bundles are placed: the running install keeps the
    // targets it started with.
    EXPECT_TRUE(test::present(m.clap / "Halvex Reverb.clap"));
    EXPECT_TRUE(test::present(m.vst3 / "Halvex Reverb.vst3"));
}

// Window A's list after window B installed a product: coming to the front
// reads the records again, and A's row then shows B's copy.
TEST(RecordsReloadTask, AnotherWindowsInstallReachesTheRows)
{
    Machine m;
    m.sign_in(website_token());
    auto a = ui_state_new(std::nullopt);
    startup_check_task(m.context(TaskKind::Startup));
    m.apply_to(a);
    ASSERT_NE(find_row(a, "reverb"), nullptr);
    ASSERT_FALSE(find_row(a, "reverb")->main_copy);
    // The same Machine plays window B. Its events are thrown away afterwards, so state a does not
    // hear of the install except through the reload.
    operation_task(m.context(TaskKind::Operation),
        request_for(m, OperationKind::Install, "reverb", "Halvex Reverb", "1.2.0"),
        std::make_shared<std::atomic<bool>>(false));  // window B
    m.repaint->events.clear();
    m.repaint->drained_per_repaint.clear();

    apply_action(m.runner, a, actions::ReloadRecords {});
    // No TaskFinished is sent: the reload keeps its own running mark, checked below, and does not
    // take the busy place of an operation.
    EXPECT_EQ(m.repaint->names(), Names { "RecordsReloaded" });
    m.expect_one_repaint_per_event();
    m.apply_to(a);
    EXPECT_FALSE(a.records_reload.running);
    const auto* row = find_row(a, "reverb");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->main_copy);
    EXPECT_EQ(row->main_copy->version, "1.2.0");
    EXPECT_NE(row->offer, OfferState::Install);
}

TEST(FindExistingInstallationTask, FoundBundlesBecomeAnAdoptingInstall)
{
    // Installed once, then the records lost: the bundles lie there unlisted.
    InstalledReverb r;
    std::filesystem::remove(r.m.data / "installed.json");
    apply_task_event(r.state, events::SignedInChanged { true }, event_time_now());
    // The row is made by hand from the request's entry, with the copy taken out: the product is on
    // offer but counts as not installed.
    auto entry = r.update.entry;
    entry.main_copy.reset();
    r.state.rows = { entry };
    apply_action(r.m.runner, r.state, actions::FindExistingInstallation { "reverb" });
    EXPECT_EQ(r.m.repaint->names(), (Names { "ExistingInstallationFound", "TaskFinished" }));
    auto found = r.m.repaint->all<events::ExistingInstallationFound>().at(0);
    EXPECT_EQ(found.generation, r.state.generation);
    // One bundle for each format, the CLAP first. They are found by looking at the disk, as the
    // records are gone.
    ASSERT_EQ(found.found.bundles.size(), 2u);
    EXPECT_EQ(found.found.bundles[0].path, r.m.clap / "Halvex Reverb.clap");
    r.m.apply_to(r.state);
    EXPECT_EQ(r.state.task.busy, std::nullopt);
    ASSERT_TRUE(r.state.found_installation);

    apply_action(r.m.runner, r.state, actions::ManageInstallation {});
    EXPECT_EQ(r.m.notices(LogLevel::Success), Names { "Installed Halvex Reverb 1.2.0." });
    auto records = read_installed_records(r.m.data);
    ASSERT_TRUE(records);
    // The found files are taken over into one record, not listed as a second copy.
    ASSERT_EQ(records->size(), 1u);
    // The found bundles were the copy replaced: each one is its backup now.
    for (const auto& placed : (*records)[0].placed)
        EXPECT_TRUE(placed.backup) << platform::path_display(placed.installed);

    // Signed out meanwhile: a search of the earlier sign-in is dropped.
    apply_action(r.m.runner, r.state, actions::FindExistingInstallation { "reverb" });
    // This event arrives before the search result has been applied and starts a new generation.
    // The result still carries the old one, so apply_to must leave found_installation empty.
    apply_task_event(r.state, events::SignedInChanged { true }, event_time_now());
    r.m.apply_to(r.state);
    EXPECT_FALSE(r.state.found_installation);
}

TEST(FindExistingInstallationTask, UnauthorizedForgetsTheSignIn)
{
    Machine m;
    m.sign_in(website_token());
    auto entry = m.entry("reverb", "Halvex Reverb", m.release("reverb", "1.2.0"));
    m.sign_in("revoked-token");
    // Called directly with a made-up generation. The number does not matter, because a refused
    // request sends no search result to compare it with.
    find_existing_installation_task(m.context(TaskKind::Refresh), entry, 1);
    EXPECT_EQ(m.repaint->names(), (Names { "SignedInChanged", "Notice", "TaskFinished" }));
    EXPECT_TRUE(m.store->entries.empty());
}

// The Manager's own row: the stand-in installer published as a newer
// Manager, its record file elsewhere, and the list loaded.
struct ManagerUpdate {
    explicit ManagerUpdate(std::optional<std::string> exit_code)
    {
        env.set("HALVEX_STANDIN_RECORD", *platform::path_to_utf8(elsewhere / "record.txt"));
        env.set("HALVEX_STANDIN_EXIT", exit_code);
        env.set("HALVEX_STANDIN_WAIT_FOR", std::nullopt);
        auto published = post_json(site(), "/test/files",
            { { "name", "halvex-manager-1.0.6-setup.exe" },
                { "base64", base64_encode(test::read_file(test::helper_program("installer_standin"))) } },
            30s);
        EXPECT_TRUE(published) << published.error().message;
        if (published) file = published->value;
        nlohmann::json release
            = { { "id", "00000000-0000-4000-8000-00000000a001" }, { "name", "halvex-manager-1.0.6-setup.exe" },
                  { "sha256", file["sha256"] }, { "path", file["path"] }, { "size", file["size"] },
                  { "version", "1.0.6" }, { "build", "77" }, { "cardId", "manager" }, { "cardName", "Halvex Manager" },
                  { "platform", "windows" }, { "arch", "x86_64" }, { "channel", "stable" } };
        // This scenario replaces the whole list of releases by the one given, so the Manager's row
        // is the only one.
        m.sign_in(website_token({ { "scenario", "releases" }, { "releases", nlohmann::json::array({ release }) } }));
        startup_check_task(m.context(TaskKind::Startup));
        m.apply_to(state);
    }

    // Clicks "Update" on the Manager's row; the task runs in place.
    void update()
    {
        // A failed ASSERT leaves this function but not the test that called it; the checks that
        // follow there still run.
        ASSERT_EQ(state.rows.size(), 1u);
        ASSERT_TRUE(state.rows[0].is_manager);
        EXPECT_EQ(state.rows[0].offer, OfferState::Update);
        apply_action(m.runner, state, actions::RequestOperation { state.rows[0].key, OperationKind::Update });
    }

    Machine m;
    test::TempDir elsewhere;
    test::EnvOverride env;
    nlohmann::json file;
    UiState state = ui_state_new(std::nullopt);
};

TEST(OperationTask, TheManagersRowUpdatesTheManager)
{
    ManagerUpdate u(std::nullopt);
    u.update();
    // The download's progress, the installer's run without a count, then
    // its outcome.
    auto names = u.m.repaint->names();
    auto downloads = std::ranges::count(names, "Progress");
    EXPECT_GE(downloads, 1);
    // The number of progress events varies, so the expected list is built from the count: three
    // downloads events give Progress three times, then InstallerRunning, Notice and TaskFinished.
    // Unlike a plug-in, the Manager sends no WaitingForRelease and no records.
    EXPECT_EQ(names, [&] {
        Names expected(downloads, "Progress");
        expected.insert(expected.end(), { "InstallerRunning", "Notice", "TaskFinished" });
        return expected;
    }());
    EXPECT_EQ(u.m.repaint->all<events::Progress>().back().received, u.file["size"].get<std::uint64_t>());
    EXPECT_EQ(u.m.notices(LogLevel::Success), Names { "Installed Halvex Manager 1.0.6." });
    EXPECT_NE(test::read_file(u.elsewhere / "record.txt").find("arg /MANAGERUPDATE\n"), std::string::npos);
    u.m.apply_to(u.state);
    EXPECT_EQ(u.state.task.busy, std::nullopt);
    ASSERT_TRUE(u.state.notice);
    EXPECT_EQ(u.state.notice->text, "Installed Halvex Manager 1.0.6.");
}

// An installer that fails says so in the error notice, and the row is free
// again.
TEST(OperationTask, AManagerUpdateWhoseInstallerFailsEndsWithTheErrorNotice)
{
    ManagerUpdate u("3");
    u.update();
    EXPECT_EQ(u.m.notices(LogLevel::Success), Names {});
    EXPECT_EQ(u.m.notices(LogLevel::Error), Names { installer_failed_message });
    u.m.apply_to(u.state);
    EXPECT_EQ(u.state.task.busy, std::nullopt);
    EXPECT_FALSE(u.state.task.running_operation);
    ASSERT_TRUE(u.state.notice);
    EXPECT_EQ(u.state.notice->text, installer_failed_message);
}

#ifdef _WIN32
// A bundle held open as a host holds it: the real probe of the system.
TEST(OperationTask, WaitsForABundleHeldOpenOnWindows)
{
    InstalledReverb r;
    // Held through a pointer so that the file can be let go at a chosen moment, after the wait was
    // reported, and not at the end of the test.
    auto held = std::make_unique<test::HeldOpenFile>(r.m.clap / "Halvex Reverb.clap");
    ASSERT_TRUE(held->ok());
    r.start(in_use_reason);
    ASSERT_TRUE(r.m.repaint->wait_for(is_wait));
    held.reset();
    ASSERT_TRUE(r.m.repaint->wait_for(is_finished));
    r.m.threads.join();
    auto info = r.m.notices(LogLevel::Info);
    ASSERT_FALSE(info.empty());
    // Only the beginning is compared, because what follows the bracket comes from the system and
    // can vary.
    EXPECT_TRUE(info[0].starts_with("Waiting for Halvex Reverb to close: the operating system reports it is in use ("))
        << info[0];
    EXPECT_EQ(r.m.notices(LogLevel::Success), Names { "Repaired Halvex Reverb 1.2.0." });
}
#endif

}  // namespace
}  // namespace halvex
