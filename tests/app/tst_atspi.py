"""Reads the running game over the AT-SPI bus, as a screen reader does, and
plays it with real mouse clicks and with the cells' Press action.

Run by tst_atspi.sh inside a private X server and session bus:
    tst_atspi.py GAME_BINARY
"""

import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

APP_NAME = "Zorvane"
CELL_NAMES = [f"Row {r}, column {c}" for r in range(1, 6) for c in range(1, 6)]
ALL_OFF = ["....."] * 5

failures = []
children = []
START = time.monotonic()


class Stop(Exception):
    """A step failed that the next steps build on."""


def check(ok, what):
    print(f"{time.monotonic() - START:5.1f}s " + ("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(predicate, timeout=10.0):
    deadline = time.monotonic() + timeout
    while True:
        pump()
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.05)


def find_app():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == APP_NAME:
            return app
    return None


def descendant(root, predicate):
    return pyatspi.findDescendant(root, lambda o: o is not None and predicate(o))


def states(acc):
    return {pyatspi.stateToString(s) for s in acc.getState().getStates()}


def press(acc):
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press"))


def press_in_child(role, name):
    """Presses an accessible whose action opens a modal window. The game
    answers the call only when that window closes, so another process waits
    for it while this one reads and answers the window."""
    code = (
        "import pyatspi, sys\n"
        "app = [a for a in pyatspi.Registry.getDesktop(0) if a and a.name == sys.argv[1]][0]\n"
        "acc = pyatspi.findDescendant(app, lambda o: o is not None and o.getRoleName() == sys.argv[2]"
        " and o.name == sys.argv[3])\n"
        "action = acc.queryAction()\n"
        "action.doAction([action.getName(i) for i in range(action.nActions)].index('Press'))\n"
    )
    children.append(subprocess.Popen([sys.executable, "-c", code, APP_NAME, role, name]))
    return children[-1]


def plus(row, column):
    """The cells a click on (row, column) inverts, counted from 1."""
    return {(row, column), (row - 1, column), (row + 1, column), (row, column - 1), (row, column + 1)}


def board(lit):
    return ["".join("#" if (r, c) in lit else "." for c in range(1, 6)) for r in range(1, 6)]


def cells_of(app):
    frame = descendant(app, lambda o: o.getRoleName() == "frame")
    if frame is None:
        return {}
    return {acc.name: acc for acc in pyatspi.findAllDescendants(frame, lambda o: o is not None
                                                                  and o.name in CELL_NAMES)}


class Game:
    def __init__(self, app, cells):
        self.app = app
        self.cells = cells
        self.checked_events = []
        pyatspi.Registry.registerEventListener(self.on_checked, "object:state-changed:checked")

    def on_checked(self, event):
        if event.source is not None and event.source.name in CELL_NAMES:
            self.checked_events.append(event.source.name)

    def cell(self, row, column):
        return self.cells[f"Row {row}, column {column}"]

    def grid(self):
        # Read from the game itself: the library's cache follows the game only
        # through the events it happens to have received.
        for acc in self.cells.values():
            acc.clearCache()
        return ["".join("#" if "checked" in states(self.cell(r, c)) else "." for c in range(1, 6))
                for r in range(1, 6)]

    def moves_label(self):
        """The moves text while it shows, else None."""
        label = descendant(self.app, lambda o: o.getRoleName() == "label" and re.fullmatch(r"\d+ moves", o.name or ""))
        return label.name if label is not None and "showing" in states(label) else None

    def click(self, row, column):
        x, y, w, h = self.cell(row, column).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)

    def expect(self, what, grid, moves):
        seen = wait_for(lambda: self.grid() == grid and self.moves_label() == moves, 10.0)
        if not check(bool(seen), f"{what}: grid {' '.join(grid)}, moves {moves!r}"):
            print("   seen: grid " + " ".join(self.grid()) + f", moves {self.moves_label()!r}")
            pointer = subprocess.run(["xdotool", "getmouselocation"], capture_output=True, text=True).stdout
            print(f"   pointer: {pointer.strip()}; checked events so far: {len(self.checked_events)}")
            raise Stop

    def answer(self, role, button, text_pattern):
        """Waits for a modal window, checks its text and presses one of its buttons."""
        window = wait_for(lambda: descendant(self.app, lambda o: o.getRoleName() == role
                                                                and "showing" in states(o)))
        if not check(window is not None, f"the {role} opens"):
            raise Stop
        texts = [o.name for o in pyatspi.findAllDescendants(window, lambda o: o is not None
                                                            and o.getRoleName() == "label")]
        check(any(re.fullmatch(text_pattern, t or "") for t in texts), f"the {role} says {text_pattern!r}: {texts}")
        press(descendant(window, lambda o: o.getRoleName() == "push button" and o.name == button))


