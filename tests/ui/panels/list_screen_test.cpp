// The release list in headless frames, drawn as the application's frame
// draws it: what its buttons and menus queue by pointer and keyboard, the
// busy rule, the empty texts, and its accessibility tree.

#include "list_fixtures.hpp"
#include "support/headless_gui.hpp"
#include "ui/look/fonts.hpp"
#include "ui/panels/list/list_screen.hpp"
#include "ui/shell/containers.hpp"

#include <gtest/gtest.h>

namespace halvex::ui {
namespace {

using test::action_texts;
using test::FrameOutput;
using test::list_state;
using test::product;

// Holds one GUI, the state it draws and the actions queued so far. A test changes state directly
// and the next frame shows it. The usual order is to draw, click a widget found in the last
// output, draw again so that the click takes effect, then read the queue.
class ListScreen : public ::testing::Test {
protected:
    ListScreen() { install_fonts_and_theme(gui.context()); }

    // The title bar's 48 and the central panel with its margin of 24.
    FrameOutput frame()
    {
        // The title panel comes first because the central panel takes the space left under it.
        // Each begin has its end inside the same frame. Actions are added to queued_ rather than
        // replacing it, so one queued in an early frame of several is still there after the last.
        return gui.frame([&](GuiContext& c) {
            begin_top_panel(c, "##title", 48, {});
            end_panel();
            begin_central_panel(c, { std::nullopt, 24 });
            auto queued = release_list_screen(c, state);
            queued_.insert(
                queued_.end(), std::make_move_iterator(queued.begin()), std::make_move_iterator(queued.end()));
            end_panel();
        });
    }
    FrameOutput frames(int n)
    {
        // Only the last frame's output is returned, but the actions of all n frames are kept.
        return test::last_of_frames(n, [this] { return frame(); });
    }
    // Empties the queue, so each check sees only what was queued since the one before.
    std::vector<std::string> take_queued()
    {
        auto out = action_texts(queued_);
        queued_.clear();
        return out;
    }
    static ImVec2 centre(const AccessNode& n) { return { (n.min.x + n.max.x) / 2, (n.min.y + n.max.y) / 2 }; }
    // The position comes from out, so out must be from the latest frames or the click may miss a
    // widget that has moved. When the label is missing, ASSERT_NE fails the test but returns only
    // from this helper; the calling test goes on.
    void click(const FrameOutput& out, std::string_view label)
    {
        const AccessNode* n = out.node(label);
        ASSERT_NE(n, nullptr) << label;
        gui.click(centre(*n));
    }

    test::HeadlessGui gui;
    UiState state = list_state({});
    std::vector<AppAction> queued_;
};

TEST_F(ListScreen, EachStatusButtonQueuesItsActionOnAClick)
{
    CatalogEntry sides = product("Night Tape", OfferState::UpToDate);
    // Without its main copy and with one side copy, the row is up to date but has nothing for the
    // button to uninstall directly. Its status button therefore reads "Versions" and opens the
    // list of versions, unlike Copper Delay, whose main copy gives "Uninstall".
    sides.main_copy.reset();
    sides.side_copies = { test::installed(sides, "0.8", true) };
    state = list_state({ test::manager_row(OfferState::Update), product("Alpha Synth", OfferState::Install),
        product("Brass Choir", OfferState::Update), product("Copper Delay", OfferState::UpToDate), sides });
    struct {
        const char* label;
        const char* queued;
    } cases[] = {
        { "Update Halvex Manager", "RequestOperation halvex-manager update" },
        { "Install Alpha Synth", "RequestOperation alpha-synth install" },
        { "Update Brass Choir", "RequestOperation brass-choir update" },
        { "Uninstall Copper Delay", "RequestOperation copper-delay uninstall" },
        { "Versions Night Tape", "ShowVersions night-tape" },
    };
    FrameOutput out = frames(3);
    for (const auto& c : cases) {
        click(out, c.label);
        // Drawn again after each click, both to let the click take effect and to give the next one
        // current positions.
        out = frames(3);
        EXPECT_EQ(take_queued(), std::vector<std::string> { c.queued }) << c.label;
    }
}

TEST_F(ListScreen, WhileATaskRunsNoButtonQueuesAndTheRunningRowShowsItsProgress)
{
    state = list_state({ product("Alpha Synth", OfferState::Install), product("Brass Choir", OfferState::Update) });
    state.task.busy = TaskKind::Operation;
    // The running row is found by its key, so this has to be the key product() derived from "Brass
    // Choir".
    state.task.running_operation = RunningOperation { "brass-choir", OperationKind::Update };
    // 500 of 1000 is the "50%" looked up below.
    state.task.progress = OperationProgress { 500, 1000 };
    FrameOutput out = frames(3);
    ASSERT_NE(out.node("Install Alpha Synth"), nullptr);
    EXPECT_FALSE(out.node("Install Alpha Synth")->enabled);
    EXPECT_FALSE(out.node("More actions for Alpha Synth")->enabled);
    EXPECT_EQ(out.node("Update Brass Choir"), nullptr) << "the running row has no buttons";
    EXPECT_EQ(out.node("More actions for Brass Choir"), nullptr);
    const AccessNode* bar = out.node("50%");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role, AccessRole::ProgressBar);

