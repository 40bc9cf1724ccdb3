#pragma once

// Ownership of GLib things for members and containers; a local uses
// g_autoptr / g_autofree instead.

#include <glib-object.h>

#include <utility>

namespace norvu::platform::gtk {

// Owning reference to a GObject, or with its own unref to a boxed type.
template <class T, auto Unref = g_object_unref>
class GRef {
public:
    GRef() = default;
    explicit GRef(T* adopted) : object_(adopted) {}
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GRef& operator=(GRef&& other) noexcept {
        if (this != &other) reset(std::exchange(other.object_, nullptr));
        return *this;
    }
    ~GRef() { reset(); }
    void reset(T* adopted = nullptr) {
        if (object_) Unref(object_);
        object_ = adopted;
    }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

}  // namespace norvu::platform::gtk
