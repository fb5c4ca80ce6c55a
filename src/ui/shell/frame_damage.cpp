/*
 * Finds which pixels of a frame differ from the last one by comparing draw lists, without looking
 * at pixels. `DrawSnapshot` copies a frame's lists. `frame_damage` first gives up on differences
 * other than in vertex contents, then boxes each triangle with a changed vertex, cuts that box to
 * its command's scissor box and lets `BoxSet` merge the results. The comparison has to come before
 * the snapshot takes the new frame, or nothing would differ. `clip_for_scissor` goes the opposite
 * way to `backend_scissor`, so that a command can be confined to a box.
 */
#include "ui/shell/frame_damage.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace halvex::ui {
namespace {

// Boxes nearer each other than this are drawn as one: every box costs a pass
// over the draw lists.
constexpr int merge_distance = 32;
// Counted after merging: a fifth separate box makes `finish` replace them all with their common
// bounds.
constexpr std::size_t max_boxes = 4;
// Scattered changes (hover colours all over a list) stop being collected
// one by one.
constexpr std::size_t collected_boxes = 64;
// Past this share of the window, drawing it whole costs no more.
constexpr long long whole_share_percent = 50;

// Coordinates far outside any window are kept finite before they become
// integers.
float bounded(float v)
{
    // Converting a float outside int's range is undefined. A NaN comes out as 1e6, since fmin
    // returns its other argument.
    return std::fmax(-1e6f, std::fmin(v, 1e6f));
}

int backend_width(const ImDrawData& f)
{
    // The fraction is dropped: 801 points at a scale of 1.25 give 1001 pixels.
    return static_cast<int>(f.DisplaySize.x * f.FramebufferScale.x);
}

int backend_height(const ImDrawData& f)
{
    return static_cast<int>(f.DisplaySize.y * f.FramebufferScale.y);
}

PixelBox unite(const PixelBox& a, const PixelBox& b)
{
    // An empty box must not count, or a default one at the origin would stretch the union to the
    // corner.
    if (a.empty()) return b;
    if (b.empty()) return a;
    return { std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1) };
}

bool near(const PixelBox& a, const PixelBox& b)
{
    // Both axes must be close, and the comparison is strict: a gap of 31 pixels merges, one of 32
    // does not.
    return a.x0 - merge_distance < b.x1 && b.x0 - merge_distance < a.x1 && a.y0 - merge_distance < b.y1
        && b.y0 - merge_distance < a.y1;
}

class BoxSet {
public:
    void add(const PixelBox& box)
    {
        if (box.empty()) return;
        for (auto& b : boxes_) {
            // Joins the first near box only. The grown box may now reach others, which `finish`
            // settles.
            if (near(b, box)) {
                b = unite(b, box);
                return;
            }
        }
        boxes_.push_back(box);
        if (boxes_.size() > collected_boxes) collapse();
    }

