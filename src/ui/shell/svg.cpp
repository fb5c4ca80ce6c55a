/*
 * Turns SVG text into filled polygons and paints those into an RGBA image. parse_svg pulls tags
 * from Markup one at a time, keeps the open elements with their inherited paint on a stack, and
 * converts each path, rect or circle into contours in view-box units; curves become straight lines
 * there, so the painting code handles straight edges only. rasterise_svg then scales each shape to
 * pixels, takes its coverage from a scanline pass and blends it over the earlier shapes. A parse
 * error abandons the whole document, and the paths of a document share one point budget.
 */
#include "ui/shell/svg.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <tuple>

namespace halvex::ui {
namespace {

constexpr std::size_t max_document_bytes = 1 << 20;
constexpr std::size_t max_points = 65536;
// Line segments that replace one curve. Each costs a point of the budget, so max_points leaves
// room for at most 2730 curves in a document.
constexpr int curve_segments = 24;

AppError svg_error(std::string_view what)
{
    return AppError::local("The SVG image is malformed: " + std::string(what) + ".");
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Both views point into the document text, so they are valid only while that text lives; entities
// in the value are not decoded.
struct Attribute {
    std::string_view name;
    std::string_view value;
};

struct Tag {
    std::string_view name;
    std::vector<Attribute> attributes;
    bool closing = false;
    bool self_closing = false;
};

std::optional<std::string_view> attribute(const Tag& tag, std::string_view name)
{
    for (const auto& a : tag.attributes)
        if (a.name == name) return a.value;
    return std::nullopt;
}

// Markup reader: tags and their attributes; text, comments, declarations and
// processing instructions are skipped.
class Markup {
public:
    explicit Markup(std::string_view text)
        : text_(text)
    {
    }

    // The next tag, nullopt at the end, an error for broken markup.
    Result<std::optional<Tag>> next()
    {
        for (;;) {
            pos_ = text_.find('<', pos_);
            if (pos_ == std::string_view::npos) return std::nullopt;
            auto rest = text_.substr(pos_);
            // Comments must be tested before declarations, which begin with the same two
            // characters but end at the first '>', and a comment may contain one.
            if (rest.starts_with("<!--")) {
                TRY(skip_past("-->"));
            } else if (rest.starts_with("<?")) {
                TRY(skip_past("?>"));
            } else if (rest.starts_with("<!")) {
                TRY(skip_past(">"));
            } else {
                return read_tag();
            }
        }
    }

private:
    Result<void> skip_past(std::string_view end)
    {
        auto at = text_.find(end, pos_);
        if (at == std::string_view::npos) return std::unexpected(svg_error("unterminated markup"));
        pos_ = at + end.size();
        return {};
    }

    // Expects pos_ at the opening bracket and leaves it just past the closing one, where next()
    // resumes its search. Attribute values must be quoted, with either kind of quote.
    Result<std::optional<Tag>> read_tag()
    {
        Tag tag;
        ++pos_;
        if (peek() == '/') {
            tag.closing = true;
            ++pos_;
        }
        tag.name = read_name();
        if (tag.name.empty()) return std::unexpected(svg_error("a tag without a name"));
        for (;;) {
            skip_spaces();
            char c = peek();
            if (c == '\0') return std::unexpected(svg_error("unterminated tag"));
            if (c == '>') {
                ++pos_;
                return tag;
            }
            if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '>') {
                pos_ += 2;
                tag.self_closing = true;
                return tag;
            }
            Attribute a;
            a.name = read_name();
            skip_spaces();
            if (a.name.empty() || peek() != '=') return std::unexpected(svg_error("an attribute without a value"));
            ++pos_;
            skip_spaces();
            char quote = peek();
            if (quote != '"' && quote != '\'') return std::unexpected(svg_error("an unquoted attribute"));
            auto end = text_.find(quote, pos_ + 1);
            if (end == std::string_view::npos) return std::unexpected(svg_error("an unterminated attribute"));
            a.value = text_.substr(pos_ + 1, end - pos_ - 1);
            pos_ = end + 1;
            tag.attributes.push_back(a);
        }
    }

    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    void skip_spaces()
    {
        while (pos_ < text_.size() && is_space(text_[pos_]))
            ++pos_;
    }
    std::string_view read_name()
    {
        auto start = pos_;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '.')) break;
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Numbers of path data and lists: separated by spaces and commas, a sign or a
// second decimal point also starts a new number.
class NumberReader {
public:
    explicit NumberReader(std::string_view text)
        : text_(text)
    {
    }

