// The settings window in headless frames: the switches and the automatic
// VST3 rule, the folder rows with their hint, "Default" and "Browse…" (with a
// fake picker), the saves it queues, its close rule, and the log.

#include "dialog_fixtures.hpp"
#include "local_state/settings.hpp"
#include "platform/path_text.hpp"
#include "platform/system.hpp"
#include "support/env_override.hpp"
#include "support/temp_dir.hpp"
#include "ui/look/theme.hpp"
#include "ui/panels/settings/settings_window.hpp"
#include "ui/shell/containers.hpp"
#include "ui/widgets/response.hpp"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <mutex>
#include <thread>

namespace halvex::ui {
namespace {

using test::DialogHarness;
using test::Names;

// Draws the settings modal in headless frames and checks it through its accessibility nodes, the
// UiState it edits and the commands it queues. SettingsFixture owns the state, a fake folder
// picker and the harness. A test changes the state or sends input, runs frames so that the change
// is drawn, then reads nodes by label and drains the queue with take(). Folder dialogs are
// answered on other threads, so those tests first wait for the picker and then run frames until
// the answer has been applied.
const std::string browse = "Browse\xE2\x80\xA6";

// Records every dialog asked for and answers with the next prepared result.
struct FakePicker {
    // Held through a shared_ptr that each picker function copies, so a dialog thread that outlives
    // the test still has valid data.
    struct Shared {
        // Guards the two vectors. The counters are atomic and read without it. Tests read asked
        // without the lock after wait_for_picker, when the dialog's entry has already been stored.
        std::mutex mutex;
        std::vector<platform::FolderDialog> asked;
        // Consumed from the front, one for each dialog, so a test must fill it before the click.
        // Once it is empty, a dialog answers with no folder, which stands for a cancelled one.
        std::vector<IoResult<std::optional<std::filesystem::path>>> answers;
        // A dialog answers only once the test lets it, so that what the
        // click itself queues is seen apart from what the answer queues.
        std::atomic<std::size_t> released { 0 };
        std::atomic<std::size_t> answered { 0 };
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    FolderPicker picker() const
    {
        return [s = shared](const platform::FolderDialog& d) -> IoResult<std::optional<std::filesystem::path>> {
            // The place of this dialog in the order of asking, counted from 1. It may answer when
            // released reaches this number.
            std::size_t number;
            IoResult<std::optional<std::filesystem::path>> answer = std::nullopt;
            {
                // The lock ends with this block, before the wait below. Held any longer, it would
                // block asked_count(), and the test could not get as far as releasing the dialog.
                std::lock_guard lock(s->mutex);
                s->asked.push_back(d);
                number = s->asked.size();
                if (!s->answers.empty()) {
                    answer = s->answers.front();
                    s->answers.erase(s->answers.begin());
                }
            }
            // Bounded at 1000 rounds of 5 ms, about 5 seconds. A dialog that is not released by
            // then answers anyway, so its thread comes to an end.
            for (int i = 0; i < 1000 && s->released.load() < number; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Counted just before the return, so the count does not yet mean that the window has
            // received the answer. Tests run more frames after waiting for it.
            ++s->answered;
            return answer;
        };
    }
    std::size_t asked_count() const
    {
        std::lock_guard lock(shared->mutex);
        return shared->asked.size();
    }
};

struct SettingsFixture {
    UiState state = ui_state_new(std::nullopt);
    FakePicker fake;
    // Declared after state and fake because its draw function uses both, and members are
    // initialised in the order of declaration. It captures this, so a copied fixture would still
    // draw the state of the first one.
    DialogHarness harness { [this](GuiContext& c) { return settings_modal(c, state, fake.picker()); } };