    std::optional<std::vector<PixelBox>> finish(long long screen_area)
    {
        // Growing boxes may have come near each other.
        for (bool merged = true; merged;) {
            // Each merge restarts the scan, because the grown box may be near ones already passed.
            // It ends because every merge removes a box.
            merged = false;
            for (std::size_t i = 0; i < boxes_.size() && !merged; ++i) {
                for (std::size_t j = i + 1; j < boxes_.size() && !merged; ++j) {
                    if (!near(boxes_[i], boxes_[j])) continue;
                    boxes_[i] = unite(boxes_[i], boxes_[j]);
                    boxes_.erase(boxes_.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
            }
        }
        // Collapsing comes before the area sum, so that the share is judged on what would really
        // be drawn. The boxes left do not overlap, so no pixel counts twice; exactly half the
        // window still gives boxes.
        if (boxes_.size() > max_boxes) collapse();
        long long area = 0;
        for (const auto& b : boxes_)
            area += b.area();
        if (area * 100 > screen_area * whole_share_percent) return std::nullopt;
        return boxes_;
    }

private:
    void collapse()
    {
        PixelBox all;
        for (const auto& b : boxes_)
            all = unite(all, b);
        boxes_ = { all };
    }

    std::vector<PixelBox> boxes_;
};

// Every pixel the triangle can touch, a pixel wider on each side than its
// bounds so that the rounding of its projection cannot escape the box.
PixelBox triangle_box(const ImDrawData& f, const ImDrawVert& a, const ImDrawVert& b, const ImDrawVert& c)
{
    ImVec2 off = f.DisplayPos, scale = f.FramebufferScale;
    float height = static_cast<float>(backend_height(f));
    float left = bounded((std::min({ a.pos.x, b.pos.x, c.pos.x }) - off.x) * scale.x);
    float right = bounded((std::max({ a.pos.x, b.pos.x, c.pos.x }) - off.x) * scale.x);
    float top = bounded((std::min({ a.pos.y, b.pos.y, c.pos.y }) - off.y) * scale.y);
    float bottom = bounded((std::max({ a.pos.y, b.pos.y, c.pos.y }) - off.y) * scale.y);
    // Vertices count y downwards and boxes upwards, so the edges swap: with a height of 600 and a
    // scale of 1, a triangle from y 100 to 120 gives y0 = 479 and y1 = 501.
    return { static_cast<int>(std::floor(left)) - 1, static_cast<int>(std::floor(height - bottom)) - 1,
        static_cast<int>(std::ceil(right)) + 1, static_cast<int>(std::ceil(height - top)) + 1 };
}

bool same_command(const ImDrawCmd& a, const ImDrawCmd& b)
{
    return a.ClipRect.x == b.ClipRect.x && a.ClipRect.y == b.ClipRect.y && a.ClipRect.z == b.ClipRect.z
        && a.ClipRect.w == b.ClipRect.w && a.TextureId == b.TextureId && a.VtxOffset == b.VtxOffset
        && a.IdxOffset == b.IdxOffset && a.ElemCount == b.ElemCount && a.UserCallback == b.UserCallback
        && a.UserCallbackData == b.UserCallbackData;
}

template <typename T> bool same_bytes(const T* a, const T* b, std::size_t n)
{
    // An empty buffer may have a null pointer, which memcmp must not be given even for zero bytes.
    return n == 0 || std::memcmp(a, b, n * sizeof(T)) == 0;
}

// Which vertices differ, compared a block at a time: most of a frame is
// equal, and most blocks then cost one comparison.
std::vector<unsigned char> changed_vertices(const ImDrawVert* before, const ImDrawVert* now, std::size_t n)
{
    constexpr std::size_t block = 64;
    std::vector<unsigned char> changed(n, 0);
    for (std::size_t i = 0; i < n; i += block) {
        // The last block may be short: 130 vertices are compared as 64, 64 and 2.
        std::size_t m = std::min(block, n - i);
        if (same_bytes(before + i, now + i, m)) continue;
        for (std::size_t j = i; j < i + m; ++j)
            changed[j] = !same_bytes(before + j, now + j, 1);
    }
    return changed;
}

}  // namespace

PixelBox intersect(const PixelBox& a, const PixelBox& b)
{
    PixelBox r { std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1) };
    return r.empty() ? PixelBox {} : r;
}

void DrawSnapshot::take(const ImDrawData& frame)
{
    lists_.resize(static_cast<std::size_t>(frame.CmdListsCount));
    for (int i = 0; i < frame.CmdListsCount; ++i) {
        const ImDrawList& from = *frame.CmdLists[i];
        List& to = lists_[static_cast<std::size_t>(i)];
        // The contents are copied because the toolkit reuses its buffers for later frames.
        // `assign` reuses the capacity left from the previous snapshot.
        to.commands.assign(from.CmdBuffer.begin(), from.CmdBuffer.end());
        to.vertices.assign(from.VtxBuffer.begin(), from.VtxBuffer.end());
        to.indices.assign(from.IdxBuffer.begin(), from.IdxBuffer.end());
    }
    display_pos_ = frame.DisplayPos;
    display_size_ = frame.DisplaySize;
    scale_ = frame.FramebufferScale;
    taken_ = true;
}