    void skip_separators()
    {
        while (pos_ < text_.size() && (is_space(text_[pos_]) || text_[pos_] == ','))
            ++pos_;
    }
    bool at_end()
    {
        skip_separators();
        return pos_ >= text_.size();
    }
    bool at_number()
    {
        skip_separators();
        if (pos_ >= text_.size()) return false;
        char c = text_[pos_];
        return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
    }
    // Takes one character without a bounds check, so call it only after at_end() returned false,
    // as parse_path_data does. It accepts any character; the caller's switch rejects unknown ones.
    char command() { return text_[pos_++]; }

    // Scans the extent of one number by hand, then lets from_chars convert just that part.
    // "1.5.5-2" gives 1.5, .5 and -2 in three calls, since a second point or a sign ends the scan.
    // Returns nullopt for a missing number, a lone sign or point, and a value beyond float such as
    // 1e99.
    std::optional<float> number()
    {
        skip_separators();
        auto start = pos_;
        if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) ++pos_;
        bool dot = false, digits = false;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (std::isdigit(static_cast<unsigned char>(c))) {
                digits = true;
            } else if (c == '.' && !dot) {
                dot = true;
            } else {
                break;
            }
            ++pos_;
        }
        if (!digits) return std::nullopt;
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            // An exponent counts only when digits follow. Otherwise the position goes back to the
            // "e", so "2em" reads as 2 with "em" left for the caller.
            auto save = pos_++;
            if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) ++pos_;
            if (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
                while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
                    ++pos_;
            } else {
                pos_ = save;
            }
        }
        auto first = text_.data() + start;
        // from_chars accepts a leading minus but not a plus.
        if (*first == '+') ++first;
        float value = 0;
        auto [ptr, ec] = std::from_chars(first, text_.data() + pos_, value);
        if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
        return value;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The number must fill the whole value: "10px" gives nullopt, just as a missing attribute does, so
