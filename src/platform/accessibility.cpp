/*
 * Hands accessibility trees from the publishing thread to those that read them, and carries
 * requests back the other way. publish swaps in a whole immutable tree, so a reader holding the
 * pointer from tree() keeps a consistent snapshot while newer ones arrive. post queues requests
 * until take_requests drains them. Callbacks are copied under the mutex and run after its release,
 * so they may call back into the bridge.
 */
#include "platform/accessibility.hpp"

#include <algorithm>

namespace halvex::platform {

const AccessibleElement* AccessibleTree::find(std::uint32_t key) const
{
    auto index = index_of(key);
    return index ? &elements[*index] : nullptr;
}

std::optional<std::size_t> AccessibleTree::index_of(std::uint32_t key) const
{
    auto it = std::find_if(elements.begin(), elements.end(), [key](const auto& e) { return e.key == key; });
    // Key 0 stands for no element, so it finds nothing even if an element carries it.
    if (key == 0 || it == elements.end()) return std::nullopt;
    return static_cast<std::size_t>(it - elements.begin());
}

std::uint32_t AccessibleTree::focused() const
{
    auto it = std::find_if(elements.begin(), elements.end(), [](const auto& e) { return e.focused; });
    return it == elements.end() ? 0 : it->key;
}

void AccessibilityBridge::publish(AccessibleTree tree)
{
    auto shared = std::make_shared<const AccessibleTree>(std::move(tree));
    std::function<void(std::uint32_t)> observer;
    std::uint32_t focus = shared->focused();
    {
        std::lock_guard lock(mutex_);
        if (!open_) return;
        // tree_ is non-null here because close() clears it and open_ under the same lock. Focus
        // staying on key 5 is silent; moving from 5 to none reports 0.
        if (tree_->focused() != focus) observer = focus_observer_;
        tree_ = std::move(shared);
    }
    if (observer) observer(focus);
}

void AccessibilityBridge::set_focus_observer(std::function<void(std::uint32_t)> observer)
{
    std::lock_guard lock(mutex_);
    focus_observer_ = std::move(observer);
}

std::vector<AccessRequest> AccessibilityBridge::take_requests()
{
    std::lock_guard lock(mutex_);
    std::vector<AccessRequest> out;
    out.swap(requests_);
    return out;
}

void AccessibilityBridge::set_waker(std::function<void()> wake)
{
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

void AccessibilityBridge::close()
{
    std::lock_guard lock(mutex_);
    open_ = false;
    tree_.reset();
    requests_.clear();
    wake_ = nullptr;
    focus_observer_ = nullptr;
}

std::shared_ptr<const AccessibleTree> AccessibilityBridge::tree() const
{
    std::lock_guard lock(mutex_);
    return tree_;
}

bool AccessibilityBridge::post(AccessRequest request)
{
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        // With 64 requests waiting, the next is refused and wakes nobody.
        if (!open_ || requests_.size() >= max_pending) return false;
        requests_.push_back(std::move(request));
        wake = wake_;
    }
    if (wake) wake();
    return true;
}

bool AccessibilityBridge::is_open() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

}  // namespace halvex::platform
