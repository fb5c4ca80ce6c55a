// Start-up without a window: recovery and its failure, the saved settings
// and the default folders taken into the state, and the start-up task. (The
// update handshake is process-wide and once only: the app's frame tests
// watch it.)

#include "app/startup.hpp"
#include "files/mutation_lock.hpp"
#include "local_state/settings.hpp"
#include "platform/path_text.hpp"
#include "support/env_override.hpp"
#include "support/recording_opener.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

// Services work on a temporary folder that each test gets afresh. The launcher notes the kind it
// is asked to start and drops the function, so the body of the start-up task does not run here and
// what a test sees comes from start_application alone.
class Startup : public ::testing::Test {
protected:
    std::shared_ptr<Services> services() { return services_new({}, dir.path(), nullptr, opener); }

    std::optional<TaskRunner> start(StartupState startup)
    {
        return start_application(
            state, std::move(startup), events, nullptr, [this](std::optional<TaskKind> kind, std::function<void()>) {
                launched.push_back(kind);
                // True reports the launch as accepted, so start_application goes on as if a thread
                // had begun.
                return true;
            });
    }

    test::TempDir dir;
    std::shared_ptr<test::RecordingOpener> opener = std::make_shared<test::RecordingOpener>();
    UiState state = ui_state_new(std::nullopt);
    TaskEventReceiver events;
    std::vector<std::optional<TaskKind>> launched;
};

TEST_F(Startup, TakesTheSavedSettingsAndTheDefaultFoldersThenStartsTheStartupTask)
{
    test::write_file(dir / "settings.json", R"({"clap":{"enabled":false,"dir":"/plugins/clap"},"vst3Auto":false})");
    // The variables must be set before start(), which works out the default folders while it runs.
    test::EnvOverride env;
    env.set("CommonProgramW6432", platform::path_display(dir / "common"));
    env.set("HALVEX_MANAGER_HOME", platform::path_display(dir / "home"));
    auto names = platform::plugin_folder_names();
    auto shared = services();

    auto runner = start(shared);
    ASSERT_TRUE(runner);
    EXPECT_EQ(runner->services, shared);
    EXPECT_EQ(launched, (std::vector<std::optional<TaskKind>> { TaskKind::Startup }));
    EXPECT_FALSE(state.startup_error);

    Settings saved = shared->settings_snapshot();
    EXPECT_FALSE(saved.clap.enabled);
    EXPECT_EQ(saved.clap.dir, std::filesystem::path("/plugins/clap"));
    EXPECT_FALSE(saved.vst3_auto);
    EXPECT_EQ(state.settings, saved);
    EXPECT_EQ(state.settings_form.clap_folder_text, platform::path_display("/plugins/clap"));
    // The saved file names no VST3 folder, so its text stays empty while the CLAP text shows the
    // saved path.
    EXPECT_EQ(state.settings_form.vst3_folder_text, "");
    EXPECT_EQ(state.settings_form.default_folders,
        (DefaultFolders { dir / "common" / names.clap, dir / "common" / names.vst3, dir / "home" }));
}

TEST_F(Startup, WithoutASettingsFileTheDefaultsStay)
{
    auto shared = services();
    ASSERT_TRUE(start(shared));
    EXPECT_EQ(shared->settings_snapshot(), Settings {});
    EXPECT_EQ(state.settings, Settings {});
    // Both sides are worked out in the same environment, so this holds whatever folders the
    // machine running the test has.
    EXPECT_EQ(state.settings_form.default_folders, default_folders());
}

TEST_F(Startup, AStartupErrorIsShownAndNothingIsReadOrStarted)
{
    // The file holds a value that differs from the default. If it were read in spite of the error,
    // the comparison with Settings {} below would fail.
    test::write_file(dir / "settings.json", R"({"vst3Auto":false})");
    auto runner = start(std::unexpected(AppError::local("The data folder is not safe.")));
    EXPECT_FALSE(runner);
    EXPECT_EQ(state.startup_error, "The data folder is not safe.");
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(state.settings, Settings {}) << "no settings are read";
    EXPECT_EQ(state.settings_form.default_folders, DefaultFolders {});
    EXPECT_TRUE(events.drain().empty());
}

TEST_F(Startup, RecoveryKeepsTheServicesOrTurnsIntoTheStartupError)
{
    auto shared = services();
    {
        // The result holds a second reference to the services. The block ends it, so that `shared`
        // is the last owner when the end of this test checks for release.
        auto recovered = finish_recovery(shared);
        ASSERT_TRUE(recovered) << recovered.error().message;
        EXPECT_EQ(*recovered, shared);
    }

    auto passed = finish_recovery(std::unexpected(AppError::local("No service configuration.")));
    ASSERT_FALSE(passed);
    EXPECT_EQ(passed.error().message, "No service configuration.");

    // Another running copy holds the lock: its "busy" error, and the
    // services are let go.
    auto lock = acquire_mutation_lock(dir.path());
    ASSERT_TRUE(lock) << lock.error().message;
    // A second attempt on the held lock yields the busy error itself, so the test compares
    // messages without spelling out the text.
    auto busy = acquire_mutation_lock(dir.path());
    ASSERT_FALSE(busy);
    std::weak_ptr<Services> watched = shared;
    // Moving hands over the last strong reference. The weak pointer can expire only if neither the
    // function nor the error it returns keeps the services.
    auto blocked = finish_recovery(std::move(shared));
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().message, busy.error().message);
    EXPECT_TRUE(watched.expired());
}

}  // namespace
}  // namespace halvex
