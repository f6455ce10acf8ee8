#pragma once
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

namespace detail {
struct ListenerSlot {
    bool alive = true;
};
} // namespace detail

/// A registered listener. Reads as empty once removed or once the list that held it is gone, so a
/// screen may keep it past its own life without dangling.
class ListenerHandle {
  public:
    ListenerHandle() = default;
    /// A handle on a list's slot (lists make these).
    explicit ListenerHandle(std::weak_ptr<detail::ListenerSlot> slot) : slot_(std::move(slot)) {}

    /// True while the listener is registered.
    bool active() const {
        auto s = slot_.lock();
        return s && s->alive;
    }
    /// Same as `active`.
    explicit operator bool() const { return active(); }
    /// Unregisters the listener; safe from inside the listener itself and on an empty handle.
    void remove() {
        if (auto s = slot_.lock()) s->alive = false;
        slot_.reset();
    }

  private:
    std::weak_ptr<detail::ListenerSlot> slot_;
};

/// An ordered list of listeners of one kind. Calls go over a snapshot: a listener added during a call
/// waits for the next one, a listener removed during a call is skipped.
template <class Fn> class ListenerList {
  public:
    /// Registers a listener at the end of the list.
    ListenerHandle add(Fn fn) {
        auto e = std::make_shared<Entry>();
        e->fn = std::move(fn);
        entries_.push_back(e);
        return ListenerHandle(std::shared_ptr<detail::ListenerSlot>(e, &e->slot));
    }
    /// Calls `visit(fn)` for every live listener in registration order.
    template <class Visit> void each(Visit&& visit) {
        prune();
        auto snapshot = entries_;
        for (auto& e : snapshot)
            if (e->slot.alive) visit(e->fn);
    }
    /// Calls `visit(fn)` from the newest listener to the oldest until one returns true; returns that.
    template <class Visit> bool eachReverseUntil(Visit&& visit) {
        prune();
        auto snapshot = entries_;
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
            if ((*it)->slot.alive && visit((*it)->fn)) return true;
        return false;
    }
    /// Unregisters every listener.
    void clear() {
        for (auto& e : entries_)
            e->slot.alive = false;
        entries_.clear();
    }
    /// The number of live listeners.
    std::size_t size() const {
        std::size_t n = 0;
        for (auto& e : entries_)
            n += e->slot.alive ? 1 : 0;
        return n;
    }

  private:
    struct Entry {
        detail::ListenerSlot slot;
        Fn fn;
    };
    void prune() {
        std::erase_if(entries_, [](const std::shared_ptr<Entry>& e) { return !e->slot.alive; });
    }
    std::vector<std::shared_ptr<Entry>> entries_;
};

} // namespace platform
