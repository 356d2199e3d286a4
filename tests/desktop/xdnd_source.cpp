// xdnd_source: drops files on a window from another X client, the way a
// file manager does, speaking the XDND protocol as the drag's source.
//
//   xdnd_source [--type MIME] [--at FX,FY] TITLE FILE...
//
// It finds the top-level window whose name holds TITLE, checks that the
// window (or its XdndProxy) is XdndAware, owns the XdndSelection and sends
// XdndEnter offering MIME (text/uri-list unless told), two XdndPositions at
// the fraction FX,FY of the window (the middle unless told), and, once the
// target accepts, XdndDrop; then it waits for XdndFinished. A target may
// ask for the data at any moment (many do on Enter or on each Position, to
// look at it before they accept), so every wait serves SelectionRequests
// as they come: text/uri-list is the files as file:// URIs, one a line,
// and TARGETS lists what is offered. A target that refuses gets XdndLeave.
//
// Exit status: 0 the drop was accepted and finished; 1 bad usage, no
// display, no such window or one that takes no drops; 2 the target did not
// answer within 10 s; 3 the target refused the drop.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr long kOurVersion = 5;
constexpr auto kAnswerTime = std::chrono::seconds(10);

struct Atoms {
  Atom aware, proxy, enter, position, status, leave, drop, finished, selection, action_copy, targets, net_wm_name,
      utf8_string;
};

struct Drag {
  Display* display = nullptr;
  Atoms atoms{};
  Window source = 0;    // our window, owner of the XdndSelection
  Window target = 0;    // the window the messages go to (the proxy, if any)
  Window toplevel = 0;  // the window named in the messages
  Atom offered = 0;     // the one type offered
  std::string data;     // what a request for `offered` gets
  Time time = CurrentTime;
  int requests_served = 0;
  bool x_error = false;
};

Drag* g_drag = nullptr;

// Records an X error (a target that went away) instead of ending the process.
int OnXError(Display*, XErrorEvent*) {
  if (g_drag != nullptr) g_drag->x_error = true;
  return 0;
}

// The atoms of the protocol; never fails once the display is open.
Atoms InternAtoms(Display* d) {
  auto a = [d](const char* name) { return XInternAtom(d, name, False); };
  return {a("XdndAware"),      a("XdndProxy"),     a("XdndEnter"),      a("XdndPosition"), a("XdndStatus"),
          a("XdndLeave"),      a("XdndDrop"),      a("XdndFinished"),   a("XdndSelection"), a("XdndActionCopy"),
          a("TARGETS"),        a("_NET_WM_NAME"),  a("UTF8_STRING")};
}

// The window's name (_NET_WM_NAME, else WM_NAME), or "" when it has none.
std::string WindowName(Display* d, const Atoms& atoms, Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* bytes = nullptr;
  std::string name;
  if (XGetWindowProperty(d, w, atoms.net_wm_name, 0, 1024, False, atoms.utf8_string, &type, &format, &count, &after,
                         &bytes) == Success &&
      bytes != nullptr) {
    name.assign(reinterpret_cast<char*>(bytes), count);
    XFree(bytes);
  }
  if (name.empty()) {
    char* plain = nullptr;
    if (XFetchName(d, w, &plain) && plain != nullptr) {
      name = plain;
      XFree(plain);
    }
  }
  return name;
}

// The first viewable window below `w`, depth first, whose name holds
// `title`; 0 when there is none.
Window FindByTitle(Display* d, const Atoms& atoms, Window w, const std::string& title) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (WindowName(d, atoms, children[i]).find(title) != std::string::npos) {
      found = children[i];
    } else {
      found = FindByTitle(d, atoms, children[i], title);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The single 32-bit value of property `name` on `w`, if it has one.
std::optional<long> CardinalProperty(Display* d, Window w, Atom name, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* bytes = nullptr;
  std::optional<long> value;
  if (XGetWindowProperty(d, w, name, 0, 1, False, type, &actual, &format, &count, &after, &bytes) == Success &&
      bytes != nullptr) {
    if (format == 32 && count == 1) value = *reinterpret_cast<long*>(bytes);
    XFree(bytes);
  }
  return value;
}

// `path` as a file:// URI: absolute, with every byte outside the unreserved
// set and '/' written as %XX.
std::string FileUri(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) != nullptr) absolute = std::string(here) + "/" + path;
  }
  std::string uri = "file://";
  for (unsigned char c : absolute) {
    if (std::isalnum(c) || std::strchr("-._~/", c) != nullptr) {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri;
}

// Sends the XDND client message `type` with data l[1..4] to the target.
void Send(Drag& drag, Atom type, long l1, long l2, long l3, long l4) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = drag.display;
  event.xclient.window = drag.toplevel;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(drag.source);
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(drag.display, drag.target, False, NoEventMask, &event);
  XFlush(drag.display);
}

// Answers one SelectionRequest for the XdndSelection: the data for the
// offered type, the offered types for TARGETS, a refusal for anything else.
void Serve(Drag& drag, const XSelectionRequestEvent& request) {
  Atom property = request.property != None ? request.property : request.target;
  if (request.selection != drag.atoms.selection) {
    property = None;
  } else if (request.target == drag.offered) {
    XChangeProperty(drag.display, request.requestor, property, drag.offered, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(drag.data.data()), static_cast<int>(drag.data.size()));
  } else if (request.target == drag.atoms.targets) {
    Atom list[2] = {drag.atoms.targets, drag.offered};
    XChangeProperty(drag.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(list), 2);
  } else {
    property = None;
  }
  XEvent answer{};
  answer.xselection.type = SelectionNotify;
  answer.xselection.display = drag.display;
  answer.xselection.requestor = request.requestor;
  answer.xselection.selection = request.selection;
  answer.xselection.target = request.target;
  answer.xselection.property = property;
  answer.xselection.time = request.time;
  XSendEvent(drag.display, request.requestor, False, NoEventMask, &answer);
  XFlush(drag.display);
  ++drag.requests_served;
}

