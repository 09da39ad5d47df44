// The JUCE host harness: GoogleTest on JUCE's message thread (the main
// thread), with an X server of its own when none is given, so that plug-in
// editors open in real windows on a machine without a display.

#include "HostHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

namespace
{
/** An Xvfb started for this process. Xvfb picks a free display number itself
    (-displayfd), so parallel test processes never race for one. */
class XvfbServer
{
public:
    XvfbServer()
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            // The server must not outlive a harness that crashes, nor hold
            // the harness's output pipes open.
            prctl (PR_SET_PDEATHSIG, SIGTERM);
            close (fds[0]);
            const int devNull = open ("/dev/null", O_RDWR);
            dup2 (devNull, 0);
            dup2 (devNull, 1);
            dup2 (devNull, 2);
            const std::string fd = std::to_string (fds[1]);
            execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
                    "-noreset", static_cast<char*> (nullptr));
            _exit (127);
        }
        close (fds[1]);
        if (pid < 0)
        {
            close (fds[0]);
            return;
        }

        std::string number;
        pollfd waitFor { fds[0], POLLIN, 0 };
        char c = 0;
        while (poll (&waitFor, 1, 10000) > 0 && read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close (fds[0]);
        if (! number.empty())
            display = ":" + number;
    }

    ~XvfbServer()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }
    }

    XvfbServer (const XvfbServer&) = delete;
    XvfbServer& operator= (const XvfbServer&) = delete;

    std::string display;

private:
    pid_t pid = -1;
};

/** JUCE and the plug-in formats live for the whole run, on this thread. */
class HarnessEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        HostHarness::create();
        std::printf ("[ host     ] JUCE %s plug-in hosting (VST3, LV2)\n",
                     juce::SystemStats::getJUCEVersion().toRawUTF8());
        ::testing::Test::RecordProperty ("juce_version", juce::SystemStats::getJUCEVersion().toStdString());
    }

    void TearDown() override
    {
        HostHarness::destroy();
        juceInit.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
};
} // namespace

int main (int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::string (argv[i]) == "--gtest_list_tests";

    std::unique_ptr<XvfbServer> xvfb;
    if (std::getenv ("DISPLAY") == nullptr && ! listing)
    {
        xvfb = std::make_unique<XvfbServer>();
        if (! xvfb->display.empty())
            setenv ("DISPLAY", xvfb->display.c_str(), 1);
    }

    // What JUCE does for a standalone application (a real host), and skips
    // for a console program like this one: Xlib in thread-safe mode, and X
    // errors (such as window-manager atoms missing on a bare Xvfb) reported
    // instead of ending the process.
    XInitThreads();
    XSetErrorHandler ([] (Display*, XErrorEvent* event)
    {
        static std::set<std::pair<int, int>> seen;
        if (seen.insert ({ event->error_code, event->request_code }).second)
            std::fprintf (stderr, "[ x11      ] ignoring X error %d of request %d (reported once)\n", event->error_code,
                          event->request_code);
        return 0;
    });

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new HarnessEnvironment);
    return RUN_ALL_TESTS();
}