    // Disabled widgets stay in the accessibility list, so they can still be found and clicked; the
    // clicks must have no effect.
    click(out, "Install Alpha Synth");
    out = frames(3);
    click(out, "More actions for Alpha Synth");
    out = frames(3);
    EXPECT_TRUE(take_queued().empty());
    EXPECT_EQ(out.node("All versions"), nullptr) << "the menu stays shut";
    // The chevron of a disabled button is the hint colour.
    const AccessNode* more = out.node("More actions for Alpha Synth");
    EXPECT_TRUE(out.painted_inside(more->min, more->max, rgb(0x8D9AA0)));
}

// The Manager's own update as its task reports it: the download's share,
// then the endless bar while its installer runs.
TEST_F(ListScreen, TheManagersRowShowsItsDownloadThenTheEndlessBarWhileItsInstallerRuns)
{
    state = list_state({ test::manager_row(OfferState::Update), product("Alpha Synth", OfferState::Install) });
    state.task.busy = TaskKind::Operation;
    state.task.running_operation = RunningOperation { "halvex-manager", OperationKind::Update };
    // Sent through apply_task_event instead of being written into the state, so the test also
    // covers how events become progress: 250 of 1000 shows as "25%".
    apply_task_event(state, events::Progress { true, 1000, 250 }, event_time_now());
    FrameOutput out = frames(3);
    EXPECT_EQ(out.node("Update Halvex Manager"), nullptr) << "the running row has no button";
    const AccessNode* bar = out.node("25%");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role, AccessRole::ProgressBar);

    // Replaces the share from the last event: the 25% bar has to go, while the row still counts as
    // running and gets no button back.
    apply_task_event(state, events::InstallerRunning {}, event_time_now());
    out = frames(3);
    EXPECT_EQ(out.node("25%"), nullptr);
    const AccessNode* endless = out.node("");
    ASSERT_NE(endless, nullptr);
    EXPECT_EQ(endless->role, AccessRole::ProgressBar);
    EXPECT_EQ(out.node("Update Halvex Manager"), nullptr);
}

