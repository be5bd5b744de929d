#!/usr/bin/python3
"""Reads Tonkelo's window through AT-SPI, as a screen reader does.

    atspi_check.py tab       presses Tab (through xdotool) until the keyboard
                             focus has gone round once; prints the focused
                             controls in order
    atspi_check.py follow CENTS TIMEOUT [READY]
                             creates the file READY once it listens, then
                             waits until the meter's value is within 2 of
                             CENTS and its name, as told on AT-SPI, says the
                             note, the octave, those cents and their verdict;
                             prints what was heard

Exits 1, saying why, when the window does not read as it should.
"""
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

WINDOW_TITLE = "🎸 Tonkelo"
heard = []


def fail(text):
    print(f"atspi_check: {text}", file=sys.stderr)
    sys.exit(1)


def pump(seconds):
    """Runs the main loop for a while, so that AT-SPI events come in."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.02)


def fresh(obj):
    # What libatspi keeps of an object is renewed only by events; read anew.
    try:
        obj.clearCache()
    except AttributeError:
        obj.clear_cache()
    return obj


def walk(obj):
    yield obj
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def main_window(timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None:
                continue
            for i in range(app.childCount):
                frame = app.getChildAtIndex(i)
                if frame is not None and frame.name == WINDOW_TITLE and \
                        frame.getState().contains(pyatspi.STATE_SHOWING):
                    return frame
        pump(0.2)
    fail(f"no window '{WINDOW_TITLE}' on AT-SPI within {timeout} s")


def meter_of(window):
    for obj in walk(window):
        if obj.getRole() == pyatspi.ROLE_DIAL:
            return obj
    fail("the window has no meter (a dial) on AT-SPI")


def combo_of(obj):
    while obj is not None:
        if obj.getRole() == pyatspi.ROLE_COMBO_BOX:
            return obj
        obj = obj.parent
    return None


def focused(window):
    # Qt 6.8 keeps the focused state on the current entry of a combo box's
    # list, and tells it for the combo box: an entry counts as its box, and
    # only where nothing else has focus.
    entry = None
    for obj in walk(window):
        if fresh(obj).getState().contains(pyatspi.STATE_FOCUSED):
            box = combo_of(obj)
            if box is None or box == obj:
                return obj
            entry = entry or box
    return entry


def tab_round():
    window = main_window(30)
    wid = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", WINDOW_TITLE],
                         capture_output=True, text=True).stdout.split()
    if not wid:
        fail("xdotool finds no window to type into")
    subprocess.run(["xdotool", "windowfocus", "--sync", wid[0]], check=True)
    order = []
    for _ in range(12):
        before = focused(window)
        subprocess.run(["xdotool", "key", "--window", wid[0], "Tab"], check=True)
        now = None
        for _ in range(50):
            pump(0.1)
            now = focused(window)
            if now is not None and now != before:
                break
        if now is None:
            fail("nothing has keyboard focus after Tab")
        entry = f"{now.getRoleName()}: {now.name}"
        if order and entry == order[0]:
            break
        order.append(entry)
    for entry in order:
        print(entry)
    names = [e.split(": ", 1)[1] for e in order]
    roles = [e.split(": ", 1)[0] for e in order]
    strings = [f"Struna {6 - i}, {n}" for i, n in enumerate("EADGBe")]
    if "combo box" not in roles:
        fail("Tab never reaches the device list")
    start = roles.index("combo box")
    names = names[start:] + names[:start]
    roles = roles[start:] + roles[:start]
    if names[1:7] != strings:
        fail(f"after the device list Tab goes {names[1:7]}, not through the strings")
    if roles[7] != "dial":
        fail(f"after the strings Tab goes to {roles[7]} '{names[7]}', not the meter")
    if not names[8].startswith("🎸  START") or len(names) != 9:
        fail(f"after the meter Tab goes to {names[8:]}, not START alone")


def follow(cents, timeout, ready=None):
    window = main_window(30)
    meter = meter_of(window)

    def on_name(event):
        if event.source == meter:
            heard.append(fresh(meter).name)

    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
    pump(0.2)
    if ready:
        # The note may be played only now, or its first telling goes unheard.
        open(ready, "w").close()
    value = fresh(meter).queryValue()
    if (value.minimumValue, value.maximumValue) != (-50.0, 50.0):
        fail(f"the meter's range is {value.minimumValue} to {value.maximumValue}, not -50 to 50")
    sign = "minus" if cents < 0 else "plus"
    verdict = "nastrojona" if abs(cents) <= 5 else "za nisko" if cents < 0 else "za wysoko"
    said = re.compile(rf"^A, oktawa 2, {sign} (\d+) cent\w*, {verdict}$")
    end = time.monotonic() + timeout
    last = None
    focused_once = False
    while time.monotonic() < end:
        pump(0.1)
        last = fresh(meter).queryValue().currentValue
        match = [m for m in map(said.match, heard) if m]
        if match and abs(last - cents) <= 2 and abs(int(match[-1].group(1)) - abs(cents)) <= 2:
            print(f"value {last:+.0f}; heard: " + " | ".join(heard))
            return
        if match and abs(last - cents) <= 2 and not focused_once:
            # The note and verdict were told when they changed, with the cents
            # of that moment (a loaded machine may deliver a first block that
            # reads a little off); focusing the meter tells the cents of now.
            focused_once = True
            if fresh(meter).getState().contains(pyatspi.STATE_FOCUSED):
                # Focus moves in only from elsewhere: the device list first.
                for obj in walk(window):
                    if obj.getRole() == pyatspi.ROLE_COMBO_BOX:
                        obj.queryComponent().grabFocus()
                        pump(0.2)
                        break
            meter.queryComponent().grabFocus()
    fail(f"the meter's value is {last} for a note played {cents:+d} cents off; heard: {heard}")


if __name__ == "__main__":
    if sys.argv[1:2] == ["tab"]:
        tab_round()
    elif sys.argv[1:2] == ["follow"] and len(sys.argv) in (4, 5):
        follow(int(sys.argv[2]), float(sys.argv[3]), sys.argv[4] if len(sys.argv) == 5 else None)
    else:
        fail(__doc__)