// Handles events until a client message of type `wanted` arrives (returned)
// or `wait` passes (nullopt), serving selection requests all along. With
// `wanted` None it only serves requests for the whole of `wait`.
std::optional<XClientMessageEvent> Await(Drag& drag, Atom wanted, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    while (XPending(drag.display) > 0) {
      XEvent event;
      XNextEvent(drag.display, &event);
      if (event.type == SelectionRequest) {
        Serve(drag, event.xselectionrequest);
      } else if (event.type == ClientMessage && wanted != None && event.xclient.message_type == wanted) {
        return event.xclient;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fd{ConnectionNumber(drag.display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
}

// A server timestamp, from a property change on our own window.
Time ServerTime(Drag& drag) {
  XSelectInput(drag.display, drag.source, PropertyChangeMask);
  unsigned char nothing = 0;
  XChangeProperty(drag.display, drag.source, XA_WM_NAME, XA_STRING, 8, PropModeAppend, &nothing, 0);
  XEvent event;
  XWindowEvent(drag.display, drag.source, PropertyChangeMask, &event);
  return event.xproperty.time;
}

int Usage() {
  std::fprintf(stderr, "usage: xdnd_source [--type MIME] [--at FX,FY] TITLE FILE...\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string type = "text/uri-list";
  double fx = 0.5, fy = 0.5;
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
    if (i + 1 >= argc) return Usage();
    if (std::strcmp(argv[i], "--type") == 0) {
      type = argv[i + 1];
    } else if (std::strcmp(argv[i], "--at") != 0 || std::sscanf(argv[i + 1], "%lf,%lf", &fx, &fy) != 2) {
      return Usage();
    }
  }
  if (argc - i < 2) return Usage();
  const std::string title = argv[i++];

  Drag drag;
  g_drag = &drag;
  drag.display = XOpenDisplay(nullptr);
  if (drag.display == nullptr) {
    std::fprintf(stderr, "xdnd_source: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(OnXError);
  Display* d = drag.display;
  drag.atoms = InternAtoms(d);
  drag.offered = XInternAtom(d, type.c_str(), False);
  for (; i < argc; ++i) drag.data += FileUri(argv[i]) + "\r\n";

  Window found = 0;
  for (int tries = 0; tries < 100 && found == 0; ++tries) {
    found = FindByTitle(d, drag.atoms, DefaultRootWindow(d), title);
    if (found == 0) usleep(100 * 1000);
  }
  if (found == 0) {
    std::fprintf(stderr, "xdnd_source: no window is named \"%s\"\n", title.c_str());
    return 1;
  }
  const auto aware = CardinalProperty(d, found, drag.atoms.aware, XA_ATOM);
  if (!aware) {
    std::fprintf(stderr, "xdnd_source: window 0x%lx (\"%s\") is not XdndAware\n", found, title.c_str());
    return 1;
  }
  const long version = *aware < kOurVersion ? *aware : kOurVersion;
  drag.toplevel = found;
  drag.target = found;
  if (auto proxy = CardinalProperty(d, found, drag.atoms.proxy, XA_WINDOW)) drag.target = static_cast<Window>(*proxy);

  XWindowAttributes attributes;
  XGetWindowAttributes(d, found, &attributes);
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(d, found, DefaultRootWindow(d), static_cast<int>(attributes.width * fx),
                        static_cast<int>(attributes.height * fy), &x, &y, &child);

  drag.source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  drag.time = ServerTime(drag);
  XSetSelectionOwner(d, drag.atoms.selection, drag.source, drag.time);
  if (XGetSelectionOwner(d, drag.atoms.selection) != drag.source) {
    std::fprintf(stderr, "xdnd_source: cannot own the XdndSelection\n");
    return 1;
  }

  Send(drag, drag.atoms.enter, version << 24, static_cast<long>(drag.offered), None, None);
  // Some targets fetch the data on Enter, before any Position.
  Await(drag, None, std::chrono::milliseconds(200));
  bool accepted = false;
  for (int step = 0; step < 2; ++step) {
    const long at = (static_cast<long>(x + step * 3) << 16) | static_cast<long>(y + step * 2);
    Send(drag, drag.atoms.position, 0, at, static_cast<long>(drag.time), static_cast<long>(drag.atoms.action_copy));
    auto status = Await(drag, drag.atoms.status, kAnswerTime);
    if (!status) {
      std::fprintf(stderr, "xdnd_source: no XdndStatus within 10 s%s\n", drag.x_error ? " (an X error came)" : "");
      return 2;
    }
    accepted = (status->data.l[1] & 1) != 0;
  }
  if (!accepted) {
    Send(drag, drag.atoms.leave, 0, 0, 0, 0);
    std::printf("xdnd_source: the target refused the drop (%d selection requests served)\n", drag.requests_served);
    return 3;
  }
  Send(drag, drag.atoms.drop, 0, static_cast<long>(drag.time), 0, 0);
  auto finished = Await(drag, drag.atoms.finished, kAnswerTime);
  if (!finished) {
    std::fprintf(stderr, "xdnd_source: no XdndFinished within 10 s\n");
    return 2;
  }
  const bool done = version < 5 || (finished->data.l[1] & 1) != 0;
  std::printf("xdnd_source: dropped on 0x%lx, %s (%d selection requests served)\n", found,
              done ? "accepted" : "refused at the drop", drag.requests_served);
  XCloseDisplay(d);
  return done ? 0 : 3;
}