TEST_F(ListScreen, RowMenuOpensUnderItsButtonAndQueuesTheChosenEntry)
{
    state = list_state({ product("Alpha Synth", OfferState::UpToDate) });
    FrameOutput out = frames(3);
    click(out, "More actions for Alpha Synth");
    out = frames(3);
    // Looked up again in the output that also holds the menu, so that both sets of positions
    // compared below come from one frame.
    const AccessNode* more = out.node("More actions for Alpha Synth");
    const AccessNode* repair = out.node("Repair");
    ASSERT_NE(repair, nullptr) << "the menu is open";
    ASSERT_NE(out.node("Uninstall"), nullptr);
    const AccessNode* first = out.node("All versions");
    // The menu has a margin of 4 and is 176 wide. Its first entry thus starts 4 below the button,
    // ends 4 short of the button's right edge and is 176 - 8 = 168 wide.
    EXPECT_NEAR(first->min.y, more->max.y + 4, 0.5) << "right below the button, inside the menu's margin";
    EXPECT_NEAR(first->max.x, more->max.x - 4, 0.5) << "right edges aligned";
    EXPECT_NEAR(first->max.x - first->min.x, 176 - 8, 0.5);
    EXPECT_NEAR(repair->min.y, first->max.y + 2, 0.5) << "entries 2 apart";

    click(out, "Repair");
    out = frames(3);
    EXPECT_EQ(take_queued(), std::vector<std::string> { "RequestOperation alpha-synth repair" });
    EXPECT_EQ(out.node("Repair"), nullptr) << "a click on an entry closes the menu";

    // A second click on the button closes the menu again.
    click(out, "More actions for Alpha Synth");
    out = frames(3);
    ASSERT_NE(out.node("Repair"), nullptr);
    click(out, "More actions for Alpha Synth");
    out = frames(3);
    EXPECT_EQ(out.node("Repair"), nullptr);
    // Opening and closing the menu are not actions of their own.
    EXPECT_TRUE(take_queued().empty());
}

TEST_F(ListScreen, KeyboardReachesEveryButtonAndTheFocusRingFollowsIt)
{
    state = list_state({ product("Alpha Synth", OfferState::Install), product("Brass Choir", OfferState::Update) });
    frames(3);
    std::vector<std::string> focused;
    // Two rows with two buttons each make four stops, visited row by row with the status button
    // before the menu button.
    for (int i = 0; i < 4; ++i) {
        gui.tap_key(ImGuiKey_Tab);
        FrameOutput out = frames(3);
        // Every focused node is collected, not just the first, so a frame with two focused widgets
        // or with none makes the final comparison fail.
        for (const auto& n : out.accessibility)
            if (n.focused) {
                focused.push_back(n.label);
                EXPECT_TRUE(out.painted_inside(n.min, n.max, rgb(0x090C0E))) << n.label << ": no focus ring";
            }
        if (i == 0) {
            // Space presses the focused button without moving the focus, so the next Tab goes on
            // to the same row's menu button.
            gui.tap_key(ImGuiKey_Space);
            frames(3);
            EXPECT_EQ(take_queued(), std::vector<std::string> { "RequestOperation alpha-synth install" });
        }
    }
    EXPECT_EQ(focused,
        (std::vector<std::string> { "Install Alpha Synth", "More actions for Alpha Synth", "Update Brass Choir",
            "More actions for Brass Choir" }));

    gui.tap_key(ImGuiKey_Enter);  // on the last one: opens its menu
    FrameOutput out = frames(3);
    EXPECT_NE(out.node("All versions"), nullptr);
    EXPECT_TRUE(take_queued().empty());

    // Busy: the keyboard reaches no button at all.
    gui.tap_key(ImGuiKey_Escape);
    // Escape has to close the menu opened above before the busy state is tried, or its entries
    // would still be in play.
    frames(3);
    state.task.busy = TaskKind::Refresh;
    gui.tap_key(ImGuiKey_Tab);
    out = frames(3);
    // Covers the button focused before the task began as well: it has to lose the focus, not just
    // refuse the key.
    for (const auto& n : out.accessibility)
        EXPECT_FALSE(n.focused) << n.label;
    gui.tap_key(ImGuiKey_Space);
    frames(3);
    EXPECT_TRUE(take_queued().empty());
}