std::optional<std::vector<PixelBox>> frame_damage(const DrawSnapshot& before, const ImDrawData& now)
{
    if (!before.taken_ || before.lists_.size() != static_cast<std::size_t>(now.CmdListsCount)) return std::nullopt;
    // The old vertices are projected below with the new frame's offset and scale, which is right
    // only while these are equal.
    if (before.display_pos_.x != now.DisplayPos.x || before.display_pos_.y != now.DisplayPos.y
        || before.display_size_.x != now.DisplaySize.x || before.display_size_.y != now.DisplaySize.y
        || before.scale_.x != now.FramebufferScale.x || before.scale_.y != now.FramebufferScale.y)
        return std::nullopt;
    PixelBox screen { 0, 0, backend_width(now), backend_height(now) };
    if (screen.empty()) return std::nullopt;
    BoxSet boxes;
    for (int l = 0; l < now.CmdListsCount; ++l) {
        const auto& old = before.lists_[static_cast<std::size_t>(l)];
        const ImDrawList& cur = *now.CmdLists[l];
        std::size_t vertex_count = static_cast<std::size_t>(cur.VtxBuffer.Size);
        // The sizes are checked first, since the index comparison reads the same length from both
        // buffers.
        if (old.commands.size() != static_cast<std::size_t>(cur.CmdBuffer.Size) || old.vertices.size() != vertex_count
            || old.indices.size() != static_cast<std::size_t>(cur.IdxBuffer.Size)
            || !same_bytes(old.indices.data(), cur.IdxBuffer.Data, old.indices.size()))
            return std::nullopt;
        for (std::size_t c = 0; c < old.commands.size(); ++c)
            if (!same_command(old.commands[c], cur.CmdBuffer[static_cast<int>(c)])) return std::nullopt;
        if (same_bytes(old.vertices.data(), cur.VtxBuffer.Data, vertex_count)) continue;

        auto changed = changed_vertices(old.vertices.data(), cur.VtxBuffer.Data, vertex_count);
        for (const ImDrawCmd& cmd : old.commands) {
            if (cmd.UserCallback || cmd.ElemCount == 0) continue;
            PixelBox clip = intersect(backend_scissor(now, cmd.ClipRect), screen);
            if (clip.empty()) continue;
            // Added as size_t so that the sum cannot wrap before it is compared.
            if (static_cast<std::size_t>(cmd.IdxOffset) + cmd.ElemCount > old.indices.size()) return std::nullopt;
            for (unsigned t = cmd.IdxOffset; t + 2 < cmd.IdxOffset + cmd.ElemCount; t += 3) {
                std::size_t v[3];
                // Indices are relative to the command's own first vertex, while `changed` covers
                // the whole list.
                for (int k = 0; k < 3; ++k)
                    v[k] = static_cast<std::size_t>(old.indices[t + k]) + cmd.VtxOffset;
                if (v[0] >= vertex_count || v[1] >= vertex_count || v[2] >= vertex_count) return std::nullopt;
                if (!changed[v[0]] && !changed[v[1]] && !changed[v[2]]) continue;
                const ImDrawVert* was = old.vertices.data();
                const ImDrawVert* is = cur.VtxBuffer.Data;
                // The old place must be drawn again to remove the triangle there, the new one to
                // show it.
                PixelBox touched = unite(triangle_box(now, was[v[0]], was[v[1]], was[v[2]]),
                    triangle_box(now, is[v[0]], is[v[1]], is[v[2]]));
                boxes.add(intersect(touched, clip));
            }
        }
    }
    // With no changed triangle this is an empty vector, not nullopt: there is nothing to draw.
    return boxes.finish(screen.area());
}

PixelBox backend_scissor(const ImDrawData& frame, const ImVec4& clip)
{
    // The same float arithmetic as the backend's, so that the same edges come out.
    ImVec2 off = frame.DisplayPos, scale = frame.FramebufferScale;
    ImVec2 clip_min(bounded((clip.x - off.x) * scale.x), bounded((clip.y - off.y) * scale.y));
    ImVec2 clip_max(bounded((clip.z - off.x) * scale.x), bounded((clip.w - off.y) * scale.y));
    if (clip_max.x <= clip_min.x || clip_max.y <= clip_min.y) return {};
    int height = backend_height(frame);
    int x = static_cast<int>(clip_min.x);
    int y = static_cast<int>(static_cast<float>(height) - clip_max.y);
    // The extent is truncated from the float difference, not from the edges: 10.6 to 20.5 gives x
    // = 10 and w = 9, so the box ends at 19, not 20.
    int w = static_cast<int>(clip_max.x - clip_min.x);
    int h = static_cast<int>(clip_max.y - clip_min.y);
    return { x, y, x + w, y + h };
}

ImVec4 clip_for_scissor(const ImDrawData& frame, const PixelBox& box)
{
    if (box.empty()) return { 0, 0, 0, 0 };
    // The backend truncates each edge and each extent: every one is placed a
    // quarter pixel past the integer it must give, so that the round trip
    // through the scale cannot carry it across.
    ImVec2 off = frame.DisplayPos, scale = frame.FramebufferScale;
    auto height = static_cast<float>(backend_height(frame));
    // For x0 = 10 and x1 = 20 the edges are 10.25 and 20.5: the start truncates to 10 and the
    // extent of 10.25 to 10. With equal fractions the extent would be exactly 10, and a slight
    // rounding down would lose a pixel.
    float left = static_cast<float>(box.x0) + 0.25f;
    float right = static_cast<float>(box.x1) + 0.5f;
    float bottom = height - static_cast<float>(box.y0) - 0.25f;  // from the top, as clip rectangles are
    float top = height - static_cast<float>(box.y1) - 0.5f;
    return { off.x + left / scale.x, off.y + top / scale.y, off.x + right / scale.x, off.y + bottom / scale.y };
}

}  // namespace halvex::ui
