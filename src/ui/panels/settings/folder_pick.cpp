#include "ui/panels/settings/folder_pick.hpp"

#include "platform/detached_thread.hpp"
#include "platform/path_text.hpp"

namespace halvex::ui {

FolderPickQueue folder_pick_queue(GuiContext& ui)
{
    ImGuiID id = fixed_id("##folder-pick-queue");
    if (auto* existing = ui.memory().get<FolderPickQueue>(id); existing && *existing) return *existing;
    auto queue = std::make_shared<FolderPickList>();
    ui.memory().insert(id, queue);  // replaces a value of another type
    return queue;
}

std::vector<FolderPick> take_folder_picks(const FolderPickQueue& queue)
{
    // The exchange finishes before the lock is released, so a pick appended meanwhile is either in
    // this batch or left for the next.
    std::lock_guard lock(queue->mutex);
    return std::exchange(queue->picks, {});
}

void pick_install_folder(
    std::string start_text, bool is_clap, FolderPickQueue queue, RepaintHandle repaint, const FolderPicker& picker)
{
    platform::FolderDialog dialog { is_clap ? "CLAP install folder" : "VST3 install folder", std::nullopt };
    std::filesystem::path start = platform::path_from_utf8(start_text);
    std::error_code ec;
    if (!start_text.empty() && std::filesystem::is_directory(start, ec)) dialog.start = start;
    auto chosen = picker(dialog);
    if (chosen && !*chosen) return;  // cancelled
    FolderPick pick { static_cast<std::uint8_t>(is_clap ? 1 : 0), {}, {} };
    if (chosen)
        pick.path = std::move(**chosen);
    else
        pick.unavailable = std::move(chosen.error().message);
    {
        std::lock_guard lock(queue->mutex);
        queue->picks.push_back(std::move(pick));
    }
    repaint->request_repaint();
}

bool start_folder_picker(
    std::string start_text, bool is_clap, FolderPickQueue queue, RepaintHandle repaint, FolderPicker picker)
{
    return start_detached_thread([start_text = std::move(start_text), is_clap, queue = std::move(queue),
                                     repaint = std::move(repaint), picker = std::move(picker)]() mutable {
        // The picker is passed by reference to the closure's own copy, which lives as long as the
        // thread's work.
        pick_install_folder(std::move(start_text), is_clap, std::move(queue), std::move(repaint), picker);
    });
}

}  // namespace halvex::ui
