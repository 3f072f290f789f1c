/*
 * Puts questions and requests to the X server over the xcb connection that Qt already holds, for
 * matters such as a window's managed state, stacking, focus and attention. The functions fetch
 * that connection anew and fall back to a plain answer, or do nothing, when the platform is not
 * X11. A question blocks for a round trip to the server; a request is only queued, so the
 * functions that make one end with a flush. Functions that take a widget look at windowHandle()
 * before winId(), which would otherwise create a native window as a side effect. Atoms are looked
 * up on first use and kept in function statics.
 */
#include "platform/gui/window_system.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <xcb/xcb.h>

namespace gui {
namespace {

// Null before the application object exists and on platforms other than X11. The connection
// belongs to Qt and must not be closed here.
xcb_connection_t* Connection() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// xcb's replies are freed with free().
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;
// A failed request yields a null reply, which gives an empty pointer: callers test it before
// reading, and free() is not called for it.
template <class Reply>
ReplyPtr<Reply> Own(Reply* reply) {
  return ReplyPtr<Reply>(reply, &std::free);
}

// The 0 has the server create a name it does not know yet, so XCB_ATOM_NONE comes back only when
// the request itself fails.
xcb_atom_t Atom(xcb_connection_t* connection, const std::string& name) {
  auto reply = Own(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Read from the setup data that the connection received when it was opened, so this costs no round
// trip.
xcb_window_t Root(xcb_connection_t* connection) {
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// Used in both directions: StateGivenTo reads these values from WM_STATE, and
// AskWindowManagerForIcon sends the iconic one.
constexpr std::uint32_t kNormalState = 1, kIconicState = 3;

// Sees native events before Qt handles them and passes presses and exposures of top-level widgets
// to one callback.
class WindowEventWatch : public QAbstractNativeEventFilter {
 public:
  explicit WindowEventWatch(std::function<void(QWidget*, WindowEvent)> heard) : heard_(std::move(heard)) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks an event that another client sent; without the mask a sent button press
    // (0x84) would not match XCB_BUTTON_PRESS (4).
    switch (event->response_type & ~0x80) {
      case XCB_BUTTON_PRESS: Report(reinterpret_cast<xcb_button_press_event_t*>(event)->event, WindowEvent::Pressed); break;
      case XCB_EXPOSE: {
        auto* expose = reinterpret_cast<xcb_expose_event_t*>(event);
        // An exposure of three rectangles arrives with counts 2, 1, 0 and is reported once.
        if (expose->count == 0) Report(expose->window, WindowEvent::Uncovered);  // the last of a run
        break;
      }
      default: break;
    }
    return false;  // Qt handles every event as before
  }

 private:
  void Report(xcb_window_t id, WindowEvent what) {
    QWidget* window = QWidget::find(static_cast<WId>(id));
    // The id may belong to no widget of this process, or to a native child widget; neither is
    // reported.
    if (window && window->isWindow()) heard_(window, what);
  }

  std::function<void(QWidget*, WindowEvent)> heard_;
};

// The child of the root window that holds the window: the window manager's frame round it,
// or the window itself without one.
xcb_window_t TopOf(xcb_connection_t* connection, xcb_window_t window, xcb_window_t root) {
  // Climbs one parent per round trip. For a window inside a frame whose parent is the root, the
  // second turn returns the frame. The bound limits the round trips; deeper nesting counts as not
  // found.
  for (int depth = 0; depth < 16; ++depth) {
    auto tree = Own(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree || tree->parent == XCB_WINDOW_NONE) return XCB_WINDOW_NONE;
    if (tree->parent == root) return window;
    window = tree->parent;
  }
  return XCB_WINDOW_NONE;
}

}  // namespace

bool OnX11() { return Connection() != nullptr; }

bool OnXWayland() {
  xcb_connection_t* connection = Connection();
  if (!connection) return false;
  // The extension of that name came with Xwayland 23; before it, its outputs alone are named
  // so (XWAYLAND0 ...).
  static const bool xwayland = [connection] {
    // The array's size counts the closing zero, hence sizeof kName - 1 (8) as the name's length.
    constexpr char kName[] = "XWAYLAND";
    auto reply = Own(xcb_query_extension_reply(
        connection, xcb_query_extension(connection, sizeof kName - 1, kName), nullptr));
    QScreen* screen = QGuiApplication::primaryScreen();
    return (reply && reply->present) || (screen && screen->name().startsWith(QLatin1String(kName)));
  }();
  return xwayland;
}

bool HasWindowManager() {
  xcb_connection_t* connection = Connection();
  if (!connection) return true;
  xcb_window_t root = Root(connection);
  auto attributes =
      Own(xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root), nullptr));
  // Only one client at a time can select substructure redirection on the root, and a window
  // manager has to, so the bit in the combined masks of all clients shows that one runs. Without
  // X11 or a reply, one is assumed.
  return !attributes || (attributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
}

ManagedState StateGivenTo(QWidget* window) {
  xcb_connection_t* connection = Connection();
  if (!connection || !window || !window->windowHandle()) return ManagedState::Unknown;
  static const xcb_atom_t atom = Atom(connection, "WM_STATE");
  auto id = static_cast<xcb_window_t>(window->winId());
  auto reply = Own(xcb_get_property_reply(connection, xcb_get_property(connection, 0, id, atom, atom, 0, 2), nullptr));
  // A window without the property gives format 0, hence Unknown; so does a value other than the
  // two known states.
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return ManagedState::Unknown;
  auto state = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return state == kIconicState ? ManagedState::Iconic : state == kNormalState ? ManagedState::Normal : ManagedState::Unknown;
}

bool IsOnScreen(QWidget* window) {
  xcb_connection_t* connection = Connection();
  if (!connection || !window || !window->windowHandle()) return window && window->isVisible();
  auto id = static_cast<xcb_window_t>(window->winId());
  auto attributes = Own(xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr));
  // Viewable means that the window and its ancestors are mapped, so a window inside an unmapped
  // frame does not count. One merely covered by others does.
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

void AskForAttention(QWidget* window) {
  xcb_connection_t* connection = Connection();
  if (!connection || !window || !window->windowHandle()) return;
  static const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
  static const xcb_atom_t attention = Atom(connection, "_NET_WM_STATE_DEMANDS_ATTENTION");
  constexpr std::uint32_t kAdd = 1;
  xcb_client_message_event_t message = {};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = static_cast<xcb_window_t>(window->winId());
  message.type = state;
  message.data.data32[0] = kAdd;
  message.data.data32[1] = attention;
  message.data.data32[3] = 1;  // from a normal application
  // Sent to the root with these two masks, the message reaches the clients that selected them
  // there, a window manager among them.
  xcb_send_event(connection, 0, Root(connection),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  // The older way, which some window managers alone hear: the urgency of its WM_HINTS.
  constexpr std::uint32_t kUrgency = 1u << 8;
  auto id = static_cast<xcb_window_t>(window->winId());
  auto reply = Own(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr));
  // The property is replaced whole, so its present values are read first and only the urgency bit
  // is added. A shorter property, say 8 values (32 bytes), leaves the rest zero.
  std::uint32_t hints[9] = {};
  if (reply && reply->format == 32) {
    int length = std::min(xcb_get_property_value_length(reply.get()), static_cast<int>(sizeof hints));
    std::memcpy(hints, xcb_get_property_value(reply.get()), static_cast<std::size_t>(length));
  }
  hints[0] |= kUrgency;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
  xcb_flush(connection);
}

void WatchWindowEvents(std::function<void(QWidget*, WindowEvent)> heard) {
  if (!Connection()) return;
  // A second call adds a second filter beside the first; both callbacks are then heard.
  qApp->installNativeEventFilter(new WindowEventWatch(std::move(heard)));  // kept for the process
}

bool IsStackedAbove(QWidget* upper, QWidget* lower) {
  xcb_connection_t* connection = Connection();
  if (!connection || !upper->windowHandle() || !lower->windowHandle()) return false;
  xcb_window_t root = Root(connection);
  xcb_window_t top = TopOf(connection, static_cast<xcb_window_t>(upper->winId()), root);
  xcb_window_t bottom = TopOf(connection, static_cast<xcb_window_t>(lower->winId()), root);
  // Two windows under the same child of the root have no order there.
  if (top == XCB_WINDOW_NONE || bottom == XCB_WINDOW_NONE || top == bottom) return false;
  auto tree = Own(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
  if (!tree) return false;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());  // bottom first
  const xcb_window_t* end = children + xcb_query_tree_children_length(tree.get());
  const xcb_window_t* at = std::find(children, end, top);
  // The lower window must come before the upper one: with children {bottom, other, top}, the
  // search up to top finds bottom and the answer is true. If top has gone since TopOf ran, the
  // answer is false.
  return at != end && std::find(children, at, bottom) != at;
}

namespace {

bool WindowManagerTakesActivation(xcb_connection_t* connection) {
  static const xcb_atom_t supported = Atom(connection, "_NET_SUPPORTED");
  static const xcb_atom_t active = Atom(connection, "_NET_ACTIVE_WINDOW");
  auto reply = Own(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, Root(connection), supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
  if (!reply || reply->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes and an atom takes four: 240 bytes are 60 atoms.
  const auto* end = atoms + xcb_get_property_value_length(reply.get()) / 4;
  return std::find(atoms, end, active) != end;
}

}  // namespace

void GiveFocusNow(QWidget* window) {
  xcb_connection_t* connection = Connection();
  // A window manager that lists _NET_ACTIVE_WINDOW is left to move the focus itself. The window
  // must be viewable, since the server answers a focus request for any other with an error.
  if (!connection || !window->windowHandle() || !IsOnScreen(window) || WindowManagerTakesActivation(connection)) return;
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window->winId()),
                      XCB_CURRENT_TIME);
  xcb_flush(connection);
}

void AskWindowManagerForIcon(QWidget* window, bool fromNormal) {
  xcb_connection_t* connection = Connection();
  if (!connection || !window || !window->windowHandle()) return;
  // The server carries out one connection's requests in order, so the window is mapped before the
  // message goes out. Mapping a window that is already mapped changes nothing.
  if (fromNormal) xcb_map_window(connection, static_cast<xcb_window_t>(window->winId()));
  static const xcb_atom_t changeState = Atom(connection, "WM_CHANGE_STATE");
  xcb_client_message_event_t message = {};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = static_cast<xcb_window_t>(window->winId());
  message.type = changeState;
  message.data.data32[0] = kIconicState;
  xcb_send_event(connection, 0, Root(connection),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
}

}  // namespace gui