TEST_F(ListScreen, AccessibilityTreeOfOneFrame)
{
    // Its only release is on the beta channel, which adds a "beta release" label ahead of the
    // product's name in the expected list.
    CatalogEntry beta
        = product("Copper Delay", OfferState::Install, { test::release("Copper Delay", "2.0-b1", "beta") });
    // The last argument sets the manifest's tester flag.
    state = list_state(
        { test::manager_row(OfferState::UpToDate), product("Alpha Synth", OfferState::Update), beta }, true);
    FrameOutput out = frames(3);
    struct Node {
        AccessRole role;
        std::string label;
        bool enabled;
        bool operator==(const Node&) const = default;
    };
    std::vector<Node> got;
    for (const auto& n : out.accessibility)
        got.push_back({ n.role, n.label, n.enabled });
    // The order counts, since nodes are compared by index. The Manager's row has a disabled status
    // button and no menu button, while both products have a name, a status button and a menu
    // button.
    std::vector<Node> expected {
        { AccessRole::Label, "Halvex Manager", true },
        { AccessRole::Button, "Up to date Halvex Manager", false },
        { AccessRole::Label, "Alpha Synth", true },
        { AccessRole::Button, "Update Alpha Synth", true },
        { AccessRole::Button, "More actions for Alpha Synth", true },
        { AccessRole::Label, "beta release", true },
        { AccessRole::Label, "Copper Delay", true },
        { AccessRole::Button, "Install Copper Delay", true },
        { AccessRole::Button, "More actions for Copper Delay", true },
    };
    // Stops the test on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].role, expected[i].role) << i << " " << got[i].label;
        EXPECT_EQ(got[i].label, expected[i].label) << i;
        EXPECT_EQ(got[i].enabled, expected[i].enabled) << i << " " << got[i].label;
    }
    // Three cards side by side, each node inside its card.
    const AccessNode* a = out.node("Update Alpha Synth");
    const AccessNode* c = out.node("Install Copper Delay");
    // Equal tops and no overlap in x put the two cards next to each other in one row.
    EXPECT_FLOAT_EQ(a->min.y, c->min.y);
    EXPECT_LT(a->max.x, c->min.x);
}

// "Update" turns into "Uninstall" when the update ends: the second press of
// a double click must not land on the new action.
TEST_F(ListScreen, AButtonWhoseActionChangedUnderThePointerWaitsBeforeItTakesPresses)
{
    state = list_state(test::products(3));
    FrameOutput out = frames(3);
    const AccessNode* update = out.node("Update Brass Choir");
    ASSERT_NE(update, nullptr);
    // Kept as a value, since out is replaced before the clicks. Both clicks on this button use the
    // same point.
    ImVec2 at = centre(*update);
    // The pointer has to rest on the button before its action changes; the pause applies only to a
    // change under the pointer.
    gui.move_mouse(at);
    frames(2);

    // The row already has a main copy from product(), so changing the offer alone turns "Update"
    // into "Uninstall".
    state.rows[1].offer = OfferState::UpToDate;
    out = frames(2);
    ASSERT_NE(out.node("Uninstall Brass Choir"), nullptr);
    gui.click(at);
    frames(3);
    EXPECT_TRUE(take_queued().empty()) << "pressed within half a second of the change";

    // Lets the pause run out with the pointer still in place. The same click at the same point is
    // then accepted, which shows that the button was only waiting and not disabled.
    frames(30);
    gui.click(at);
    frames(3);
    EXPECT_EQ(take_queued(), std::vector<std::string> { "RequestOperation brass-choir uninstall" });

    // A change away from the pointer asks for no pause.
    const AccessNode* install = out.node("Install Alpha Synth");
    ASSERT_NE(install, nullptr);
    ImVec2 alpha = centre(*install);
    state.rows[0].offer = OfferState::Update;
    // An Install row starts without a copy, so the older version is added by hand to make the row
    // a plausible update.
    state.rows[0].main_copy = test::installed(state.rows[0], "0.9");
    // The pointer is still over Brass Choir during these frames. The click on Alpha Synth comes as
    // soon after the change as the refused one did, yet it counts.
    frames(2);
    gui.click(alpha);
    frames(3);
    EXPECT_EQ(take_queued(), std::vector<std::string> { "RequestOperation alpha-synth update" });
}