// callers cannot tell the two apart.
std::optional<float> number_attribute(const Tag& tag, std::string_view name)
{
    auto value = attribute(tag, name);
    if (!value) return std::nullopt;
    NumberReader reader(*value);
    auto n = reader.number();
    if (!n || !reader.at_end()) return std::nullopt;
    return n;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A fill: a colour, "none" (nullopt inside), or an error for other paints.
Result<std::optional<std::uint32_t>> parse_fill(std::string_view v)
{
    while (!v.empty() && is_space(v.front()))
        v.remove_prefix(1);
    while (!v.empty() && is_space(v.back()))
        v.remove_suffix(1);
    if (v == "none") return std::optional<std::uint32_t> {};
    if ((v.size() == 4 || v.size() == 7) && v[0] == '#') {
        std::uint32_t rgb = 0;
        for (char c : v.substr(1)) {
            int d = hex_digit(c);
            if (d < 0) return std::unexpected(svg_error("a colour that is not hexadecimal"));
            rgb = rgb << 4 | static_cast<std::uint32_t>(d);
            // A short colour doubles each digit: #1af grows as 0x11, 0x11aa, 0x11aaff.
            if (v.size() == 4) rgb = rgb << 4 | static_cast<std::uint32_t>(d);
        }
        return std::optional<std::uint32_t> { rgb };
    }
    return std::unexpected(svg_error("an unsupported fill"));
}

// Collects the contours of one path. current_ holds the open contour, start_ the point where it
// began, which serves as the current point when current_ is empty. The budget belongs to the
// caller and must outlive the builder.
class PathBuilder {
public:
    explicit PathBuilder(std::size_t& budget)
        : budget_(budget)
    {
    }

    Result<void> move_to(SvgPoint p)
    {
        close();
        current_.push_back(p);
        start_ = p;
        return count(1);
    }
    Result<void> line_to(SvgPoint p)
    {
        if (current_.empty()) current_.push_back(start_);
        current_.push_back(p);
        return count(1);
    }
    Result<void> cubic_to(SvgPoint c1, SvgPoint c2, SvgPoint p)
    {
        SvgPoint p0 = last();
        // Evaluates the curve at even steps of t with weights that sum to 1; at t = 0.5 they are
        // 1/8, 3/8, 3/8 and 1/8. The loop starts at 1 since line_to sees to the start point, and
        // at t = 1 it lands on p. p0 is read beforehand because each line_to moves last().
        for (int i = 1; i <= curve_segments; ++i) {
            float t = static_cast<float>(i) / curve_segments, u = 1 - t;
            float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            TRY(line_to({ a * p0.x + b * c1.x + c * c2.x + d * p.x, a * p0.y + b * c1.y + c * c2.y + d * p.y }));
        }
        return {};
    }
    // A quadratic curve is a cubic whose control points lie two thirds of the way from each end to
    // c1: for x values 0, 3 and 6 they are 2 and 4.
    Result<void> quad_to(SvgPoint c1, SvgPoint p)
    {
        SvgPoint p0 = last();
        return cubic_to({ p0.x + 2.f / 3 * (c1.x - p0.x), p0.y + 2.f / 3 * (c1.y - p0.y) },
            { p.x + 2.f / 3 * (c1.x - p.x), p.y + 2.f / 3 * (c1.y - p.y) }, p);
    }
    void close()
    {
        // Fewer than three points enclose no area and are dropped, such as the lone point that a Z
        // or two moves in a row leave. The edge back to the first point is not stored; coverage()
        // adds it.
        if (current_.size() >= 3) contours_.push_back(std::move(current_));
        current_.clear();
    }
    SvgPoint last() const { return current_.empty() ? start_ : current_.back(); }
    SvgPoint start() const { return start_; }
    std::vector<std::vector<SvgPoint>> finish()
    {
        close();
        return std::move(contours_);
    }

private:
    Result<void> count(std::size_t n)
    {
        if (budget_ < n) return std::unexpected(svg_error("too many points"));
        budget_ -= n;
        return {};
    }

    std::size_t& budget_;
    std::vector<std::vector<SvgPoint>> contours_;
    std::vector<SvgPoint> current_;
    SvgPoint start_;
};

// Runs the path commands in order; a command letter stays in force while numbers follow, so "L1 1
// 2 2" draws two lines. The budget is reduced for the caller and carries over to the next path.
Result<std::vector<std::vector<SvgPoint>>> parse_path_data(std::string_view d, std::size_t& budget)
{
    PathBuilder path(budget);
    NumberReader in(d);
    char command = 0;
    SvgPoint last_control;
    char last_command = 0;
    auto read = [&](int n, float* out) -> Result<void> {
        for (int i = 0; i < n; ++i) {
            auto v = in.number();
            if (!v) return std::unexpected(svg_error("path data with a missing number"));
            out[i] = *v;
        }
        return {};
    };
    while (!in.at_end()) {
        if (!in.at_number()) {
            command = in.command();
        } else if (command == 0 || command == 'Z' || command == 'z') {
            // Z reads no numbers, so repeating it for a number would never consume that number; it
            // is an error instead, as is a number before the first command.
            return std::unexpected(svg_error("path data that does not start with a command"));
        }
        bool relative = std::islower(static_cast<unsigned char>(command));
        // A lower-case command counts from the current point, an upper-case one from the origin.
        // In a relative curve the control points and the end are all offsets from the curve's
        // start, since o is fixed before points are added.
        SvgPoint o = relative ? path.last() : SvgPoint {};
        float v[6];
        switch (std::toupper(static_cast<unsigned char>(command))) {
        case 'M':
            TRY(read(2, v));
            TRY(path.move_to({ o.x + v[0], o.y + v[1] }));
            command = relative ? 'l' : 'L';  // further pairs are lines
            break;
        case 'L':
            TRY(read(2, v));
            TRY(path.line_to({ o.x + v[0], o.y + v[1] }));
            break;
        case 'H':
            TRY(read(1, v));
            TRY(path.line_to({ (relative ? o.x : 0) + v[0], path.last().y }));
            break;
        case 'V':
            TRY(read(1, v));
            TRY(path.line_to({ path.last().x, (relative ? o.y : 0) + v[0] }));
            break;
        case 'C':
            TRY(read(6, v));
            last_control = { o.x + v[2], o.y + v[3] };
            TRY(path.cubic_to({ o.x + v[0], o.y + v[1] }, last_control, { o.x + v[4], o.y + v[5] }));
            break;
        case 'Q':
            TRY(read(4, v));
            last_control = { o.x + v[0], o.y + v[1] };
            TRY(path.quad_to(last_control, { o.x + v[2], o.y + v[3] }));
            break;
        case 'Z': {
            // move_to puts the start point back as the first point of a new contour, so commands
            // after Z without an M continue from there.
            SvgPoint s = path.start();
            path.close();
            TRY(path.move_to(s));
            break;
        }
        default:
            return std::unexpected(svg_error("an unsupported path command"));
        }
        last_command = command;
    }
    (void)last_command;
    return path.finish();
}

std::vector<SvgPoint> ellipse_arc(SvgPoint c, float rx, float ry, float from, int segments)
{
    std::vector<SvgPoint> out;
    for (int i = 0; i <= segments; ++i) {
        float a = from + static_cast<float>(i) / static_cast<float>(segments) * 1.5707964f;
        out.push_back({ c.x + rx * std::cos(a), c.y + ry * std::sin(a) });
    }
    return out;
}

Result<std::vector<std::vector<SvgPoint>>> rect_contours(const Tag& tag)
{
    float x = number_attribute(tag, "x").value_or(0), y = number_attribute(tag, "y").value_or(0);
    auto w = number_attribute(tag, "width"), h = number_attribute(tag, "height");
    if (!w || !h || *w < 0 || *h < 0) return std::unexpected(svg_error("a rectangle without a size"));
    auto rx_attr = number_attribute(tag, "rx"), ry_attr = number_attribute(tag, "ry");
    // A missing radius takes the value of the other, and each is limited to half its side: a 10 x
    // 4 rectangle with only rx = 3 gets rx 3 and ry 2.
    float rx = std::clamp(rx_attr.value_or(ry_attr.value_or(0)), 0.f, *w / 2);
    float ry = std::clamp(ry_attr.value_or(rx_attr.value_or(0)), 0.f, *h / 2);
    if (rx == 0 || ry == 0)
        return std::vector<std::vector<SvgPoint>> { { { x, y }, { x + *w, y }, { x + *w, y + *h }, { x, y + *h } } };
    std::vector<SvgPoint> c;
    const float pi = 3.14159265f;
    // Corner arcs clockwise from the top right. Each arc begins on the side where the previous one
    // ended, so joining the points in order also yields the straight sides.
    for (auto [cx, cy, from] :
        { std::tuple { x + *w - rx, y + ry, -pi / 2 }, std::tuple { x + *w - rx, y + *h - ry, 0.f },
            std::tuple { x + rx, y + *h - ry, pi / 2 }, std::tuple { x + rx, y + ry, pi } }) {
        auto arc = ellipse_arc({ cx, cy }, rx, ry, from, 12);
        c.insert(c.end(), arc.begin(), arc.end());
    }
    return std::vector<std::vector<SvgPoint>> { std::move(c) };
}

Result<std::vector<std::vector<SvgPoint>>> circle_contours(const Tag& tag)
{
    auto r = number_attribute(tag, "r");
    if (!r || *r < 0) return std::unexpected(svg_error("a circle without a radius"));
    SvgPoint c { number_attribute(tag, "cx").value_or(0), number_attribute(tag, "cy").value_or(0) };
    std::vector<SvgPoint> points;
    for (int i = 0; i < 64; ++i) {
        float a = static_cast<float>(i) / 64 * 6.2831853f;
        points.push_back({ c.x + *r * std::cos(a), c.y + *r * std::sin(a) });
    }
    return std::vector<std::vector<SvgPoint>> { std::move(points) };
}

struct PaintState {
    std::optional<std::uint32_t> fill = 0;  // SVG's initial fill is black
    bool even_odd = false;
};

// Takes the state by value: a child starts from a copy of its parent's paint and changes only what
// its own attributes name, leaving siblings unaffected.
Result<PaintState> inherit(PaintState state, const Tag& tag)
{
    if (auto fill = attribute(tag, "fill")) state.fill = TRY(parse_fill(*fill));
    if (auto rule = attribute(tag, "fill-rule")) {
        if (*rule != "evenodd" && *rule != "nonzero") return std::unexpected(svg_error("an unknown fill rule"));
        state.even_odd = *rule == "evenodd";
    }
    return state;
}

Result<void> read_view_box(SvgDocument& doc, const Tag& svg)
{
    auto box = attribute(svg, "viewBox");
    if (!box) return std::unexpected(svg_error("no view box"));
    NumberReader in(*box);
    float v[4];
    for (float& f : v) {
        auto n = in.number();
        if (!n) return std::unexpected(svg_error("a view box that is not four numbers"));
        f = *n;
    }
    // rasterise_svg divides by both sizes, so they must be greater than zero.
    if (!in.at_end() || v[2] <= 0 || v[3] <= 0) return std::unexpected(svg_error("an empty view box"));
    doc.view_x = v[0], doc.view_y = v[1], doc.view_width = v[2], doc.view_height = v[3];
    return {};
}

}  // namespace

