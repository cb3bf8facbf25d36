"""Reads the running game over the AT-SPI bus, as a screen reader does, and
plays it with real mouse clicks, with real keys and with the cells' Press
action.

Run inside a private X server, session bus and accessibility bus
(tests/harness/session.py --x11 --bus --a11y):
    tst_atspi.py GAME_BINARY
"""

import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

APP_NAME = "Zorvane"
CELL_NAMES = [f"Row {r}, column {c}" for r in range(1, 6) for c in range(1, 6)]
ALL_OFF = ["....."] * 5
# Qt's double-click time where no desktop sets one (400 ms), and a margin.
DOUBLE_CLICK_SECONDS = 0.5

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


def as_reader(read):
    """Reads as a screen reader does: from inside the AT-SPI event loop,
    where libatspi answers from its cache, which only events keep fresh."""
    result = []

    def run():
        result.append(read())
        Atspi.event_quit()
        return False

    GLib.idle_add(run)
    Atspi.event_main()
    return result[0]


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


def deepest_at(root, x, y):
    """The object a hit test finds at a point, descending as a screen reader does."""
    found = root
    while True:
        child = found.queryComponent().getAccessibleAtPoint(x, y, pyatspi.DESKTOP_COORDS)
        if child is None or child == found:
            return found
        found = child