def main():
    game_process = subprocess.Popen([sys.argv[1]])
    try:
        app = wait_for(lambda: find_app() if game_process.poll() is None else "ended", 30.0)
        if not check(app not in (None, "ended"), "the game appears on the accessibility bus"):
            if app == "ended":
                print(f"   the game ended with status {game_process.returncode}")
            return
        # The window is filled in after the application registers.
        cells = wait_for(lambda: (lambda found: found if len(found) >= 25 else None)(cells_of(app)), 10.0)
        game = Game(app, cells or {})

        check(sorted(game.cells) == sorted(CELL_NAMES), f"25 cells named by place: {sorted(game.cells)}")
        roles = {acc.getRoleName() for acc in game.cells.values()}
        # A checkable button; bridges that know toggle buttons report it so.
        check(roles <= {"push button", "toggle button"}, f"cells are buttons: {roles}")
        by_place = sorted(game.cells.values(),
                          key=lambda acc: (acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)[1],
                                           acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)[0]))
        check([acc.name for acc in by_place] == CELL_NAMES, "names run row by row from the top left on screen")
        check(all("focusable" not in states(acc) for acc in game.cells.values()), "cells take no focus")
        image = descendant(app, lambda o: o.getRoleName() == "image")
        check(image is not None and image.name == "City skyline at night", "the background is named")
        game.expect("at start", ALL_OFF, None)

        lit = plus(2, 3)
        game.click(2, 3)
        game.expect("a click on row 2, column 3", board(lit), "1 moves")
        wait_for(lambda: len(game.checked_events) >= 5, 5.0)
        check(sorted(game.checked_events) == sorted(f"Row {r}, column {c}" for r, c in lit),
              f"a state change for each changed cell: {game.checked_events}")

        press(game.cell(4, 4))
        game.expect("Press on row 4, column 4", board(lit ^ plus(4, 4)), "2 moves")
        game.click(4, 4)
        game.expect("a click on the same cell undoes it", board(lit), "3 moves")

        # Pressing the middle of the cross clears the grid: the fourth move wins.
        child = press_in_child("push button", "Row 2, column 3")
        game.answer("alert", "OK", r"Congratulations! You solved the puzzle in 4 moves in 00:\d\d min\.")
        check(child.wait(20) == 0, "the winning Press returns once the message is closed")
        game.expect("after the win", ALL_OFF, "4 moves")

        game.click(1, 1)
        corner = plus(1, 1)
        game.expect("a click on row 1, column 1", board(corner), "5 moves")
        child = press_in_child("menu item", "Design mode")
        game.answer("alert", "Nein", r"Clear grid\?")
        check(child.wait(20) == 0, "the Design mode entry returns once answered")
        design_mode = descendant(app, lambda o: o.getRoleName() == "menu item" and o.name == "Design mode")
        check("checked" in states(design_mode), "design mode is on")
        game.expect("design mode keeps the grid on No and resets the counters", board(corner), None)

        press(game.cell(1, 1))
        game.expect("Press in design mode inverts one cell", board(corner - {(1, 1)}), None)
        game.click(1, 1)
        game.expect("a click in design mode inverts it back", board(corner), None)
        press(game.cell(3, 3))
        game.expect("Press on a lone cell in design mode", board(corner | {(3, 3)}), None)
    except Stop:
        pass
    finally:
        for process in children + [game_process]:
            process.kill()
            process.wait(10)
    print(f"{len(failures)} failed")


if __name__ == "__main__":
    main()
    sys.exit(1 if failures else 0)