bool looks_like_svg(std::string_view bytes)
{
    // A root tag that does not start within the first 512 bytes, after a long comment for
    // instance, is not found. A match does not mean that parse_svg will accept the bytes.
    auto head = bytes.substr(0, 512);
    return head.find("<svg") != std::string_view::npos;
}

Result<SvgDocument> parse_svg(std::string_view text)
{
    if (text.size() > max_document_bytes) return std::unexpected(svg_error("the document is too large"));
    SvgDocument doc;
    Markup markup(text);
    std::vector<std::pair<std::string_view, PaintState>> open;
    std::size_t budget = max_points;
    bool seen_svg = false;
    for (;;) {
        auto tag = TRY(markup.next());
        if (!tag) break;
        if (tag->closing) {
            if (open.empty() || open.back().first != tag->name)
                return std::unexpected(svg_error("mismatched closing tag"));
            open.pop_back();
            continue;
        }
        if (!seen_svg) {
            if (tag->name != "svg") return std::unexpected(svg_error("the root element is not svg"));
            TRY(read_view_box(doc, *tag));
            seen_svg = true;
        } else if (open.empty()) {
            return std::unexpected(svg_error("content after the root element"));
        }
        // Runs for elements of any name, so an unsupported fill fails the document even on one
        // that draws nothing.
        PaintState state = TRY(inherit(open.empty() ? PaintState {} : open.back().second, *tag));
        std::vector<std::vector<SvgPoint>> contours;
        if (tag->name == "path") {
            contours = TRY(parse_path_data(attribute(*tag, "d").value_or(""), budget));
        } else if (tag->name == "rect") {
            contours = TRY(rect_contours(*tag));
        } else if (tag->name == "circle") {
            contours = TRY(circle_contours(*tag));
        }
        if (!contours.empty() && state.fill) doc.shapes.push_back({ std::move(contours), *state.fill, state.even_odd });
        if (!tag->self_closing) {
            if (open.size() >= 64) return std::unexpected(svg_error("elements nested too deeply"));
            open.emplace_back(tag->name, state);
        }
    }
    if (!seen_svg) return std::unexpected(svg_error("no svg element"));
    if (!open.empty()) return std::unexpected(svg_error("an unclosed element"));
    return doc;
}

