#!/usr/bin/env python3
"""The plug-in's window in Ardour's window, and the host's keyboard.

A user opens the plug-in's window in Ardour, turns a knob, clicks a switch,
the doubler mode list and UNDO, types a value into a knob's box, and presses
space after each: the transport must start each
time, as it does before anything in the plug-in was touched. (On X11 the
framework takes the keyboard at every click in its window; the plug-in hands
it back.)

    ardour_gui_keyboard_test.py --format VST3|LV2 --build BUILD_DIR --scratch DIR

Runs the real Ardour 7 (Debian's `ardour`) on an X display with a window
manager, as a user has it: start it under Xvfb, e.g.
    xvfb-run -a -s "-screen 0 1600x1000x24" python3 ardour_gui_keyboard_test.py ...
Needs openbox (the window manager), xdotool, xprop and xwininfo (x11-utils) and
ImageMagick's `import`.
The session is made headless first (ardour_host_test.py's session.lua); the
audio engine is Ardour's "None (Dummy)" backend.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ardour_host_test as host  # noqa: E402

PLUGIN_TITLE = "Tavrin Sorvel 2 Pro (by Tavrin)"

# Ardour's settings for a first start without questions: no welcome wizard
# (the .a7 marker), no audio setup dialog (the engine state it would save).
ARDOUR_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0"
               lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
"""

# Places in Ardour's main window (its transport clocks, which move while it
# rolls), and in the plug-in's editor, relative to the editor's top-left
# corner: the artwork view (1300 x 708) ...
TOOLBAR_STRIP = (480, 20, 840, 60)  # x, y, w, h
REVERB_KNOB = (653, 377)
TUNE_SWITCH = (195, 159)
DOUBLER_MODE_ITEM = (1052, 290)  # "Haas Delay"
UNDO_BUTTON = (573, 181)
PANELS_BUTTON = (958, 153)
IDLE_POINT = (600, 526)  # the artwork's empty middle
# ... and the panels view (1100 x 780): the delay's time knob and its value box.
DELAY_TIME_KNOB = (369, 696)
DELAY_TIME_BOX = (369, 758)
EDITOR_SIZE = "1300x708"


def tool(*args, timeout=30):
    result = subprocess.run(list(map(str, args)), capture_output=True, text=True, timeout=timeout)
    return result.stdout.strip()


def find_window(name, timeout=60.0):
    """The first window whose title contains `name`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ids = tool("xdotool", "search", "--name", re.escape(name)).split()
        if ids:
            return ids[0]
        time.sleep(0.5)
    return None


def geometry(window):
    """(x, y) of a window's top-left corner on the screen."""
    values = {}
    for line in tool("xwininfo", "-id", window).splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])


def move_to(window, x, y):
    tool("xdotool", "mousemove", "--window", window, x, y)
    time.sleep(0.3)


def grab(x, y, w, h):
    return subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "rgb:-"],
                          capture_output=True, timeout=30).stdout


def visible_windows():
    """The titles and sizes of the windows on the screen, for a failure's
    message."""
    seen = []
    for window in tool("xdotool", "search", "--onlyvisible", "--name", ".").split():
        title = tool("xdotool", "getwindowname", window)
        size = re.search(r"Geometry: (\S+)", tool("xdotool", "getwindowgeometry", window))
        entry = f"{title!r} {size.group(1) if size else ''}".strip()
        if title and entry not in seen:
            seen.append(entry)
    return ", ".join(seen) or "none"


def editor_offset(window):
    """Where the plug-in's editor (its own X window, EDITOR_SIZE) sits inside
    `window`: (x, y) from the window's top-left corner, or None."""
    tree = tool("xwininfo", "-tree", "-id", window)
    top = re.search(r"Absolute upper-left X:\s+(-?\d+).*?Absolute upper-left Y:\s+(-?\d+)", tool("xwininfo", "-id", window),
                    re.S)
    found = re.findall(r"\b" + EDITOR_SIZE + r"\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)", tree)
    if top is None or not found:
        return None
    x, y = found[-1]  # the innermost: the editor's own window
    return int(x) - int(top.group(1)), int(y) - int(top.group(2))


