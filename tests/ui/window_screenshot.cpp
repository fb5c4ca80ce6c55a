// The real window under an X server (Xvfb; the Windows build under Wine):
// opens, draws the showcase frame, writes a screenshot and checks pixels.

#include "support/gui_showcase.hpp"
#include "support/screenshot.hpp"
#include "ui/app.hpp"
#include "ui/look/logos.hpp"
#include "ui/shell/image.hpp"
#include "ui/shell/native_shell.hpp"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <iterator>
#include <thread>

#ifdef _WIN32
#include <windows.h>

#include <set>
#include <tlhelp32.h>
#endif

namespace halvex::ui {
namespace {

class ShowcaseApp : public AppObject {
public:
    explicit ShowcaseApp(GuiContext& context, std::string shot)
        : shot_(std::move(shot))
    {
        test::prepare_showcase(context);
    }

    void update(GuiContext& context) override
    {
        ++frames_;
        test::draw_showcase(context);
        // Frame 3: the fonts and images are in; 4: the screenshot is written.
        if (frames_ == 3) context.send_viewport_command(command::Screenshot { shot_ });
        if (frames_ == 4) context.send_viewport_command(command::Close {});
        context.request_repaint();
    }

private:
    std::string shot_;
    int frames_ = 0;
};

using test::pixel;
using test::read_bytes;
using test::Rgb;

TEST(Window, ShowcaseScreenshotHasTheSizeAndColoursOfTheWindow)
{
    const std::string shot = "gui-showcase.png";
    std::remove(shot.c_str());
    auto result = run_native("Halvex Manager", main_window_options(),
        [&](CreationContext& c) { return std::make_unique<ShowcaseApp>(c.gui, shot); });
    ASSERT_TRUE(result) << result.error().message;
    auto image = decode_png(read_bytes(shot));
    ASSERT_TRUE(image) << "no screenshot at " << shot;
    EXPECT_EQ(image->width, 1280);
    EXPECT_EQ(image->height, 800);

    // The lower right is empty: background #090C0E under the felt, whose
    // fibres move a pixel by at most 14 levels and show in some of them.
    int near_background = 0, fibres = 0, total = 0;
    for (int y = 500; y < 780; y += 3) {
        for (int x = 700; x < 1260; x += 3) {
            Rgb p = pixel(*image, static_cast<float>(x), static_cast<float>(y));
            ++total;
            if (std::abs(p.r - 0x09) <= 14 && std::abs(p.g - 0x0C) <= 14 && std::abs(p.b - 0x0E) <= 14)
                ++near_background;
            if (p.r != 0x09 || p.g != 0x0C || p.b != 0x0E) ++fibres;
        }
    }
    EXPECT_EQ(near_background, total);
    EXPECT_GT(fibres, total / 50) << "the felt texture is not visible";

    // The icon in the middle of the title bar and the heading show light pixels.
    auto light_pixels = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (Rgb p = pixel(*image, static_cast<float>(x), static_cast<float>(y));
                    p.r > 0xD0 && p.g > 0xD0 && p.b > 0xD0)
                    ++n;
        return n;
    };
    EXPECT_GT(light_pixels(624, 8, 656, 40), 100) << "no icon in the title bar";
    EXPECT_GT(light_pixels(24, 72, 220, 100), 100) << "no heading";
    EXPECT_EQ(light_pixels(0, 0, 600, 47), 0) << "the title bar is empty left of the icon";
}

// An idle window sleeps; a repaint request from another thread wakes it.
struct IdleRecord {
    std::atomic<int> frames { 0 };
    int frames_at_quiet_start = -1, frames_at_quiet_end = -1;
    std::atomic<bool> woken { false };
};

class IdleApp : public AppObject {
public:
    explicit IdleApp(std::shared_ptr<IdleRecord> record)
        : record_(std::move(record))
    {
    }
    ~IdleApp() override
    {
        if (worker_.joinable()) worker_.join();
    }

    void update(GuiContext& context) override
    {
        ++record_->frames;
        if (!worker_.joinable()) {
            worker_ = std::thread([record = record_, handle = context.repaint_handle()] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                record->frames_at_quiet_start = record->frames.load();
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                record->frames_at_quiet_end = record->frames.load();
                record->woken = true;
                handle->request_repaint();
            });
        }
        if (record_->woken) context.send_viewport_command(command::Close {});
    }

private:
    std::shared_ptr<IdleRecord> record_;
    std::thread worker_;
};

TEST(Window, IdleWindowRunsNoFramesUntilAnotherThreadAsksForOne)
{
    auto record = std::make_shared<IdleRecord>();
    auto result = run_native(
        "Halvex Manager", main_window_options(), [&](CreationContext&) { return std::make_unique<IdleApp>(record); });
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_TRUE(record->woken);
    EXPECT_GE(record->frames_at_quiet_start, 1);
    // Mapping, exposing and focusing the window is no input: each costs at
    // most one frame, none starts the frames that follow input.
    EXPECT_LE(record->frames_at_quiet_start, 6) << "window events started settle frames";
    EXPECT_EQ(record->frames_at_quiet_end, record->frames_at_quiet_start) << "frames ran while nothing happened";
    EXPECT_GT(record->frames.load(), record->frames_at_quiet_end) << "the request did not wake the window";
}

// While something animates (a spinner asks for the next frame in every
// frame), frames come at display rate at most (half of it while they change
// only a few pixels), not as fast as the processor allows; once it stops the
// window falls idle.
struct AnimationRecord {
    std::atomic<int> frames { 0 };
    std::atomic<bool> animating { true };
    int animated_frames = -1, idle_from = -1, idle_to = -1;
    std::atomic<bool> woken { false };
};

