// Window operations for pages, mapped onto the platform's windows. Without a
// `label` an operation acts on the calling window.

#include "app/services/operation.hpp"

namespace norvu::app::services {
namespace window_operations {

using nlohmann::json;

// Builds the JSON shape pages receive for a monitor: name, position, size, the work area nested
// under workArea with its own position and size, and the scale factor.
json monitor_json(const platform::Monitor& m) {
    return {{"name", m.name},
            {"position", {{"x", m.position.x}, {"y", m.position.y}}},
            {"size", {{"width", m.size.width}, {"height", m.size.height}}},
            {"workArea",
             {{"position", {{"x", m.work_position.x}, {"y", m.work_position.y}}},
              {"size", {{"width", m.work_size.width}, {"height", m.work_size.height}}}}},
            {"scaleFactor", m.scale_factor}};
}

// Uses the `label` argument when given, otherwise the calling window's label. On a bad argument or
// an unknown label it has already answered the reply with an error and returns null, so callers
// only need to return.
std::shared_ptr<platform::Window> target_window(OperationCall& call) {
    auto label = optional_string_arg(call, "label");
    if (!label) {
        call.reply.err(label.error());
        return nullptr;
    }
    auto window = call.app.platform().get_window(label->value_or(call.window_label));
    if (!window) call.reply.err("window not found");
    return window;
}

// Answers either the error or the value converted by to_json. The error branch returns the void
// result of err, so exactly one reply is sent.
template <class T, class ToJson>
void answer(OperationCall& call, Result<T> result, ToJson to_json) {
    if (!result) return call.reply.err(result.error());
    call.reply.ok(to_json(*result));
}

// Overload for operations without a value: success answers null.
void answer(OperationCall& call, Result<void> result) {
    if (!result) return call.reply.err(result.error());
    call.reply.ok(nullptr);
}

auto position_json = [](const platform::PhysicalPosition& p) { return json{{"x", p.x}, {"y", p.y}}; };
auto size_json = [](const platform::PhysicalSize& s) { return json{{"width", s.width}, {"height", s.height}}; };
// Passes a value straight to json; used for bools and numbers.
auto plain = [](const auto& value) { return json(value); };

// Expands to an operation that resolves the target window and evaluates expr only when the window
// exists. expr may use the `call` and `window` names the expansion defines.
#define NORVU_WINDOW_OP(name, expr)        \
    void name(OperationCall& call) {       \
        auto window = target_window(call); \
        if (!window) return;               \
        expr;                              \
    }

NORVU_WINDOW_OP(scale_factor, answer(call, window->scale_factor(), plain))
NORVU_WINDOW_OP(outer_position, answer(call, window->outer_position(), position_json))
NORVU_WINDOW_OP(inner_size, answer(call, window->inner_size(), size_json))
NORVU_WINDOW_OP(outer_size, answer(call, window->outer_size(), size_json))
NORVU_WINDOW_OP(is_minimized, answer(call, window->is_minimized(), plain))
NORVU_WINDOW_OP(is_visible, answer(call, window->is_visible(), plain))
NORVU_WINDOW_OP(close, answer(call, window->request_close()))
NORVU_WINDOW_OP(hide, answer(call, window->hide()))
NORVU_WINDOW_OP(show, answer(call, window->show()))
NORVU_WINDOW_OP(minimize, answer(call, window->minimize()))
NORVU_WINDOW_OP(toggle_maximize, answer(call, window->toggle_maximize()))
NORVU_WINDOW_OP(start_dragging, answer(call, window->start_dragging()))
NORVU_WINDOW_OP(current_monitor, answer(call, window->current_monitor(),
                                        [](const auto& m) { return m ? monitor_json(*m) : json(nullptr); }))

#undef NORVU_WINDOW_OP

void list(OperationCall& call) {
    // Labels come in the platform's order; with no windows the answer is an empty array.
    json labels = json::array();
    for (const auto& window : call.app.platform().windows()) labels.push_back(window->label());
    call.reply.ok(labels);
}

void primary_monitor(OperationCall& call) {
    auto monitors = call.app.platform().monitors();
    // The first monitor in the platform's list is reported as primary; with no monitors the answer
    // is null.
    call.reply.ok(monitors.empty() ? json(nullptr) : monitor_json(monitors.front()));
}

void available_monitors(OperationCall& call) {
    json out = json::array();
    for (const auto& m : call.app.platform().monitors()) out.push_back(monitor_json(m));
    call.reply.ok(out);
}

void monitor_from_point(OperationCall& call) {
    auto x = number_arg(call, "x");
    if (!x) return call.reply.err(x.error());
    auto y = number_arg(call, "y");
    if (!y) return call.reply.err(y.error());
    for (const auto& m : call.app.platform().monitors()) {
        double left = m.position.x, top = m.position.y;
        // Left and top edges are inclusive, right and bottom exclusive. For monitors at x 0 (width
        // 1920) and x 1920, the point x 1920 matches only the second. The first match in list
        // order wins, and no match answers null.
        if (*x >= left && *x < left + m.size.width && *y >= top && *y < top + m.size.height)
            return call.reply.ok(monitor_json(m));
    }
    call.reply.ok(nullptr);
}

void cursor_position(OperationCall& call) { answer(call, call.app.platform().cursor_position(), position_json); }

void set_position(OperationCall& call) {
    auto window = target_window(call);
    if (!window) return;
    auto x = integer_arg(call, "x");
    if (!x) return call.reply.err(x.error());
    auto y = integer_arg(call, "y");
    if (!y) return call.reply.err(y.error());
    // The value is range-checked before the cast to int32_t, so x = 3000000000 is refused instead
    // of being narrowed.
    if (*x < INT32_MIN || *x > INT32_MAX) return call.reply.err(invalid_arg(call, "x", "out of range"));
    if (*y < INT32_MIN || *y > INT32_MAX) return call.reply.err(invalid_arg(call, "y", "out of range"));
    answer(call, window->set_position({static_cast<int32_t>(*x), static_cast<int32_t>(*y)}));
}

// `width` and `height` as a size a window can have: the platform turns them
// into int, and no screen is 100000 pixels across.
Result<platform::LogicalSize> size_args(OperationCall& call) {
    auto width = number_arg(call, "width");
    if (!width) return fail(width.error());
    auto height = number_arg(call, "height");
    if (!height) return fail(height.error());
    // Written as a negated range test so that NaN, for which every comparison is false, fails too.
    // Both bounds are exclusive: 0 and 100000 fail, while 99999.5 passes.
    if (!(*width > 0 && *width < 100000)) return fail(invalid_arg(call, "width", "out of range"));
    if (!(*height > 0 && *height < 100000)) return fail(invalid_arg(call, "height", "out of range"));
    return platform::LogicalSize{*width, *height};
}

void set_size(OperationCall& call) {
    auto window = target_window(call);
    if (!window) return;
    auto size = size_args(call);
    if (!size) return call.reply.err(size.error());
    answer(call, window->set_size(*size));
}

// window.create {label, route?, title?, width?, height?}: a window of our own
// page; the access table decides what its page may do.
void create(OperationCall& call) {
    auto label = string_arg(call, "label");
    if (!label) return call.reply.err(label.error());
    // A clashing label is refused before route, title or size are read.
    if (call.app.platform().get_window(*label))
        return call.reply.err("a window with label `" + *label + "` already exists");
    platform::WindowSettings settings;
    settings.label = *label;
    auto route = optional_string_arg(call, "route");
    if (!route) return call.reply.err(route.error());
    auto title = optional_string_arg(call, "title");
    if (!title) return call.reply.err(title.error());
    // Without arguments the page route is "/" and the title is the product name.
    settings.route = route->value_or("/");
    settings.title = title->value_or(call.app.context().product_identity.name);
    // The size is read when either width or height is present. size_args then requires both, so
    // one alone is an error. With neither, inner_size keeps its default.
    if (call.args.contains("width") || call.args.contains("height")) {
        auto size = size_args(call);
        if (!size) return call.reply.err(size.error());
        settings.inner_size = *size;
    }
    // Success answers null. The new window is afterwards reached by its label through the other
    // operations.
    auto window = call.app.platform().create_window(settings);
    if (!window) return call.reply.err(window.error());
    call.reply.ok(nullptr);
}
}  // namespace window_operations

}  // namespace norvu::app::services