def reopen_plugin_window_with_session(session_file):
    """Marks the plug-in's window as open in the session's saved window
    state, as Ardour saves it when a session is saved with the window open:
    Ardour opens it again when it loads the session, which needs no clicks
    at places that move with Ardour's layout and fonts."""
    with open(session_file) as f:
        text = f.read()
    route = re.search(r'<Route [^>]*\bid="(\d+)" name="voice"', text)
    insert = re.search(r'<Processor id="(\d+)" name="Tavrin Sorvel 2 Pro"', text)
    if route is None or insert is None:
        raise host.Failure("the session holds no track 'voice' with the plug-in on it")
    state = (f'  <Extra>\n    <UI>\n      <Window name="P-{route.group(1)}-{insert.group(1)}" visible="1" '
             f'x-off="0" y-off="120" x-size="-1" y-size="-1" custom-ui="1"/>\n    </UI>\n  </Extra>\n')
    if "<Extra>" in text or "</Session>" not in text:
        raise host.Failure("unexpected session file: " + session_file)
    with open(session_file, "w") as f:
        f.write(text.replace("</Session>", state + "</Session>"))


class Gui:
    def __init__(self, ardour, session_dir, scratch):
        self.ardour = ardour
        self.session_dir = session_dir
        self.scratch = scratch
        self.processes = []

    def start(self):
        env = dict(self.ardour.env, DISPLAY=os.environ["DISPLAY"])
        log = open(os.path.join(self.scratch, "gui.log"), "w")
        self.processes.append(subprocess.Popen(["openbox"], env=env, stdout=log, stderr=log))
        # Ardour starts once openbox manages the screen (it has put its check
        # window on the root), not while it is still taking over.
        deadline = time.monotonic() + 10.0
        while "window id" not in tool("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"):
            if time.monotonic() > deadline:
                raise host.Failure("openbox did not take over the screen within 10 s (see gui.log)")
            time.sleep(0.1)
        session = os.path.join(self.session_dir, "host.ardour")
        self.processes.append(subprocess.Popen(["ardour", "-n", "-a", session], env=env, stdout=log, stderr=log))
        self.main = find_window("host - Ardour", 120)
        if self.main is None:
            raise host.Failure("Ardour's main window did not appear within 120 s (see gui.log)")
        time.sleep(3.0)
        tool("xdotool", "windowmove", self.main, 0, 0)
        time.sleep(1.0)

    def find_plugin_window(self):
        """The plug-in's window, which Ardour opens with the session (see
        `reopen_plugin_window_with_session`), and where the editor sits in it
        (below Ardour's toolbar, whose height depends on Ardour's fonts)."""
        self.plugin = find_window(PLUGIN_TITLE, 30)
        if self.plugin is None:
            raise host.Failure("Ardour did not open the plug-in's window with the session")
        time.sleep(3.0)
        # Below Ardour's toolbar, so that its clocks stay in sight.
        tool("xdotool", "windowmove", self.plugin, 0, 120)
        time.sleep(1.0)
        self.editor_offset = editor_offset(self.plugin)
        if self.editor_offset is None:
            raise host.Failure(f"no {EDITOR_SIZE} editor inside the plug-in's window:\n"
                               + tool("xwininfo", "-tree", "-id", self.plugin))

    def move_to_editor(self, x, y):
        move_to(self.plugin, x + self.editor_offset[0], y + self.editor_offset[1])

    def space_plays(self):
        """Presses space (the pointer over the plug-in), reports whether the
        transport rolled, and stops it again."""
        tool("xdotool", "key", "space")
        time.sleep(0.8)
        x, y = geometry(self.main)
        before = grab(x + TOOLBAR_STRIP[0], y + TOOLBAR_STRIP[1], *TOOLBAR_STRIP[2:])
        time.sleep(1.5)
        after = grab(x + TOOLBAR_STRIP[0], y + TOOLBAR_STRIP[1], *TOOLBAR_STRIP[2:])
        rolled = before != after
        if rolled:
            tool("xdotool", "key", "space")
            time.sleep(1.5)
        self.move_to_editor(*IDLE_POINT)
        return rolled

    def grab_in_editor(self, point, half=22):
        x, y = geometry(self.plugin)
        x += self.editor_offset[0] + point[0]
        y += self.editor_offset[1] + point[1]
        return grab(x - half, y - half, 2 * half, 2 * half)

    def focus_holder(self):
        return tool("xdotool", "getwindowfocus", "-f")

    def stop(self):
        for process in reversed(self.processes):
            process.kill()
        for process in self.processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--format", choices=["VST3", "LV2"], required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--scratch", required=True)
    options = parser.parse_args()
    fmt = options.format
    scratch = os.path.join(os.path.abspath(options.scratch), fmt.lower() + "-gui")
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    started = time.monotonic()

    gui = None
    try:
        for program in ("ardour", "openbox", "xdotool", "xwininfo", "xprop", "import"):
            if shutil.which(program) is None:
                raise host.Failure(f"{program} is not installed: run `make bootstrap`")
        if not os.environ.get("DISPLAY"):
            raise host.Failure("no X display: run under xvfb-run")

        ardour = host.Ardour(scratch, fmt, os.path.abspath(options.build))
        config = os.path.join(ardour.env["XDG_CONFIG_HOME"], "ardour7")
        with open(os.path.join(config, "config"), "w") as f:
            f.write(ARDOUR_CONFIG)
        open(os.path.join(config, ".a7"), "w").close()

        # A session with a take on the track and the plug-in on it.
        session_dir = os.path.join(scratch, "host")
        ardour.run("create", session_dir, "host", host.RATE)
        seconds = 8
        silence = [0.0] * (seconds * host.RATE)
        host.add_take_to_session(session_dir, "host", silence, silence)
        out = os.path.join(scratch, "exports")
        os.makedirs(out)
        ardour.run("setup", session_dir, "host", fmt, host.settings_argument(fmt), out, 0, 0, host.RATE)
        reopen_plugin_window_with_session(os.path.join(session_dir, "host.ardour"))

        gui = Gui(ardour, session_dir, scratch)
        gui.start()
        gui.find_plugin_window()
        gui.move_to_editor(*IDLE_POINT)

        def press(point, drag=False):
            x, y = point
            gui.move_to_editor(x, y)
            if drag:
                tool("xdotool", "mousedown", 1)
                for k in range(1, 7):
                    gui.move_to_editor(x, y - 5 * k)
                tool("xdotool", "mouseup", 1)
            else:
                tool("xdotool", "click", 1)
            time.sleep(1.0)

        def typed_value():
            # The panels view; the delay time typed into the box under its
            # knob: the knob must turn (the keys reached the box), then
            # Return gives the keyboard back.
            press(PANELS_BUTTON)
            time.sleep(1.0)
            before = gui.grab_in_editor(DELAY_TIME_KNOB)
            press(DELAY_TIME_BOX)
            tool("xdotool", "type", "--delay", 120, "1200")
            tool("xdotool", "key", "Return")
            time.sleep(1.0)
            if gui.grab_in_editor(DELAY_TIME_KNOB) == before:
                failures.append("the value typed into the delay time's box did not arrive")

        steps = [("nothing touched", lambda: None),
                 ("a knob turned", lambda: press(REVERB_KNOB, drag=True)),
                 ("a switch clicked", lambda: press(TUNE_SWITCH)),
                 ("a doubler mode chosen", lambda: press(DOUBLER_MODE_ITEM)),
                 ("UNDO clicked", lambda: press(UNDO_BUTTON)),
                 ("a value typed into a knob's box", typed_value)]
        failures = []
        for label, action in steps:
            action()
            gui.move_to_editor(*IDLE_POINT)
            holder = gui.focus_holder()
            rolled = gui.space_plays()
            print(f"  {label}: keyboard focus on window {holder}; space "
                  f"{'started the transport' if rolled else 'did not reach Ardour'}", flush=True)
            if not rolled:
                failures.append("space did not start Ardour's transport after " + label)
        subprocess.run(["import", "-window", "root", os.path.join(scratch, "last.png")], capture_output=True,
                       timeout=30)
        if failures:
            raise host.Failure("; ".join(failures))
    except host.Failure as e:
        if os.environ.get("DISPLAY"):
            shot = os.path.join(scratch, "failure.png")
            subprocess.run(["import", "-window", "root", shot], capture_output=True, timeout=30)
            e = f"{e} (the screen: {shot}; windows: {visible_windows()})"
        print(f"FAILED ({fmt}): {e}", flush=True)
        return 1
    finally:
        if gui is not None:
            gui.stop()
    print(f"PASSED ({fmt}) in {time.monotonic() - started:.1f} s", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