// A card's name stays where it is when the row starts running.
TEST_F(ListScreen, ARunningCardKeepsItsNameInPlace)
{
    state = list_state(test::products(3));
    FrameOutput out = frames(3);
    const AccessNode* resting = out.node("Alpha Synth");
    ASSERT_NE(resting, nullptr);
    // Copied, because out is replaced once the row is running.
    ImVec2 before = resting->min;
    // The key matches the first of products(3), which is an Install row.
    state.task.running_operation = RunningOperation { "alpha-synth", OperationKind::Install };
    state.task.busy = TaskKind::Operation;
    out = frames(2);
    const AccessNode* running = out.node("Alpha Synth");
    ASSERT_NE(running, nullptr);
    EXPECT_FLOAT_EQ(running->min.y, before.y);
    EXPECT_FLOAT_EQ(running->min.x, before.x);
}

// The grid sits in the middle of the window's content: as far from its left
// edge as from its right, however many tiles it holds.
TEST_F(ListScreen, TheGridIsCentredWithEqualMarginsOnBothSides)
{
    // The counts cover a single tile, full and partly filled rows, and 40 tiles, where the names
    // start to repeat with a number.
    for (int n : { 1, 3, 6, 8, 12, 16, 40 }) {
        state = list_state(test::products(n));
        FrameOutput out = frames(3);
        // Starting from the extremes makes the ASSERT_LT below fail if no button was found at all.
        float left = FLT_MAX, right = -FLT_MAX;
        for (const auto& node : out.accessibility) {
            if (node.label.rfind("Install ", 0) != 0 && node.label.rfind("Update ", 0) != 0
                && node.label.rfind("Uninstall ", 0) != 0)
                continue;
            left = std::min(left, node.min.x - 1);  // the status button starts 1 px inside its tile
            right = std::max(right, node.max.x);
        }
        // The menu button sits at a tile's right edge, 1 px inside it, so it sets the right side
        // of the grid.
        for (const auto& node : out.accessibility)
            if (node.label.rfind("More actions for ", 0) == 0) right = std::max(right, node.max.x + 1);
        ASSERT_LT(left, right) << n;
        // Both distances are measured from the central panel's margin of 24. With three tiles the
        // grid runs from 217 to 1063: 217 - 24 = 193 on the left and 1280 - 24 - 1063 = 193 on the
        // right.
        EXPECT_NEAR(left - 24, 1280 - 24 - right, 1.0) << n << " tiles: " << left << " to " << right;
    }
}

TEST_F(ListScreen, CardsTakeTheLayoutOfTheirAreaAndLowAreasGetCompactRows)
{
    state = list_state(test::products(3));
    FrameOutput out = frames(3);
    // 1280 x 800: the area is the column, 1136 x 704 from (72, 72); three
    // cards of 266 x 158, 846 wide, 145 in and 207.46875 down.
    const AccessNode* name = out.node("Alpha Synth");
    const AccessNode* button = out.node("Install Alpha Synth");
    ASSERT_NE(name, nullptr);
    // The card size is a quarter of the area after three gaps of 24: (1136 - 72) / 4 = 266 and
    // (704 - 72) / 4 = 158. Three cards and two gaps are 846 wide, which leaves (1136 - 846) / 2 =
    // 145 on each side.
    float tile_x = 72 + 145, tile_y = 72 + 207.46875f;
    EXPECT_FLOAT_EQ(button->min.x, tile_x + 1);
    EXPECT_NEAR(button->max.y, tile_y + 158 - 1, 1e-3);
    // The button fills the lowest 28% of the card, about 44 of 158, and ends 1 px above the card's
    // lower edge.
    EXPECT_NEAR(button->min.y, tile_y + 158 - 158 * 0.28f, 1e-3);
    EXPECT_TRUE(out.painted_inside({ tile_x, tile_y }, { tile_x + 266, tile_y + 158 }, rgb(0x0F1417))) << "card fill";

    // A second GUI with a smaller screen; fonts and theme are installed per context, so it needs
    // its own. Cards do not fit here, because a quarter of the height would be (504 - 72) / 4 =
    // 108, below the minimum of 112.
    test::HeadlessGui small({ 960, 600 });
    install_fonts_and_theme(small.context());
    state = list_state(test::products(12));
    FrameOutput compact;
    for (int i = 0; i < 3; ++i)
        compact = small.frame([&](GuiContext& c) {
            begin_top_panel(c, "##title", 48, {});
            end_panel();
            begin_central_panel(c, { std::nullopt, 24 });
            release_list_screen(c, state);
            end_panel();
        });
    // 816 x 504: two columns of 404 x 56 compact rows.
    const AccessNode* status = compact.node("Install Alpha Synth");
    const AccessNode* more = compact.node("More actions for Alpha Synth");
    ASSERT_NE(status, nullptr);
    EXPECT_FLOAT_EQ(status->max.x - status->min.x, 100);
    EXPECT_FLOAT_EQ(status->max.y - status->min.y, 34);
    EXPECT_FLOAT_EQ(more->max.x - more->min.x, 34);
    // The menu button joins the status button without a gap.
    EXPECT_FLOAT_EQ(status->max.x, more->min.x);
    const AccessNode* second = compact.node("Update Brass Choir");
    EXPECT_FLOAT_EQ(second->min.x - status->min.x, 404 + 8) << "the next column";
}

