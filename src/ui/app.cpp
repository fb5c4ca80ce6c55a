#include "ui/app.hpp"

#include "app/startup.hpp"
#include "ui/look/felt.hpp"
#include "ui/look/fonts.hpp"
#include "ui/look/logos.hpp"
#include "ui/shell/containers.hpp"
#include "ui/window_frame.hpp"

namespace halvex::ui {
namespace {

void take_task_events(App& app)
{
    for (auto& event : app.task_events.drain())
        apply_task_event(app.ui_state, std::move(event), event_time_now());
}

void paint_background(GuiContext& context)
{
    ImDrawList* painter = ImGui::GetBackgroundDrawList();
    ImVec2 max = ImGui::GetIO().DisplaySize;
    // The opaque base goes down first, because the felt is nearly transparent and is blended over
    // it.
    painter->AddRectFilled({ 0, 0 }, max, rgb(0x090C0E));
    paint_felt_background(context, painter, { 0, 0 }, max);
}

// The same choice as draw_dialog makes, known before the panels behind it.
bool dialog_shown(const UiState& s)
{
    return s.pending_confirmation || s.task.host_wait || s.found_installation || (s.signed_in && s.versions_key)
        || (s.signed_in && s.settings_form.settings_open);
}

void draw_title_bar(App& app, GuiContext& context, Actions& actions)
{
    const UiState& s = app.ui_state;
    begin_top_panel(context, "##title-bar", title_bar_height, { std::nullopt, 0, dialog_shown(s) });
    title_bar_panel(
        context, { s.logo_variant, !s.startup_error && s.signed_in, s.busy_with(TaskKind::Refresh), actions });
    end_panel();
}

void append(Actions& to, Actions more)
{
    // Keeps the order, so actions are later applied in the order their panels were drawn.
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

void list_screen_panel(App& app, GuiContext& context, Actions& actions)
{
    append(actions, app.options.panels.release_list(context, app.ui_state));
}

void draw_main_screen(App& app, GuiContext& context, Actions& actions)
{
    UiState& s = app.ui_state;
    begin_central_panel(context, { std::nullopt, 24, dialog_shown(s) });
    if (s.startup_error)
        launch_blocked_frame(context, *s.startup_error);
    else if (s.signed_in)
        list_screen_panel(app, context, actions);
    else
        append(actions, app.options.panels.sign_in(context, s));
    end_panel();
}

// At most one dialog: the first that applies.
void draw_dialog(App& app, GuiContext& context, Actions& actions)
{
    UiState& s = app.ui_state;
    const Panels& p = app.options.panels;
    if (s.pending_confirmation)
        append(actions, p.confirm(context, s));
    else if (s.task.host_wait)
        append(actions, p.host_open(context, s));
    else if (s.found_installation)
        append(actions, p.manage_installation(context, s, !s.is_busy()));
    else if (s.versions_key && s.signed_in)
        append(actions, p.versions(context, s));
    else if (s.signed_in && s.settings_form.settings_open)
        append(actions, p.settings(context, s));
}

bool periodic_check_may_run(const UiState& s)
{
    return s.signed_in && !s.sign_in_expired && !s.pending_check && !s.startup_error && !s.is_busy()
        && !s.pending_confirmation && !s.task.host_wait && !s.versions_key && !s.found_installation
        && !s.settings_form.settings_open;
}

void periodic_check(App& app, GuiContext& context)
{
    if (!periodic_check_may_run(app.ui_state)) return;
    MonotonicInstant deadline = manifest_check_due(app.ui_state);
    MonotonicInstant now = app.options.now();
    if (now >= deadline)
        dispatch_actions(app, { actions::CheckManifest {} });
    else
        context.request_repaint_after(deadline - now);
}

// Another window or program may have changed the records while this window
// was in the background: they are read again when it comes to the front, so
// the rows offer nothing for a copy that is gone. Watching the focus costs
// nothing between frames, unlike watching installed.json.
void reload_records_on_focus(App& app, GuiContext& context)
{
    bool focused = context.window().focused;
    if (focused && !app.focused) dispatch_actions(app, { actions::ReloadRecords {} });
    app.focused = focused;
}

void floating_notice(App& app, GuiContext& context)
{
    auto& notice = app.ui_state.notice;
    if (!notice) return;
    int tone = notice->level == LogLevel::Error ? 7 : 5;
    bool closed = app.options.panels.notice(context, tone, notice->text);
    // A clock that went backwards cannot measure the time shown: it counts as 0.
    auto shown = std::max(app.options.now() - notice->shown_at, MonotonicInstant::duration::zero());
    // A notice shown for exactly 7 s stays. The repaint each second lets it expire even when no
    // input causes a frame.
    if (closed || shown > notice_timeout)
        notice.reset();
    else
        context.request_repaint_after(std::chrono::seconds(1));
}

}  // namespace

std::unique_ptr<App> app_new(GuiContext& context, StartupState startup, AppOptions options)
{
    startup = finish_recovery(std::move(startup));
    install_fonts_and_theme(context);
    auto app = std::make_unique<App>(std::move(options));
    app->felt = create_felt_texture(context);
    install_image_loaders(context);
    app->ui_state.last_refresh = app->options.now();
    app->task_runner = start_application(
        app->ui_state, std::move(startup), app->task_events, context.repaint_handle(), app->options.launch);
    return app;
}

void App::update(GuiContext& context)
{
    app_update(*this, context);
}

void app_update(App& app, GuiContext& context)
{
    update_handshake(app.ui_state);
    take_task_events(app);
    paint_background(context);
    Actions actions;
    bool dialog_before = dialog_shown(app.ui_state);
    begin_screen(dialog_before);
    draw_title_bar(app, context, actions);
    draw_main_screen(app, context, actions);
    end_screen();
    draw_dialog(app, context, actions);
    dispatch_actions(app, std::move(actions));
    // The toolkit finds the window under the pointer from the last frame: a
    // click arriving in the first frame without the dialog would land on its
    // vanished backdrop. A frame of its own takes the backdrop away first.
    if (dialog_before && !dialog_shown(app.ui_state)) context.request_repaint();
    if (app.ui_state.sign_in_expired && !app.ui_state.task.busy) dispatch_actions(app, { actions::SignOut {} });
    periodic_check(app, context);
    reload_records_on_focus(app, context);
    floating_notice(app, context);
    resize_borders(context);
}

void dispatch_actions(App& app, std::vector<AppAction> actions)
{
    if (!app.task_runner) return;
    // The actions share one state, so each one sees the changes made by those before it.
    TaskRunner runner = *app.task_runner;
    for (auto& action : actions)
        apply_action(runner, app.ui_state, std::move(action));
}

WindowOptions main_window_options()
{
    WindowOptions options;
    options.title = "Halvex Manager";
    options.app_id = "halvex-manager";
    options.icon = window_icon();
    options.inner_size = { 1280, 800 };
    options.min_inner_size = { 960, 600 };
    options.decorated = false;  // the window draws its own title bar and edges
    return options;
}

}  // namespace halvex::ui
