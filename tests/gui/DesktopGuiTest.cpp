// A file dropped on the real window from another X client. xdotool cannot
// drag files, so the test is the drag source itself: a small client of the
// drag-and-drop protocol of X desktops (XDND, version 5) that offers one
// file as a text/uri-list, as file managers do.
#include <gtest/gtest.h>

#include <functional>

#include "gui/GuiSupport.h"

// After the other headers: Xlib defines None, Bool and Status.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

// Drags the file at path onto the top-level window target and drops it at
// root position (x, y); "" when the target took it and said it has finished,
// else what went wrong.
std::string DropFile(const std::string& display, unsigned long target, int x, int y, const std::string& path) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return "cannot open the display";
    auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
    const Atom selection = atom("XdndSelection"), aware = atom("XdndAware"), uriList = atom("text/uri-list");
    const Atom copy = atom("XdndActionCopy");
    const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, selection, source, CurrentTime);

    std::string fault;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, target, aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) != Success ||
        count != 1) {
        fault = "the window does not take drops";
    }
    if (data != nullptr) XFree(data);

    auto send = [&](const char* message, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = target;
        e.xclient.message_type = atom(message);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(source);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(d, target, False, NoEventMask, &e);
        XFlush(d);
    };
    // Waits for the next event that test takes, up to 5 s.
    auto await = [&](const std::function<bool(XEvent&)>& test) {
        const auto end = gui::Clock::now() + 5s;
        while (gui::Clock::now() < end) {
            while (XPending(d) > 0) {
                XEvent e;
                XNextEvent(d, &e);
                if (test(e)) return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    };
    const std::string uri = "file://" + path + "\r\n";
    // Hands the file to the target when it asks for the selection; true once
    // it says it has finished.
    auto serve = [&](XEvent& e) {
        if (e.type == SelectionRequest) {
            XSelectionRequestEvent& request = e.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            reply.xselection.property = None;
            if (request.target == uriList) {
                const Atom property = request.property != None ? request.property : request.target;
                XChangeProperty(d, request.requestor, property, uriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(uri.data()), static_cast<int>(uri.size()));
                reply.xselection.property = property;
            }
            XSendEvent(d, request.requestor, False, NoEventMask, &reply);
            XFlush(d);
            return false;
        }
        return e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished");
    };

    if (fault.empty()) {
        send("XdndEnter", 5L << 24, static_cast<long>(uriList), 0, 0);
        send("XdndPosition", 0, (static_cast<long>(x) << 16) | y, CurrentTime, static_cast<long>(copy));
        bool accepted = false;
        if (!await([&](XEvent& e) {
                if (e.type != ClientMessage || e.xclient.message_type != atom("XdndStatus")) return false;
                accepted = (e.xclient.data.l[1] & 1) != 0;
                return true;
            })) {
            fault = "no status from the window";
        } else if (!accepted) {
            fault = "the window refused the drop";
        }
    }
    if (fault.empty()) {
        send("XdndDrop", 0, CurrentTime, 0, 0);
        if (!await(serve)) fault = "the window did not finish the drop";
    }
    XDestroyWindow(d, source);
    XCloseDisplay(d);
    return fault;
}

struct DesktopGui : ::testing::Test, gui::Session {
    void TearDown() override { End(); }
};

TEST_F(DesktopGui, AFileDroppedOnTheWindowBecomesTheObjectAndTheTitleNamesIt) {
    if (const std::string tool = MissingTool(); !tool.empty()) {
        GTEST_SKIP() << tool << " is not installed";
    }
    ASSERT_TRUE(Start("1600x1000")) << gui::ReadFile(Dir + "/xvfb.err");
    const std::string tetra = Dir + "/tetra.asc";
    gui::WriteFile(tetra, gui::TetrahedronAsc());
    // A name with a blank: the drop sends it percent-encoded.
    const std::string torus = Dir + "/the torus.3ds";
    std::filesystem::copy_file(std::string(QUORVANE_SOURCE_DIR) + "/samples/torus.3ds", torus);
    ASSERT_TRUE(Launch({"--screen", "1200x700", tetra}));
    const std::string id = FindWindow("^Quorvane SSE3 - tetra.asc$");
    ASSERT_FALSE(id.empty()) << Err();
    // The window carries the installed icon.
    if (gui::OnPath("xprop")) {
        std::string icon;
        EXPECT_EQ(Tool({"xprop", "-id", id, "_NET_WM_ICON"}, &icon), 0);
        EXPECT_NE(icon.find("Icon (64 x 64)"), std::string::npos) << icon.substr(0, 200);
    }

    std::string encoded;
    for (const char c : torus) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
    EXPECT_EQ(DropFile(Server.Display, std::stoul(id), 300, 300, encoded), "");
    EXPECT_FALSE(FindWindow("^Quorvane SSE3 - the torus.3ds$").empty()) << Err();
    // No message box: nothing on stderr.
    EXPECT_EQ(Err(), "");

    Keys(id, {"Escape"});
    EXPECT_EQ(gui::WaitExit(Program, 10000), 0) << Err();
}

}  // namespace
