/*
 * Implements the declared X11 requests straight over the XCB connection that Qt's X11 native
 * interface exposes, so each function first fetches that connection and gives up when it is null.
 * Atoms are interned on every call, and the window manager's support is read from _NET_SUPPORTED
 * on the first screen's root before a request is sent. Requests go as 32-bit client messages to
 * that root window. Waits are bounded busy polls on the calling thread, sleeping a millisecond or
 * two between server round trips.
 */
#include "widgets/x11.h"

#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

namespace zerdan::widgets {

namespace {

// Frees XCB replies, which the library allocates with malloc.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t* Connection() {
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

// Creates the atom if the server lacks it; yields XCB_ATOM_NONE when no reply comes.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Always the first screen's root.
xcb_window_t Root(xcb_connection_t* c) {
  return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Whether the running window manager lists `atom` among what it supports.
bool Supported(xcb_connection_t* c, xcb_atom_t atom) {
  const xcb_atom_t supported = Atom(c, "_NET_SUPPORTED");
  // Asks for up to 4096 32-bit values, so a longer list is cut off.
  const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, Root(c), supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
  if (!reply || reply->format != 32) return false;
  // The value length is in bytes, so dividing by the atom size gives the atom count.
  const std::span<const xcb_atom_t> atoms(
      static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get())),
      static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / sizeof(xcb_atom_t));
  for (const xcb_atom_t a : atoms) {
    if (a == atom) return true;
  }
  return false;
}

void SendToRoot(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type,
                std::span<const uint32_t, 5> data) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = type;
  std::memcpy(message.data.data32, data.data(), sizeof message.data.data32);
  // EWMH managers listen for these messages with substructure redirect and notify on the root; the
  // flush sends it out now rather than with the next request.
  xcb_send_event(c, 0, Root(c),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);
}

std::optional<QMargins> ReadFrameExtents(xcb_connection_t* c, xcb_window_t id, xcb_atom_t extents) {
  const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, id, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
  // Sixteen bytes is exactly four 32-bit values.
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
    return std::nullopt;
  // QMargins takes left, top, right, bottom, hence the reordered indices.
  const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  // left, right, top, bottom
  return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                  static_cast<int>(v[3]));
}

}  // namespace

bool StartSystemMove(const QWidget& window, const QPoint& pointer) {
  xcb_connection_t* c = Connection();
  if (c == nullptr || window.internalWinId() == 0) return false;
  const xcb_atom_t move_resize = Atom(c, "_NET_WM_MOVERESIZE");
  if (!Supported(c, move_resize)) return false;
  constexpr uint32_t kMove = 8;  // _NET_WM_MOVERESIZE_MOVE
  // Root coordinates, direction, button, then source 1, marking an ordinary application.
  const uint32_t data[5] = {static_cast<uint32_t>(pointer.x()), static_cast<uint32_t>(pointer.y()),
                            kMove, XCB_BUTTON_INDEX_1, 1};
  // The press gave the window the pointer; the manager needs it.
  xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
  SendToRoot(c, static_cast<xcb_window_t>(window.internalWinId()), move_resize, data);
  return true;
}

bool FocusWithoutWindowManager(const QWidget& window) {
  xcb_connection_t* c = Connection();
  if (c == nullptr || window.internalWinId() == 0) return false;
  // A manager that lists _NET_ACTIVE_WINDOW is taken as running and left to give focus.
  if (Supported(c, Atom(c, "_NET_ACTIVE_WINDOW"))) return false;
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window.internalWinId()),
                      XCB_CURRENT_TIME);
  xcb_flush(c);
  return true;
}

// The do-while checks at least once, even with a timeout of zero or less.
bool AwaitPlacement(const QWidget& window, const QPoint& top_left, int timeout_ms) {
  xcb_connection_t* c = Connection();
  if (c == nullptr || window.internalWinId() == 0) return false;
  const auto id = static_cast<xcb_window_t>(window.internalWinId());
  QElapsedTimer clock;
  clock.start();
  do {
    // Translating the window's origin to the root gives its top left corner on screen, one round
    // trip per try.
    const Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, id, Root(c), 0, 0), nullptr));
    if (at && at->dst_x == top_left.x() && at->dst_y == top_left.y()) return true;
    QThread::msleep(1);
  } while (clock.elapsed() < timeout_ms);
  return false;
}

void CancelSystemMoveResize(const QWidget& window) {
  xcb_connection_t* c = Connection();
  if (c == nullptr || window.internalWinId() == 0) return;
  const xcb_atom_t move_resize = Atom(c, "_NET_WM_MOVERESIZE");
  constexpr uint32_t kCancel = 11;  // _NET_WM_MOVERESIZE_CANCEL
  // Only the direction and source matter for a cancel; the coordinates and button are zero.
  const uint32_t data[5] = {0, 0, kCancel, 0, 1};
  // Sent without checking _NET_SUPPORTED, so a manager without the request simply ignores it.
  SendToRoot(c, static_cast<xcb_window_t>(window.internalWinId()), move_resize, data);
}

std::optional<QMargins> RequestFrameExtents(QWidget& window, int timeout_ms) {
  // A manager that once left the request unanswered (KWin does) is not asked again, so that no
  // later box waits for nothing.
  static bool unanswered = false;
  xcb_connection_t* c = Connection();
  if (c == nullptr || unanswered) return std::nullopt;
  const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  if (!Supported(c, request)) return std::nullopt;
  // winId, unlike internalWinId elsewhere, creates the native window if it does not exist yet, so
  // the request can precede mapping.
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
  // An answer left from an earlier showing must not pass for this one.
  xcb_delete_property(c, id, extents);
  const uint32_t data[5] = {0, 0, 0, 0, 0};
  SendToRoot(c, id, request, data);
  QElapsedTimer clock;
  clock.start();
  do {
    // A present, well-formed property is taken as the answer and returned at once.
    if (const std::optional<QMargins> frame = ReadFrameExtents(c, id, extents)) return frame;
    QThread::msleep(2);
  } while (clock.elapsed() < timeout_ms);
  // Static for the whole process, so one timeout turns off every later call.
  unanswered = true;
  return std::nullopt;
}

std::optional<QMargins> FrameExtents(const QWidget& window) {
  xcb_connection_t* c = Connection();
  if (c == nullptr || window.internalWinId() == 0) return std::nullopt;
  return ReadFrameExtents(c, static_cast<xcb_window_t>(window.internalWinId()),
                          Atom(c, "_NET_FRAME_EXTENTS"));
}

}  // namespace zerdan::widgets