namespace {

struct Edge {
    float x0, y0, x1, y1;
    int dir;  // +1 downwards, -1 upwards
};

// Coverage of one shape, 0..1 per pixel: 8 sub-scanlines per pixel row, each
// span's horizontal extent counted exactly.
std::vector<float> coverage(const SvgShape& shape, float sx, float sy, float ox, float oy, int width, int height)
{
    constexpr int sub = 8;
    std::vector<Edge> edges;
    for (const auto& contour : shape.contours) {
        for (std::size_t i = 0; i < contour.size(); ++i) {
            // The modulo joins the last point to the first, closing the contour.
            SvgPoint a = contour[i], b = contour[(i + 1) % contour.size()];
            float ax = (a.x - ox) * sx, ay = (a.y - oy) * sy, bx = (b.x - ox) * sx, by = (b.y - oy) * sy;
            if (ay == by) continue;
            if (ay < by)
                edges.push_back({ ax, ay, bx, by, 1 });
            else
                edges.push_back({ bx, by, ax, ay, -1 });
        }
    }
    std::vector<float> cover(static_cast<std::size_t>(width) * height, 0.f);
    std::vector<std::pair<float, int>> crossings;
    for (int row = 0; row < height; ++row) {
        float* line = &cover[static_cast<std::size_t>(row) * width];
        for (int s = 0; s < sub; ++s) {
            // Samples the middle of each of the eight strips: 0.0625, 0.1875 and so on for row 0.
            float y = static_cast<float>(row) + (static_cast<float>(s) + 0.5f) / sub;
            crossings.clear();
            // The half-open test counts a vertex shared by two edges once when the contour passes
            // through it; counting it twice would turn inside into outside. x is found by
            // interpolation along the edge.
            for (const auto& e : edges)
                if (y >= e.y0 && y < e.y1)
                    crossings.emplace_back(e.x0 + (y - e.y0) / (e.y1 - e.y0) * (e.x1 - e.x0), e.dir);
            std::sort(crossings.begin(), crossings.end());
            int winding = 0;
            // Each crossing changes the winding for the span up to the next one. Two nested
            // squares drawn in the same direction reach winding 2 inside the inner one: nonzero
            // fills it, even-odd leaves a hole.
            for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
                winding += crossings[i].second;
                bool inside = shape.even_odd ? (winding & 1) != 0 : winding != 0;
                if (!inside) continue;
                float xa = std::clamp(crossings[i].first, 0.f, static_cast<float>(width));
                float xb = std::clamp(crossings[i + 1].first, 0.f, static_cast<float>(width));
                if (xb <= xa) continue;
                // Shares the span out over the pixels it touches. From 2.25 to 4.5, pixel 2 gets
                // 0.75/8, pixel 3 gets 1/8 and pixel 4 gets 0.5/8.
                int ia = static_cast<int>(xa), ib = static_cast<int>(xb);
                if (ia == ib) {
                    line[ia] += (xb - xa) / sub;
                    continue;
                }
                line[ia] += (static_cast<float>(ia + 1) - xa) / sub;
                for (int x = ia + 1; x < ib; ++x)
                    line[x] += 1.f / sub;
                // A span that reaches the right edge has ib == width, one past the row, with
                // nothing left to add.
                if (ib < width) line[ib] += (xb - static_cast<float>(ib)) / sub;
            }
        }
    }
    return cover;
}

}  // namespace