def centre(acc):
    x, y, w, h = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return x + w // 2, y + h // 2


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "20", *names], check=True)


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
        self.last_click = (None, 0.0)
        pyatspi.Registry.registerEventListener(self.on_checked, "object:state-changed:checked")

    def on_checked(self, event):
        if event.source is not None and event.source.name in CELL_NAMES:
            self.checked_events.append(event.source.name)

    def cell(self, row, column):
        return self.cells[f"Row {row}, column {column}"]

    def focused(self):
        """The name of the object with the focus, if it is one of the cells."""
        for acc in self.cells.values():
            acc.clearCache()
        names = [name for name, acc in self.cells.items() if "focused" in states(acc)]
        return names[0] if len(names) == 1 else names or None

    def expect_focus(self, what, name):
        seen = wait_for(lambda: self.focused() == name, 5.0)
        if not check(seen, f"{what}: the focus on {name!r}"):
            print(f"   seen: {self.focused()!r}")
            raise Stop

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
        # A second press on the same cell within the double-click time is
        # the second half of a double-click, which presses nothing; on a
        # quick machine the steps between two clicks can take less.
        cell, at = self.last_click
        if cell == (row, column):
            time.sleep(max(0.0, at + DOUBLE_CLICK_SECONDS - time.monotonic()))
        x, y, w, h = self.cell(row, column).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)
        self.last_click = ((row, column), time.monotonic())

    def expect(self, what, grid, moves):
        seen = wait_for(lambda: self.grid() == grid and self.moves_label() == moves, 10.0)
        if not check(bool(seen), f"{what}: grid {' '.join(grid)}, moves {moves!r}"):
            print("   seen: grid " + " ".join(self.grid()) + f", moves {self.moves_label()!r}")
            pointer = subprocess.run(["xdotool", "getmouselocation"], capture_output=True, text=True).stdout
            print(f"   pointer: {pointer.strip()}; checked events so far: {len(self.checked_events)}")
            raise Stop

    def win_by_key(self, key, moves, what, focus):
        """Presses the winning cell with KEY, closes the congratulation with
        Return and expects the focus back on that cell."""
        keys(key)
        self.modal("alert", rf"Congratulations! You solved the puzzle in {moves} moves in 00:\d\d min\.")
        keys("Return")
        check(self.closed("alert"), "Return closes the congratulation")
        self.expect_focus(what, focus)

    def modal(self, role, text_pattern):
        """Waits for a modal window with the focus in it, and checks its text."""
        window = wait_for(lambda: descendant(self.app, lambda o: o.getRoleName() == role and "showing" in states(o)
                                             and descendant(o, lambda b: "focused" in states(b))))
        if not check(window is not None, f"the {role} opens"):
            raise Stop
        texts = [o.name for o in pyatspi.findAllDescendants(window, lambda o: o is not None
                                                            and o.getRoleName() == "label")]
        check(any(re.fullmatch(text_pattern, t or "") for t in texts), f"the {role} says {text_pattern!r}: {texts}")
        return window

    def answer(self, role, button, text_pattern):
        """Waits for a modal window, checks its text and presses one of its buttons."""
        window = self.modal(role, text_pattern)
        # By role, not by the role's name: at-spi2-core 2.46 (Debian 12) says
        # "push button", 2.56 (Debian 13) "button".
        buttons = pyatspi.findAllDescendants(window, lambda o: o is not None and o.getRole() == pyatspi.ROLE_PUSH_BUTTON)
        if not check(any(b.name == button for b in buttons),
                     f"the {role} has a {button!r} button: {[b.name for b in buttons]}"):
            raise Stop
        press(next(b for b in buttons if b.name == button))

    def closed(self, role):
        return wait_for(lambda: descendant(self.app, lambda o: o.getRoleName() == role
                                           and "showing" in states(o)) is None)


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
        # The role whose checked state a screen reader speaks.
        check(roles == {"check box"}, f"cells are check boxes: {roles}")
        by_place = sorted(game.cells.values(),
                          key=lambda acc: (acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)[1],
                                           acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)[0]))
        check([acc.name for acc in by_place] == CELL_NAMES, "names run row by row from the top left on screen")
        check(all("focusable" in states(acc) for acc in game.cells.values()), "every cell can take the focus")
        check(game.focused() is None, "no cell has the focus before a key")
        image = descendant(app, lambda o: o.getRoleName() == "image")
        check(image is not None and image.name == "City skyline at night", "the background is named")
        # The picture lies under everything else, so a screen reader's mouse
        # review, which takes the first child under the pointer, reads it last.
        check(image is not None and image.getIndexInParent() == image.parent.childCount - 1,
              "the background comes after the cells and texts")
        frame = descendant(app, lambda o: o.getRoleName() == "frame")
        missed = [name for name, acc in game.cells.items() if deepest_at(frame, *centre(acc)) != acc]
        check(not missed, f"the hit test at each cell's centre finds the cell: missed {missed}")
        game.expect("at start", ALL_OFF, None)

        def status_texts():
            return sorted((o.name, "showing" in states(o) and "visible" in states(o))
                          for o in pyatspi.findAllDescendants(app, lambda o: o is not None and o.getRoleName() == "label"))
        # A reader that met the status texts hidden must learn that they show.
        check(not any(shown for _, shown in as_reader(status_texts)), "a reader finds the status texts hidden at start")

        # A game by keyboard alone, on a display without a window manager:
        # the window is given the input focus once, as a desktop would.
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Zorvane by Quillmere$"],
                                check=True, capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        keys("Tab")
        game.expect_focus("Tab into the grid", "Row 1, column 1")
        for key, place in [("Right", (1, 2)), ("Down", (2, 2)), ("Left", (2, 1)), ("Left", (2, 1)),
                           ("Up", (1, 1)), ("Up", (1, 1)), ("Down", (2, 1)), ("Right", (2, 2))]:
            keys(key)
            game.expect_focus(key, f"Row {place[0]}, column {place[1]}")
        keys("space")
        game.expect("Space on row 2, column 2", board(plus(2, 2)), "1 moves")
        seen = as_reader(status_texts)
        check(len(seen) == 2 and re.fullmatch(r"00:\d\d", seen[0][0]) and seen[1][0] == "1 moves"
              and seen[0][1] and seen[1][1], f"the same reader then finds them showing: {seen}")
        status = [o for o in pyatspi.findAllDescendants(app, lambda o: o is not None and o.getRoleName() == "label"
                                                        and "showing" in states(o))]
        check(len(status) == 2 and all(deepest_at(frame, *centre(label)) == label for label in status),
              f"the hit test on each status text finds it: {[label.name for label in status]}")
        keys("Down", "Down", "Right", "Right")
        game.expect_focus("on to row 4, column 4", "Row 4, column 4")
        keys("Return")
        game.expect("Return on row 4, column 4", board(plus(2, 2) ^ plus(4, 4)), "2 moves")
        keys("space")
        game.expect("Space on it again", board(plus(2, 2)), "3 moves")
        keys("Up", "Up", "Left", "Left")
        game.expect_focus("back to row 2, column 2", "Row 2, column 2")
        game.win_by_key("Return", 4, "after the congratulation", "Row 2, column 2")
        game.expect("after the keyboard's win", ALL_OFF, "4 moves")
        keys("Delete")
        game.expect("the Delete key clears, with the focus on a cell", ALL_OFF, None)

        lit = plus(2, 3)
        game.checked_events.clear()
        game.click(2, 3)
        game.expect("a click on row 2, column 3", board(lit), "1 moves")
        wait_for(lambda: len(game.checked_events) >= 5, 5.0)
        check(sorted(game.checked_events) == sorted(f"Row {r}, column {c}" for r, c in lit),
              f"a state change for each changed cell: {game.checked_events}")

        press(game.cell(4, 4))
        game.expect("Press on row 4, column 4", board(lit ^ plus(4, 4)), "2 moves")
        game.click(4, 4)
        game.expect("a click on the same cell undoes it", board(lit), "3 moves")

        # Pressing the middle of the cross clears the grid: the fourth move
        # wins, and the congratulation opens after the call has returned.
        started = time.monotonic()
        press(game.cell(2, 3))
        took = time.monotonic() - started
        check(took < 1.0, f"the winning Press returns at once ({took:.2f} s)")
        game.answer("alert", "OK", r"Congratulations! You solved the puzzle in 4 moves in 00:\d\d min\.")
        check(game.closed("alert"), "OK closes the congratulation")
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

        # Design mode by keyboard alone: the focus is still where the keys left it.
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        game.expect_focus("after the mouse and the dialogs", "Row 2, column 2")
        composed = corner | {(3, 3)}
        for moves, place in [(["Right"], (2, 3)), (["Down", "Down"], (4, 3)), (["Up", "Left"], (3, 2)),
                             (["Right", "Right"], (3, 4))]:
            keys(*moves)
            game.expect_focus(f"{' '.join(moves)} in design mode", f"Row {place[0]}, column {place[1]}")
            keys("space")
            composed ^= {place}
            game.expect(f"Space in design mode inverts row {place[0]}, column {place[1]} alone", board(composed), None)
        check(composed == corner | plus(3, 3), "composed: two crosses")
        # The menu opened through its Show Menu action, the entry chosen by its
        # access key. (Alt+G itself is checked by the menu and Wayland tests:
        # here, with Qt's bridge to the accessibility bus, a busy machine can
        # deliver the Alt press to the menu bar after the shortcut it belongs
        # to, and the bar then closes the menu the shortcut opened.)
        game_menu = descendant(app, lambda o: o.getRole() in (pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM)
                               and o.name == "Game")
        if not check(game_menu is not None, "the menu bar has the Game menu"):
            raise Stop
        action = game_menu.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if not check("ShowMenu" in names, f"the Game menu has a Show Menu action: {names}"):
            raise Stop
        action.doAction(names.index("ShowMenu"))
        # Read afresh: the library's cache follows a menu only through the events it received.
        if not check(wait_for(lambda: design_mode.clearCache() or "showing" in states(design_mode)),
                     "the Game menu opens"):
            raise Stop
        keys("d")
        check(wait_for(lambda: design_mode.clearCache() or "checked" not in states(design_mode)),
              "its access key D leaves design mode")
        keys("Left", "Return")
        game.expect("Return on row 3, column 3", board(corner), "1 moves")
        keys("Up", "Up", "Left", "Left")
        game.expect_focus("on to row 1, column 1", "Row 1, column 1")
        game.win_by_key("space", 2, "after the second congratulation", "Row 1, column 1")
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
