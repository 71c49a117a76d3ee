// A small X11 client for the smoke test: finds a top-level window by title,
// takes a screenshot of the screen, and acts on a window the way a user or a
// window manager would (close request, key press).
//
//   x11_window_tool screenshot FILE.ppm  (fails when the screen is one colour)
//   x11_window_tool close TITLE          (WM_DELETE_WINDOW, as a close box does)
//   x11_window_tool key TITLE KEYSYM [ctrl|shift]
//                                       (focus the window and press the key)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

namespace {

bool HasTitle(Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) == 0 || name == nullptr) return false;
  const bool same = title == name;
  XFree(name);
  return same;
}

// The last viewable window with the title, searched depth-first from root:
// of several (the main window and a box with its title) the one on top.
Window FindWindow(Display* display, Window root, const std::string& title) {
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable && HasTitle(display, children[i], title)) {
      found = children[i];
    } else if (const Window inside = FindWindow(display, children[i], title); inside != 0) {
      found = inside;
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

int Screenshot(Display* display, const char* path) {
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image =
      XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return 1;
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image->width << ' ' << image->height << "\n255\n";
  std::set<unsigned long> colours;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      if (colours.size() < 64) colours.insert(pixel);
      const char rgb[3] = {static_cast<char>((pixel & image->red_mask) >> 16),
                           static_cast<char>((pixel & image->green_mask) >> 8),
                           static_cast<char>(pixel & image->blue_mask)};
      out.write(rgb, 3);
    }
  }
  XDestroyImage(image);
  std::printf("%s: %zu colours or more\n", path, colours.size());
  return out && colours.size() > 1 ? 0 : 1;
}

int Close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  return XSendEvent(display, window, False, NoEventMask, &event) ? 0 : 1;
}

int PressKey(Display* display, Window window, const char* keysymName, const std::string& modifier) {
  const KeySym keysym = XStringToKeysym(keysymName);
  if (keysym == NoSymbol) return 2;
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  XEvent event{};
  event.xkey.display = display;
  event.xkey.window = window;
  event.xkey.root = DefaultRootWindow(display);
  event.xkey.time = CurrentTime;
  event.xkey.same_screen = True;
  event.xkey.state = modifier == "ctrl" ? ControlMask : modifier == "shift" ? ShiftMask : 0;
  event.xkey.keycode = XKeysymToKeycode(display, keysym);
  event.xkey.type = KeyPress;
  bool sent = XSendEvent(display, window, True, KeyPressMask, &event);
  event.xkey.type = KeyRelease;
  sent = XSendEvent(display, window, True, KeyReleaseMask, &event) && sent;
  return sent ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s screenshot FILE | close TITLE | key TITLE KEYSYM [ctrl|shift]\n",
                 argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  const std::string command = argv[1];
  int result = 2;
  if (command == "screenshot") {
    result = Screenshot(display, argv[2]);
  } else {
    const Window window = FindWindow(display, DefaultRootWindow(display), argv[2]);
    if (window == 0) {
      std::fprintf(stderr, "no viewable window titled \"%s\"\n", argv[2]);
    } else if (command == "close") {
      result = Close(display, window);
    } else if (command == "key" && argc > 3) {
      result = PressKey(display, window, argv[3], argc > 4 ? argv[4] : "");
    }
  }
  XSync(display, False);
  XCloseDisplay(display);
  return result;
}