TEST_F(ListScreen, TilesThatFitNowhereScrollInAGridOfTheAreasWidth)
{
    // 500 x 400: the area is 356 x 304, eight tiles fit neither as cards nor
    // as compact rows: two columns of 172 x 112 that scroll.
    test::HeadlessGui small({ 500, 400 });
    install_fonts_and_theme(small.context());
    state = list_state(test::products(8));
    std::vector<AppAction> queued;
    // Takes state and queued by reference, so the same function serves the frames before and after
    // scrolling and collects the actions of both. Compact rows fail here because they need a width
    // of 300, which allows one column, and eight rows at the minimum height need 8 * 44 + 7 * 8 =
    // 408, more than 304.
    auto draw = [&](GuiContext& c) {
        begin_top_panel(c, "##title", 48, {});
        end_panel();
        begin_central_panel(c, { std::nullopt, 24 });
        auto q = release_list_screen(c, state);
        queued.insert(queued.end(), q.begin(), q.end());
        end_panel();
    };
    FrameOutput out = small.frames(3, draw).back();
    const AccessNode* first = out.node("Install Alpha Synth");
    const AccessNode* second = out.node("Update Brass Choir");
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(second->min.x - first->min.x, 172 + 12);
    const AccessNode* last = out.node("Update Harbour Bass");
    ASSERT_NE(last, nullptr);
    // The fourth row starts at 72 + 3 * (112 + 12) = 444, already below the window's 400.
    EXPECT_GT(last->max.y, 400) << "below the window until scrolled";

    // The wheel scrolls what is under the pointer, so the pointer has to be over the grid for a
    // few frames first.
    small.move_mouse({ 250, 250 });
    small.frames(2, draw);
    // GetIO belongs to ImGui's current context, which has to be that of small here. A negative y
    // scrolls down. The four rows are 484 high in an area of 304, so there are 180 to scroll.
    ImGui::GetIO().AddMouseWheelEvent(0, -20);
    out = small.frames(4, draw).back();
    // Looked up again, since scrolling has moved the button and the click below needs its new
    // place.
    last = out.node("Update Harbour Bass");
    EXPECT_LE(last->max.y, 400 - 24 + 0.5f) << "scrolled into view";
    small.click({ (last->min.x + last->max.x) / 2, (last->min.y + last->max.y) / 2 });
    small.frames(3, draw);
    EXPECT_EQ(action_texts(queued), std::vector<std::string> { "RequestOperation harbour-bass update" });
}