RgbaImage rasterise_svg(const SvgDocument& document, int width, int height)
{
    RgbaImage image { std::max(width, 0), std::max(height, 0), {} };
    std::size_t n = static_cast<std::size_t>(image.width) * image.height;
    std::vector<float> premultiplied(n * 4, 0.f);
    // Width and height scale separately: a 24 x 24 view box in a 48 x 24 image gives sx 2 and sy
    // 1. Both view sizes must be positive, which parse_svg ensures.
    float sx = static_cast<float>(image.width) / document.view_width,
          sy = static_cast<float>(image.height) / document.view_height;
    for (const auto& shape : document.shapes) {
        auto cover = coverage(shape, sx, sy, document.view_x, document.view_y, image.width, image.height);
        float rgb[3] = { static_cast<float>(shape.rgb >> 16 & 0xff) / 255.f,
            static_cast<float>(shape.rgb >> 8 & 0xff) / 255.f, static_cast<float>(shape.rgb & 0xff) / 255.f };
        for (std::size_t i = 0; i < n; ++i) {
            float a = std::min(cover[i], 1.f);
            if (a <= 0) continue;
            float* p = &premultiplied[i * 4];
            // Blends over what is there, in premultiplied form. White at half coverage over opaque
            // black gives colour 0.5 and alpha 1, which end as 128 and 255.
            for (int c = 0; c < 3; ++c)
                p[c] = rgb[c] * a + p[c] * (1 - a);
            p[3] = a + p[3] * (1 - a);
        }
    }
    image.pixels.resize(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        const float* p = &premultiplied[i * 4];
        float a = p[3];
        auto* out = &image.pixels[i * 4];
        // Dividing by alpha gives back straight colour; an unpainted pixel stays transparent
        // black, which avoids dividing zero by zero.
        for (int c = 0; c < 3; ++c)
            out[c] = a > 0 ? static_cast<std::uint8_t>(std::lround(std::clamp(p[c] / a, 0.f, 1.f) * 255)) : 0;
        out[3] = static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.f, 1.f) * 255));
    }
    return image;
}

}  // namespace halvex::ui