class AnimationApp : public AppObject {
public:
    explicit AnimationApp(std::shared_ptr<AnimationRecord> record)
        : record_(std::move(record))
    {
    }
    ~AnimationApp() override
    {
        if (worker_.joinable()) worker_.join();
    }

    void update(GuiContext& context) override
    {
        ++record_->frames;
        if (!worker_.joinable()) {
            worker_ = std::thread([record = record_, handle = context.repaint_handle()] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                record->animating = false;
                record->animated_frames = record->frames.load();
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
                record->idle_from = record->frames.load();
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                record->idle_to = record->frames.load();
                record->woken = true;
                handle->request_repaint();
            });
        }
        if (record_->animating) context.request_repaint();
        if (record_->woken) context.send_viewport_command(command::Close {});
    }

private:
    std::shared_ptr<AnimationRecord> record_;
    std::thread worker_;
};

TEST(Window, AnimationFramesComeAtDisplayRateAndStopWithTheAnimation)
{
    auto record = std::make_shared<AnimationRecord>();
    auto result = run_native("Halvex Manager", main_window_options(),
        [&](CreationContext&) { return std::make_unique<AnimationApp>(record); });
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_TRUE(record->woken);
    // One second of animation: about 60 frames, never hundreds.
    EXPECT_LE(record->animated_frames, 75);
    EXPECT_GE(record->animated_frames, 5) << "the animation did not run";
    EXPECT_EQ(record->idle_to, record->idle_from) << "frames ran after the animation stopped";
}

// Keys pressed faster than frames run reach the toolkit over several frames;
// the window goes on drawing until every one of them is in, however long the
// burst, and only then falls idle.
struct BurstRecord {
    std::atomic<int> frames { 0 };
    std::atomic<int> waiting { -1 };  // events the latest frame left in the toolkit's queue
    int waiting_before_wake = -1;
    std::atomic<bool> woken { false };
};

class KeyBurstApp : public AppObject {
public:
    explicit KeyBurstApp(std::shared_ptr<BurstRecord> record)
        : record_(std::move(record))
    {
    }
    ~KeyBurstApp() override
    {
        if (worker_.joinable()) worker_.join();
    }

    void update(GuiContext& context) override
    {
        ++record_->frames;
        if (!worker_.joinable()) {
            // A press and a release of one key take a frame each: 180 frames,
            // about three seconds at display rate, far beyond the settling
            // frames that follow an event.
            for (int i = 0; i < 90; ++i) {
                ImGui::GetIO().AddKeyEvent(ImGuiKey_A, true);
                ImGui::GetIO().AddKeyEvent(ImGuiKey_A, false);
            }
            // Drained quickly at display rate, however slow the machine; left
            // waiting, the queue never drains while the window sleeps.
            worker_ = std::thread([record = record_, handle = context.repaint_handle()] {
                for (int i = 0; i < 600 && record->waiting.load() != 0; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                record->waiting_before_wake = record->waiting.load();
                record->woken = true;
                handle->request_repaint();
            });
        }
        record_->waiting = ImGui::GetCurrentContext()->InputEventsQueue.Size;
        if (record_->woken) context.send_viewport_command(command::Close {});
    }

private:
    std::shared_ptr<BurstRecord> record_;
    std::thread worker_;
};

TEST(Window, KeysTypedInABurstAllReachTheToolkitWithoutFurtherEvents)
{
    auto record = std::make_shared<BurstRecord>();
    auto result = run_native("Halvex Manager", main_window_options(),
        [&](CreationContext&) { return std::make_unique<KeyBurstApp>(record); });
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_TRUE(record->woken);
    EXPECT_EQ(record->waiting_before_wake, 0) << "input was left waiting while the window slept";
    EXPECT_GT(record->frames.load(), 180);
}

#ifdef _WIN32
std::set<std::wstring> loaded_libraries()
{
    std::set<std::wstring> paths;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    if (snapshot == INVALID_HANDLE_VALUE) return paths;
    MODULEENTRY32W entry { sizeof entry };
    for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry))
        paths.insert(entry.szExePath);
    CloseHandle(snapshot);
    return paths;
}

// Records the libraries loaded while the window is open and drawing.
class LibrariesApp : public AppObject {
public:
    explicit LibrariesApp(std::set<std::wstring>& open)
        : open_(open)
    {
    }
    void update(GuiContext& context) override
    {
        if (++frames_ < 3) {
            context.request_repaint();
            return;
        }
        open_ = loaded_libraries();
        context.send_viewport_command(command::Close {});
    }

private:
    std::set<std::wstring>& open_;
    int frames_ = 0;
};

// A library unloaded as the window closes may still have a thread of its own
// returning into its code (Wine's gamepad library did: its device thread
// signals that it stopped and then runs on into unmapped code), and the
// process faults on its way out.
TEST(Window, ClosingUnloadsNoLibraryTheOpenWindowUsed)
{
    std::set<std::wstring> open;
    auto result = run_native("Halvex Manager", main_window_options(),
        [&](CreationContext&) { return std::make_unique<LibrariesApp>(open); });
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_FALSE(open.empty());
    std::string unloaded;
    for (const auto& path : loaded_libraries())
        open.erase(path);
    for (const auto& path : open)
        unloaded += " " + std::string(path.begin(), path.end());
    EXPECT_TRUE(unloaded.empty()) << "unloaded as the window closed:" << unloaded;
}
#endif

}  // namespace
}  // namespace halvex::ui