// Signed in while the website could not be reached: the Manager's own row
// and the text that the list could not be loaded, as a card and as a compact
// row. Once a list is held, the card says it is up to date.
TEST_F(ListScreen, TheManagerIsNotUpToDateBeforeAnyListWasLoaded)
{
    // The large screen gives a card. The small one leaves a height of 504, too low for cards, and
    // gives a compact row.
    for (ImVec2 screen : { ImVec2 { 1280, 800 }, ImVec2 { 960, 600 } }) {
        test::HeadlessGui sized(screen);
        install_fonts_and_theme(sized.context());
        state = ui_state_new(std::nullopt);
        state.signed_in = true;
        // Builds the rows from the state instead of using a fixture row, so the Manager's row has
        // to appear even without a manifest.
        rebuild_rows(state);
        auto draw = [&](GuiContext& c) {
            begin_top_panel(c, "##title", 48, {});
            end_panel();
            begin_central_panel(c, { std::nullopt, 24 });
            release_list_screen(c, state);
            end_panel();
        };
        FrameOutput out = sized.frames(3, draw).back();
        EXPECT_NE(out.node("Halvex Manager"), nullptr) << screen.y;
        EXPECT_NE(out.node("The plugin list could not be loaded. Settings has the details."), nullptr) << screen.y;
        for (const auto& n : out.accessibility)
            EXPECT_NE(n.role, AccessRole::Button) << screen.y << ": " << n.label;

        // A manifest without releases already counts as a held list. The rows must be rebuilt for
        // the change to show, and draw reads the same state by reference.
        state.manifest = VerifiedManifest {};
        rebuild_rows(state);
        out = sized.frames(3, draw).back();
        const AccessNode* status = out.node("Up to date Halvex Manager");
        ASSERT_NE(status, nullptr) << screen.y;
        EXPECT_FALSE(status->enabled);
    }
}

TEST_F(ListScreen, EmptyListTextsFollowTheManifest)
{
    // A null title means that the framed empty panel must be absent, and a null message that none
    // of the three texts may appear. The first and fourth cases differ only in busy, which
    // replaces the panel with the loading text.
    struct {
        const char* what;
        bool busy;
        bool manager_row;
        std::optional<std::size_t> releases;  // none: no manifest
        const char* title;
        const char* message;
    } cases[] = {
        { "no manifest", false, false, std::nullopt, "Nothing to show", "Nothing is available for this account yet." },
        { "releases, no rows", false, false, 2, "Nothing to show", "Nothing is available for this account yet." },
        { "no releases", false, false, 0, "Nothing to show", "No downloads are published for this account yet." },
        { "busy without a manifest", true, false, std::nullopt, nullptr,
            "The plugin list could not be loaded. Settings has the details." },
        { "only the Manager, no releases", false, true, 0, nullptr,
            "No downloads are published for this account yet." },
        { "only the Manager, with releases", false, true, 2, nullptr, nullptr },
    };
    for (const auto& c : cases) {
        // A fresh state for each case, so that neither the busy flag nor a removed manifest
        // carries over.
        state = list_state(
            c.manager_row ? std::vector { test::manager_row(OfferState::UpToDate) } : std::vector<CatalogEntry> {});
        // Tests whether a count is given, not whether it is above zero: 0 keeps a manifest with no
        // releases, while nullopt removes the manifest. The releases added by resize are blank, as
        // only their number matters here.
        if (c.releases)
            state.manifest->releases.resize(*c.releases);
        else
            state.manifest.reset();
        if (c.busy) state.task.busy = TaskKind::Refresh;
        FrameOutput out = frames(2);
        EXPECT_EQ(out.node("Nothing to show") != nullptr, c.title != nullptr) << c.what;
        // Each text is checked for presence or absence, so a second message next to the expected
        // one fails too. The null check comes before the string_view, which may not be built from
        // a null pointer.
        for (const char* m :
            { "Nothing is available for this account yet.", "No downloads are published for this account yet.",
                "The plugin list could not be loaded. Settings has the details." })
            EXPECT_EQ(out.node(m) != nullptr, c.message && std::string_view(m) == c.message) << c.what << ": " << m;
        EXPECT_EQ(out.node("Up to date Halvex Manager") != nullptr, c.manager_row) << c.what;
        if (c.title) {
            EXPECT_TRUE(out.painted_inside({ 72, 72 }, { 1256, 776 }, rgb(0x0F1417))) << c.what << ": frame";
        }
    }
}

}  // namespace
}  // namespace halvex::ui