    SettingsFixture()
    {
        state.settings_form.default_folders = default_folders();  // as the settings load does
        state.signed_in = true;
        state.settings_form.settings_open = true;
        // The form has to be filled before these first frames. They run inside the constructor, so
        // whatever default_folders() reads from the environment must be set before a fixture is
        // made.
        harness.run(3);
    }
    // The index counts nodes with the same label in the order they are announced. The CLAP row
    // comes first, so node(browse, 1) is the "Browse…" button of VST3. The result refers to the
    // harness's last output; tests that need a node after further frames copy it.
    const AccessNode& node(const std::string& label, int index = 0) const
    {
        for (const auto& n : harness.last().accessibility)
            if (n.label == label && index-- == 0) return n;
        // Records a failure without stopping the test, then returns an empty node so that the
        // caller's expression still has something to read.
        ADD_FAILURE() << "no widget " << label;
        static AccessNode none;
        return none;
    }
    // Waits (bounded) until the picker threads have asked n dialogs, then
    // lets the n-th answer and waits until it has.
    void wait_for_picker(std::size_t n)
    {
        for (int i = 0; i < 500 && fake.asked_count() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A fatal assertion leaves just this helper, not the test that called it. Stopping here
        // also keeps the dialog from being released when the count is wrong.
        ASSERT_EQ(fake.asked_count(), n);
        fake.shared->released = n;
        for (int i = 0; i < 500 && fake.shared->answered.load() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(fake.shared->answered.load(), n);
    }
    // Runs frames (bounded) until the picked folder shows in the field.
    void run_until_text(const std::string& text, const std::string& field)
    {
        for (int i = 0; i < 200 && field != text; ++i) {
            harness.run(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

// The hint of an empty folder field doubles as its accessible label, so tests use this string to
// find the field as well as to check it. Only the extension matters in names such as "x.clap".
std::string default_hint(std::string_view bundle)
{
    return folder_hint(default_install_folder(bundle), manager_home_folder());
}

// A refused folder text says why under its field, and which folder stays.
TEST(SettingsWindow, ARefusedFolderTextSaysWhyAndWhatStaysSaved)
{
    SettingsFixture f;
    f.state.settings_form.clap_folder_text = "plugins/clap";
    f.state.settings_form.clap_folder_refused = "An install location must be an absolute folder path.";
    // Differs from the typed text on purpose of the check: the note has to name the saved folder,
    // not the refused one. VST3 gets no saved folder, so its note speaks of the default.
    f.state.settings.clap.dir = std::filesystem::path("/plug/clap");
    f.state.settings_form.vst3_folder_text = "/home/ann/notes.txt";
    f.state.settings_form.vst3_folder_refused = "An install location must be a folder.";
    f.harness.run(3);
    std::vector<std::string> notes;
    for (const auto& n : f.harness.last().accessibility)
        if (n.label.find("The saved folder stays") != std::string::npos) notes.push_back(n.label);
    // Fatal, because the lines below index both notes.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0],
        "An install location must be an absolute folder path. The saved folder stays "
            + platform::path_display("/plug/clap") + ".");
    // Finding the text at position 0 makes this a prefix check. The default folder that follows
    // depends on the machine and is left out.
    EXPECT_EQ(notes[1].rfind("An install location must be a folder. The saved folder stays the default, ", 0), 0u)
        << notes[1];

    f.state.settings_form.clap_folder_refused.reset();
    f.state.settings_form.vst3_folder_refused.reset();
    f.harness.run(2);
    for (const auto& n : f.harness.last().accessibility)
        EXPECT_EQ(n.label.find("The saved folder stays"), std::string::npos);
}

TEST(SettingsWindow, FolderHintShortensAFolderInsideTheHomeFolder)
{
    namespace fs = std::filesystem;
    // "/home/ann" is not absolute on Windows, where a drive is needed, so the home folder is
    // chosen to be absolute on the platform that runs the test.
    fs::path home = platform::path_from_utf8(platform::is_absolute_path("/home/ann") ? "/home/ann" : "C:\\Users\\ann");
    struct {
        fs::path folder;
        std::string expected;
    } cases[] = {
        { home / "Halvex Manager", "~/Halvex Manager" },
        { home / "plug" / "clap", "~/" + platform::path_display(fs::path("plug") / "clap") },
        // Components, not characters: "ann2" is not inside "ann".
        { home.parent_path() / "ann2" / "clap", platform::path_display(home.parent_path() / "ann2" / "clap") },
        { home, platform::path_display(home) },
        { home.parent_path(), platform::path_display(home.parent_path()) },
    };
    // The home folder itself and its parent are shown in full; the short form needs at least one
    // component below home.
    for (const auto& c : cases)
        EXPECT_EQ(folder_hint(c.folder, home), c.expected) << platform::path_display(c.folder);
    EXPECT_EQ(folder_hint(home / "x", ""), platform::path_display(home / "x")) << "an empty home holds nothing";
}

TEST(SettingsWindow, ShowsTheDefaultFoldersTheSettingsLoadFound)
{
    test::TempDir dir;
    std::string clap_name(platform::plugin_folder_names().clap);
    // Both folders exist, because a folder that is missing is not passed on as the start of a
    // dialog. A default read again later would thus show up as "elsewhere" and not as an absent
    // start.
    std::filesystem::create_directories(dir / "common" / clap_name);
    std::filesystem::create_directories(dir / "elsewhere" / clap_name);
    test::EnvOverride env;
    // Both variables name the same folder, so the default CLAP folder lies directly inside the
    // manager's home and its hint shortens to "~/" and the folder name. They are set before the
    // fixture, whose constructor looks up the defaults.
    env.set("CommonProgramW6432", platform::path_display(dir / "common"));
    env.set("HALVEX_MANAGER_HOME", platform::path_display(dir / "common"));
    SettingsFixture f;
    const std::string hint = "~/" + clap_name;
    EXPECT_EQ(f.node(hint).role, AccessRole::TextInput);

    // The frames draw what the load worked out, whatever the environment
    // says by now: no frame reads it.
    env.set("CommonProgramW6432", platform::path_display(dir / "elsewhere"));
    env.set("HALVEX_MANAGER_HOME", platform::path_display(dir / "home"));
    f.harness.run(2);
    EXPECT_EQ(f.node(hint).role, AccessRole::TextInput);
    f.harness.click(browse, 0);
    f.wait_for_picker(1);
    EXPECT_EQ(f.fake.shared->asked[0].start, dir / "common" / clap_name);
}

TEST(SettingsWindow, AnnouncesItsWidgetsInOrder)
{
    SettingsFixture f;
    // Under the automatic rule the "Set VST3 from my DAWs" button is not drawn, so the rule is
    // turned off to get the complete list.
    f.state.settings.vst3_auto = false;
    f.state.log.push_back({ "10:00:00", "Installed Alpha Synth 1.0", LogLevel::Success });
    auto out = f.harness.run(2);
    std::vector<std::pair<AccessRole, std::string>> expected {
        { AccessRole::Label, "Settings" },
        { AccessRole::CheckBox, "CLAP" },
        { AccessRole::TextInput, default_hint("x.clap") },
        { AccessRole::Button, browse },
        { AccessRole::Button, "Default" },
        { AccessRole::CheckBox, "VST3" },
        { AccessRole::TextInput, default_hint("x.vst3") },
        { AccessRole::Button, browse },
        { AccessRole::Button, "Default" },
        { AccessRole::Button, "Set VST3 from my DAWs" },
        { AccessRole::Button, "Log" },
        { AccessRole::Button, "Check for updates" },
        { AccessRole::Button, "Close" },
        { AccessRole::Button, "Sign out" },
    };
    std::vector<std::pair<AccessRole, std::string>> shown;
    for (const auto& n : out.accessibility)
        shown.emplace_back(n.role, n.label);
    EXPECT_EQ(shown, expected) << "the log stays closed until opened";
    // The header is a widget of the content: no wider than the heading's column.
    const AccessNode& header = f.node("Log");
    const AccessNode& heading = f.node("Settings");
    EXPECT_GE(header.min.x, heading.min.x);
    EXPECT_LE(header.max.x, heading.min.x + 640);
    EXPECT_GE(header.max.y - header.min.y, 32);
}

TEST(SettingsWindow, FormatSwitchesEditTheSettingsAndQueueOneSaveEach)
{
    SettingsFixture f;
    ASSERT_TRUE(f.harness.click("CLAP"));
    EXPECT_FALSE(f.state.settings.clap.enabled);
    EXPECT_EQ(f.harness.take(), Names { "SaveSettings" });

    // Automatic VST3 with a host that lacks CLAP: shown on, the flag off.
    f.state.hosts = { { "Old Host", false } };
    f.harness.run(2);
    EXPECT_EQ(f.node("VST3").checked, true);
    EXPECT_FALSE(f.state.settings.vst3.enabled);
    EXPECT_EQ(f.harness.last().node("Set VST3 from my DAWs"), nullptr);
    // The box shows on because of the host, while the flag is already off. Switching it off
    // therefore works by ending the automatic rule; flipping the flag would have turned VST3 on.
    ASSERT_TRUE(f.harness.click("VST3"));
    EXPECT_EQ(f.node("VST3").checked, false);
    EXPECT_FALSE(f.state.settings.vst3.enabled);
    EXPECT_FALSE(f.state.settings.vst3_auto);
    EXPECT_EQ(f.harness.take(), Names { "SaveSettings" });

    // The host without CLAP is still listed, so returning to the automatic rule shows VST3 as on
    // again at once.
    ASSERT_TRUE(f.harness.click("Set VST3 from my DAWs"));
    EXPECT_TRUE(f.state.settings.vst3_auto);
    EXPECT_EQ(f.node("VST3").checked, true);
    EXPECT_EQ(f.harness.take(), Names { "SaveSettings" });
}

TEST(SettingsWindow, DefaultEmptiesTheFolderTextAndIsDisabledWhileItIsEmpty)
{
    SettingsFixture f;
    EXPECT_FALSE(f.node("Default", 0).enabled);
    f.harness.click("Default", 0);
    EXPECT_TRUE(f.harness.take().empty());

    // Written to the state directly, as no edit of the field, so the single save expected below
    // can come from the "Default" button alone.
    f.state.settings_form.clap_folder_text = "/opt/clap";
    f.harness.run(2);
    EXPECT_TRUE(f.node("Default", 0).enabled);
    ASSERT_TRUE(f.harness.click("Default", 0));
    EXPECT_EQ(f.state.settings_form.clap_folder_text, "");
    EXPECT_EQ(f.harness.take(), Names { "SaveSettings" });
}

TEST(SettingsWindow, AFormatSwitchedOffGreysItsRowWhichNoLongerReacts)
{
    SettingsFixture f;
    f.state.settings.clap.enabled = false;
    // With the automatic rule off and the flag on, the VST3 row stays active and serves as the
    // contrast to the greyed CLAP row.
    f.state.settings.vst3_auto = false;
    f.state.settings.vst3.enabled = true;
    f.state.settings_form.clap_folder_text = "/opt/clap";
    f.harness.run(2);
    // A screen reader hears the row as unavailable too, and the other row not.
    for (const std::string& name : { std::string("Default"), browse })
        EXPECT_FALSE(f.node(name, 0).enabled) << name;
    EXPECT_FALSE(f.node(default_hint("x.clap")).enabled);
    EXPECT_TRUE(f.node("CLAP").enabled);
    EXPECT_TRUE(f.node(browse, 1).enabled);
    f.harness.click("Default", 0);
    f.harness.click(browse, 0);
    f.harness.click(default_hint("x.clap"));
    f.harness.gui().type_text("more");
    f.harness.run(2);
    // Leaving a field is what saves an edit, so this click would bring out a save if any of the
    // typed text had reached the greyed field.
    f.harness.click("Settings");  // elsewhere in the dialog
    EXPECT_EQ(f.state.settings_form.clap_folder_text, "/opt/clap");
    EXPECT_TRUE(f.harness.take().empty());
    EXPECT_EQ(f.fake.asked_count(), 0u);
}

TEST(SettingsWindow, TypedFolderIsSavedOnceWhenTheFieldLosesFocus)
{
    SettingsFixture f;
    ASSERT_TRUE(f.harness.click(default_hint("x.clap")));
    f.harness.gui().type_text("/opt/clap");
    f.harness.run(3);
    EXPECT_EQ(f.state.settings_form.clap_folder_text, "/opt/clap");
    EXPECT_TRUE(f.harness.take().empty()) << "no save while typing";
    // Clicking the heading takes the focus from the field. That ends the edit and queues one save
    // for the whole text, not one for each letter.
    f.harness.click("Settings");
    EXPECT_EQ(f.harness.take(), Names { "SaveSettings" });
}

// Only an edit is saved when the field is left: a paste that brought nothing
// (or a clipboard that could not be read) leaves the folder as it was saved.
TEST(SettingsWindow, AFolderFieldLeftWithoutAnEditSavesNothing)
{
    SettingsFixture f;
    f.state.settings_form.clap_folder_text = "/opt/my-clap";
    f.harness.run(2);
    // A clipboard holding just a line break leaves nothing to insert in a single-line field; an
    // empty optional stands for a clipboard that could not be read.
    for (std::optional<std::string> clipboard : { std::optional<std::string>("\r\n"), std::optional<std::string>() }) {
        ASSERT_TRUE(f.harness.click(default_hint("x.clap")));
        auto& gui = f.harness.gui();
        gui.set_clipboard(clipboard);
        // Ctrl stays down across both taps. Ctrl+A selects the whole text first, so a paste that
        // replaced the selection with nothing would empty the folder and be noticed.
        gui.key(ImGuiMod_Ctrl, true);
        f.harness.run(1);
        f.harness.tap(ImGuiKey_A);
        f.harness.tap(ImGuiKey_V);
        gui.key(ImGuiMod_Ctrl, false);
        f.harness.run(2);
        f.harness.click("Settings");
        EXPECT_EQ(f.state.settings_form.clap_folder_text, "/opt/my-clap");
        EXPECT_TRUE(f.harness.take().empty());
    }
}

// Text set by assistive technology is an edit too, and saved at once.
TEST(SettingsWindow, AFolderSetThroughAssistiveTechnologyIsSaved)
{
    SettingsFixture f;
    const AccessNode& field = f.node(default_hint("x.clap"));
    // The request goes to the field by its id, without giving it the focus, so the save cannot
    // come from the field being left.
    f.harness.gui().context().queue_access_requests(
        { { field.id, platform::AccessRequestKind::SetValue, "/opt/clap" } });
    f.harness.run(2);
    EXPECT_EQ(f.state.settings_form.clap_folder_text, "/opt/clap");
    EXPECT_EQ(f.harness.take(), Names { "SaveSettings" });
}

TEST(SettingsWindow, BrowseAsksThePickerAndAppliesItsAnswer)
{
    test::TempDir temp;
    SettingsFixture f;
    std::filesystem::path chosen = temp / "chosen";
    f.fake.shared->answers = { chosen };
    f.state.settings_form.vst3_folder_text = platform::path_display(temp.path());
    f.state.settings.vst3 = { std::nullopt, true };
    f.state.settings.vst3_auto = false;
    f.harness.run(2);
    ASSERT_TRUE(f.harness.click(browse, 1));
    // The dialog is still held back at this point, so anything queued here would come from the
    // click itself.
    EXPECT_TRUE(f.harness.take().empty()) << "the click queues nothing";
    f.wait_for_picker(1);
    f.run_until_text(platform::path_display(chosen), f.state.settings_form.vst3_folder_text);
    EXPECT_EQ(f.state.settings_form.vst3_folder_text, platform::path_display(chosen));
    EXPECT_EQ(f.harness.take(), Names { "SaveSettings" });
    EXPECT_EQ(f.fake.shared->asked[0].title, "VST3 install folder");
    EXPECT_EQ(f.fake.shared->asked[0].start, temp.path()) << "an existing folder is the start";

    // Cancelled, and a start text that names no folder: the system chooses.
    f.state.settings_form.clap_folder_text = platform::path_display(temp / "missing");
    f.harness.run(2);
    ASSERT_TRUE(f.harness.click(browse, 0));
    f.wait_for_picker(2);
    f.harness.run(2);
    EXPECT_EQ(f.fake.shared->asked[1].title, "CLAP install folder");
    EXPECT_EQ(f.fake.shared->asked[1].start, std::nullopt);
    EXPECT_EQ(f.state.settings_form.clap_folder_text, platform::path_display(temp / "missing"));
    EXPECT_TRUE(f.harness.take().empty());
}

TEST(SettingsWindow, BrowseWithoutAnyFolderChooserSaysSoAndKeepsTheField)
{
    SettingsFixture f;
    const std::string why = "No folder chooser could be shown: tried the desktop portal, then zenity.";
    f.fake.shared->answers = { std::unexpected(io_error(IoErrorKind::NotFound, why)) };
    f.state.settings_form.clap_folder_text = "/opt/typed";
    f.harness.run(2);
    ASSERT_TRUE(f.harness.click(browse, 0));
    f.wait_for_picker(1);
    std::vector<std::string> queued;
    // A failed dialog changes no field, so there is no text to wait for. The loop watches the
    // queue itself and stops at the first frame that puts something in it.
    for (int i = 0; i < 200 && queued.empty(); ++i) {
        f.harness.run(1);
        queued = f.harness.take();
    }
    EXPECT_EQ(queued, Names { "ReportError" }) << "no save: nothing was picked";
    EXPECT_EQ(f.state.settings_form.clap_folder_text, "/opt/typed");
}

TEST(SettingsWindow, BrowseWithAnEmptyFieldStartsInTheDefaultFolderWhenItExists)
{
    SettingsFixture f;
    std::filesystem::path wanted = default_install_folder("x.clap");
    f.harness.click(browse, 0);
    f.wait_for_picker(1);
    std::error_code ec;
    // Whether the default folder exists depends on the machine, so both outcomes are covered. The
    // error_code overload reports a failed lookup as false and does not throw.
    if (std::filesystem::is_directory(wanted, ec))
        EXPECT_EQ(f.fake.shared->asked[0].start, wanted);
    else
        EXPECT_EQ(f.fake.shared->asked[0].start, std::nullopt);
}

TEST(SettingsWindow, PicksAreAppliedInTheOrderTheyArrivedAlsoAfterTheWindowWasClosed)
{
    SettingsFixture f;
    f.state.settings_form.settings_open = false;
    {
        // Appended while the window is not drawn.
        auto queue = folder_pick_queue(f.harness.gui().context());
        std::lock_guard lock(queue->mutex);
        // The number selects the field: 1 is CLAP and 0 is VST3. Applied in order, "/a/clap" is
        // replaced by "/c/clap", and each of the three picks queues its own save.
        queue->picks = { { 1, "/a/clap" }, { 0, "/b/vst3" }, { 1, "/c/clap" } };
    }
    f.harness.run(1);
    EXPECT_EQ(f.state.settings_form.clap_folder_text, platform::path_display("/c/clap"));
    EXPECT_EQ(f.state.settings_form.vst3_folder_text, platform::path_display("/b/vst3"));
    EXPECT_EQ(f.harness.take(), (Names { "SaveSettings", "SaveSettings", "SaveSettings" }));
    f.harness.run(1);
    EXPECT_TRUE(f.harness.take().empty()) << "each pick is applied once";
}

TEST(SettingsWindow, QueueIsCreatedOverAValueOfAnotherType)
{
    test::HeadlessGui gui;
    // Puts an int under the id the queue uses, so the lookup meets a value of the wrong type and
    // has to replace it. Asking twice must then give the same queue, or picks stored in the first
    // would be lost.
    gui.context().memory().insert(fixed_id("##folder-pick-queue"), 42);
    auto queue = folder_pick_queue(gui.context());
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(folder_pick_queue(gui.context()), queue);
}

// The order of the names counts: the save is queued ahead of the close. Signing out queues no
// save, and checking for updates leaves the window open. Each case gets a new fixture because most
// of them close the window.
TEST(SettingsWindow, ClosingSavesFirstAndSignOutClosesWithoutSaving)
{
    struct {
        const char* what;
        std::function<void(DialogHarness&)> act;
        Names expected;
    } cases[] = {
        { "Escape", [](DialogHarness& h) { h.tap(ImGuiKey_Escape); }, { "SaveSettings", "CloseSettings" } },
        { "backdrop", [](DialogHarness& h) { h.click_backdrop(); }, { "SaveSettings", "CloseSettings" } },
        { "Close", [](DialogHarness& h) { h.click("Close"); }, { "SaveSettings", "CloseSettings" } },
        { "Sign out", [](DialogHarness& h) { h.click("Sign out"); }, { "SignOut", "CloseSettings" } },
        { "Check for updates", [](DialogHarness& h) { h.click("Check for updates"); }, { "CheckForUpdates" } },
    };
    for (auto& c : cases) {
        SettingsFixture f;
        c.act(f.harness);
        EXPECT_EQ(f.harness.take(), c.expected) << c.what;
    }
}

TEST(SettingsWindow, WhileATaskRunsCheckForUpdatesAndSignOutAreDisabled)
{
    SettingsFixture f;
    f.state.task.busy = TaskKind::Operation;
    f.harness.run(2);
    EXPECT_FALSE(f.node("Check for updates").enabled);
    EXPECT_FALSE(f.node("Sign out").enabled);
    f.harness.click("Sign out");
    f.harness.click("Check for updates");
    EXPECT_TRUE(f.harness.take().empty());
    // Closing stays possible during a task and still saves first.
    f.harness.click("Close");
    EXPECT_EQ(f.harness.take(), (Names { "SaveSettings", "CloseSettings" }));
}

// Every message starts in one column, and its time sits on its baseline.
TEST(SettingsWindow, LogTimesShareTheMessagesBaselineAndTheMessagesOneColumn)
{
    SettingsFixture f;
    f.state.log.push_back({ "11:11:11", "first message", LogLevel::Info });
    f.state.log.push_back({ "00:08:09", "second message", LogLevel::Error });
    f.harness.run(2);
    ASSERT_TRUE(f.harness.click("Log"));
    f.harness.run(2);
    const AccessNode& first = f.node("first message");
    const AccessNode& second = f.node("second message");
    EXPECT_FLOAT_EQ(first.min.x, second.min.x);
    GuiContext& ui = f.harness.gui().context();
    auto ascent = [&](std::string_view family, float size) {
        FontChoice font = ui.font(family, size);
        // The font's ascent is given for its own FontSize, so it is scaled to the size that is
        // drawn.
        return font_or_current(font)->Ascent * size / font_or_current(font)->FontSize;
    };
    for (const auto* row : { &first, &second }) {
        const AccessNode& time = f.node(row == &first ? "11:11:11" : "00:08:09");
        // A baseline is the top of the text plus its ascent. Time and message are drawn at sizes
        // 11 and 13, so their tops differ even when the baselines meet; half a pixel is allowed
        // for rounding.
        EXPECT_NEAR(time.min.y + ascent(family_monospace, 11), row->min.y + ascent(family_monospace, 13), 0.5);
        EXPECT_LT(time.max.x, row->min.x);
    }
}

TEST(SettingsWindow, LogShowsItsEntriesScrollsToTheNewestAndClears)
{
    SettingsFixture f;
    // Opened, an empty log shows no "Clear log".
    ImVec2 header { 0, 0 };
    const AccessNode& close = f.node("Close");
    // The collapsed "Log" header sits just above the buttons row.
    header = { (close.min.x + 100), close.min.y - 20 };
    f.harness.gui().click(header);
    f.harness.run(3);
    EXPECT_EQ(f.harness.last().node("Clear log"), nullptr);

    for (int i = 0; i < 40; ++i)
        f.state.log.push_back({ "10:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i),
            "entry " + std::to_string(i), i % 3 == 2 ? LogLevel::Error : LogLevel::Info });
    f.harness.run(4);
    const AccessNode& before_last = f.node("entry 38");
    const AccessNode& last = f.node("entry 39");
    // Entry 38 is an error and entry 39 is not, so this also checks the spacing between rows of
    // different levels: neither overlapping nor far apart.
    EXPECT_GT(last.min.y - before_last.min.y, 10);
    EXPECT_LT(last.min.y - before_last.min.y, 30);
    const AccessNode& clear = f.node("Clear log");
    // The newest entry is in view at the bottom of the 160 high area; the
    // oldest have scrolled away above and are not drawn at all.
    EXPECT_LE(last.max.y, clear.min.y);
    EXPECT_GT(last.max.y, clear.min.y - 40);
    EXPECT_EQ(f.harness.last().node("entry 0"), nullptr);
    f.harness.click("Clear log");
    EXPECT_EQ(f.harness.take(), Names { "ClearLog" });
}

TEST(SettingsWindow, ALongLogDrawsOnlyTheRowsInView)
{
    SettingsFixture f;
    // A copy, since more frames run while the test goes on.
    const AccessNode close = f.node("Close");
    f.harness.gui().click({ close.min.x + 100, close.min.y - 20 });  // opens "Log"
    f.harness.run(3);
    // Every seventh message is long enough to wrap, so rows differ in height and the rows in view
    // cannot be found by dividing by one fixed height.
    for (int i = 0; i < 5000; ++i)
        f.state.log.push_back({ "10:00:00",
            "entry " + std::to_string(i)
                + (i % 7 == 0 ? " with a message long enough to wrap onto a second line of the log area" : ""),
            LogLevel::Info });
    f.harness.run(4);
    auto drawn = [&] {
        std::size_t n = 0;
        for (const auto& node : f.harness.last().accessibility)
            n += node.label.starts_with("entry ");
        return n;
    };
    EXPECT_LT(drawn(), 30u);
    EXPECT_NE(f.harness.last().node("entry 4999"), nullptr) << "the newest entry is in view";
    // Scrolled to the top with the wheel, the oldest rows are drawn instead.
    const AccessNode clear = f.node("Clear log");
    // Looks for entry 1 because entry 0 has the long message, 0 % 7 being 0, and so a different
    // label. The limit of 100 rounds ends the loop if the top is not reached.
    for (int i = 0; i < 100 && !f.harness.last().node("entry 1"); ++i) {
        f.harness.gui().scroll({ clear.min.x + 100, clear.min.y - 60 }, 200);
        f.harness.run(1);
    }
    EXPECT_NE(f.harness.last().node("entry 1"), nullptr);
    EXPECT_LT(drawn(), 30u);
}

ImRect settings_rect()
{
    return test::window_rect("##settings-dialog");
}

void add_log_line(UiState& state, int i, LogLevel level = LogLevel::Info)
{
    state.log.push_back({ "10:00:00", "entry " + std::to_string(i), level });
}

// A line added to the open log, or a refused folder's red note, makes the
// window taller downward; it never moves, so nothing slides under the pointer.
TEST(SettingsWindow, KeepsItsPlaceWhenALogLineOrAnErrorAppears)
{
    SettingsFixture f;
    add_log_line(f.state, 0);
    f.harness.run(2);
    ASSERT_TRUE(f.harness.click("Log"));
    f.harness.run(3);
    // Rectangle and nodes are copies from before the first change, so every later frame is
    // compared with the same starting place.
    const ImRect opened = settings_rect();
    const AccessNode heading = f.node("Settings"), browse_button = f.node(browse);

    // The changes add up, as none is undone. Each must make the window taller than the one before
    // it did, so height is updated after every round.
    std::vector<std::function<void()>> changes {
        [&] { add_log_line(f.state, 1); },
        [&] { add_log_line(f.state, 2, LogLevel::Error); },
        [&] { f.state.settings_form.clap_folder_refused = "An install location must be an absolute folder path."; },
        [&] { f.state.settings_form.vst3_folder_refused = "An install location must be a folder."; },
    };
    float height = opened.GetHeight();
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changes[i]();
        // Each frame after the change, not only the last.
        for (int frame = 0; frame < 3; ++frame) {
            f.harness.run(1);
            SCOPED_TRACE("change " + std::to_string(i) + ", frame " + std::to_string(frame));
            EXPECT_EQ(settings_rect().Min.x, opened.Min.x);
            EXPECT_EQ(settings_rect().Min.y, opened.Min.y);
            EXPECT_EQ(f.node("Settings").min.y, heading.min.y);
            EXPECT_EQ(f.node(browse).min.y, browse_button.min.y) << "above every change";
        }
        EXPECT_GT(settings_rect().GetHeight(), height) << "grown downward";
        height = settings_rect().GetHeight();
    }
}

// In the smallest window, below a 48 high title bar: a long open log and two
// errors make the window taller than the main area; it keeps below the title
// bar and above the window's foot, and its buttons scroll into reach.
TEST(SettingsWindow, InTheSmallestWindowItStaysBelowTheTitleBarAndScrolls)
{
    UiState state = ui_state_new(std::nullopt);
    state.signed_in = true;
    state.settings_form.settings_open = true;
    state.settings.vst3_auto = false;
    // Built without SettingsFixture, because the title bar has to be drawn in the same frame ahead
    // of the modal for the main area to start below it. The picker always reports a cancelled
    // dialog.
    DialogHarness h(
        [&](GuiContext& c) {
            begin_top_panel(c, "##title-bar", 48, { std::nullopt, 0, true });
            end_panel();
            return settings_modal(c, state, [](const auto&) { return std::nullopt; });
        },
        { 960, 600 });
    h.run(3);
    ASSERT_TRUE(h.click("Log"));
    for (int i = 0; i < 60; ++i)
        add_log_line(state, i, i % 5 == 0 ? LogLevel::Error : LogLevel::Info);
    state.settings_form.clap_folder_refused = "An install location must be an absolute folder path.";
    state.settings_form.vst3_folder_refused = "An install location must be a folder.";
    h.run(4);
    ImRect r = settings_rect();
    EXPECT_GE(r.Min.y, 48) << "the title bar stays in view";
    EXPECT_LE(r.Max.y, 600);
    ASSERT_NE(h.node("Settings"), nullptr);
    // The wheel over the window's margin scrolls the window itself, not its log.
    ImVec2 over_margin { r.Min.x + 10, r.GetCenter().y };
    // A button missing from the output counts as not reached yet, like one whose lower edge lies
    // below the window. At most 40 turns of the wheel are made.
    for (int i = 0; i < 40 && (!h.node("Sign out") || h.node("Sign out")->max.y > r.Max.y); ++i) {
        h.gui().scroll(over_margin, -3);
        h.run(1);
    }
    ASSERT_NE(h.node("Close"), nullptr);
    EXPECT_LE(h.node("Close")->max.y, r.Max.y) << "scrolled into view";
    EXPECT_EQ(settings_rect().Min.y, r.Min.y);
    // Discards whatever was queued so far, so that the last check sees the commands of the "Close"
    // click alone.
    h.take();
    ASSERT_TRUE(h.click("Close"));
    EXPECT_EQ(h.take(), (Names { "SaveSettings", "CloseSettings" }));
}

}  // namespace
}  // namespace halvex::ui
