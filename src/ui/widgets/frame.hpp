#pragma once
// A frame around a block of widgets: fill, border, rounding and an inner
// margin, painted behind what the block adds.

#include "ui/widgets/response.hpp"

#include <functional>

namespace halvex::ui {

struct FrameLook {
    ImU32 fill = 0;
    ImU32 border = 0;
    float border_width = 1;
    float rounding = 8;
    float margin = 16;
};

// Runs `content` in an area as wide as the available width less the margins
// and adds the framed block at the next place of the layout.
Response framed(const FrameLook& look, const std::function<void()>& content);

}  // namespace halvex::ui
