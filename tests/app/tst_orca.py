"""Plays a short keyboard game under Debian's screen reader and checks what
it says: the way into the grid, one utterance for each arrow, a new game, the
board read at once, presses on a corner, an edge and an inner cell, a cleared
grid, "where am I" and the win.

Everything is private to the test, started by the session harness: an X
server, a session bus with its accessibility bus, a window manager, the
speech server (speaking into a null sound device) and the screen reader, with
default settings in a home of its own. What the reader speaks is read from
the "SPEECH OUTPUT" lines of its debug log as the log grows; every wait is
for a line, bounded by a deadline.

    /usr/bin/python3 tst_orca.py GAME_BINARY
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from session import Failed, Session, Skip  # noqa: E402

START = time.monotonic()
failures = []


class Stop(Exception):
    """A step failed that the next steps build on."""


def check(ok, what):
    print(f"{time.monotonic() - START:5.1f}s " + ("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def poll(predicate, timeout, step=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(step)


# An utterance ends with its voice settings: 'text'{...} (Debian 12's reader)
# or 'text' {...} (Debian 13's), over one or more lines.
UTTERANCE_END = re.compile(r"^(?P<text>.*)' ?\[?\{.*\}\]?\s*$", re.S)


class Speech:
    """The utterances of the reader's debug log, in order."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.rest = ""
        self.pending = None
        self.heard = []

    def read(self):
        try:
            with open(self.path, "rb") as log:
                log.seek(self.offset)
                data = log.read()
        except FileNotFoundError:
            return self.heard
        self.offset += len(data)
        lines = (self.rest + data.decode("utf-8", "replace")).split("\n")
        self.rest = lines.pop()
        for line in lines:
            if self.pending is None:
                at = line.find("SPEECH OUTPUT: '")
                if at < 0:
                    continue
                self.pending = line[at + len("SPEECH OUTPUT: '"):]
            else:
                self.pending += " " + line
            end = UTTERANCE_END.match(self.pending)
            if end:
                if end.group("text").strip():
                    self.heard.append(" ".join(end.group("text").split()))
                self.pending = None
        return self.heard

    def wait_for(self, pattern, since, timeout=20.0):
        """The index of the first utterance from `since` on that matches."""
        regex = re.compile(pattern)

        def found():
            for i, said in enumerate(self.read()[since:], since):
                if regex.fullmatch(said):
                    return i + 1  # so that index 0 is true
            return None

        index = poll(found, timeout)
        return index - 1 if index else None


class Desktop(Session):
    """A session with all a screen reader needs, and the game in it."""

    def __init__(self):
        # The caller's toolkit and desktop settings stay out: the reader runs
        # with its defaults.
        super().__init__(drop=("QT_", "GTK_", "DBUS_", "AT_SPI", "SPEECHD", "XDG_", "NO_AT_BRIDGE", "WAYLAND_"))
        self.env.update(LANG="C.UTF-8", LC_ALL="C.UTF-8", GSETTINGS_BACKEND="memory")
        self.speech = Speech(os.path.join(self.work, "orca-debug.log"))

    def start(self):
        try:
            self.start_x("1280x1024x24")
            self.start_bus()
            self.start_a11y()
            # The window manager gives the game's window the input focus, as a desktop does.
            self.start_wm()
            self.start_speech()
            self.start_orca(self.speech.path, lambda: any(said == "Screen reader on." for said in self.speech.read()))
        except Failed as why:
            self.report(sys.stdout)
            check(False, str(why))
            raise Stop

    def run(self, *argv):
        return self.ask(*argv)

    def start_game(self, game):
        env = dict(self.env, QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        since = len(self.speech.read())
        process = self.spawn("game", [game], env=env)
        windows = poll(lambda: process.poll() is not None or self.run(
            "xdotool", "search", "--onlyvisible", "--pid", str(process.pid)).stdout.split(), 30, 0.2)
        if process.poll() is not None or not windows:
            check(False, "the game shows its window")
            raise Stop
        self.run("xdotool", "windowactivate", "--sync", windows[-1])
        return self.speech.wait_for(r"Zorvane by Quillmere frame\.?", since) is not None

    def reader_version(self):
        """The screen reader's major version."""
        out = self.run("/usr/bin/python3", "-c", "from orca import orca_platform; print(orca_platform.version)")
        version = re.match(r"\d+", out.stdout)
        if not check(version is not None, f"the screen reader tells its version: {out.stdout!r} {out.stderr!r}"):
            raise Stop
        return int(version.group())

    def stop(self):
        if failures:
            # The logs of a failed run stay in the test's temporary folder.
            kept = tempfile.mkdtemp(prefix="zorvane-orca-failed-")
            for name in os.listdir(self.work):
                if name.endswith(".log"):
                    shutil.copy(os.path.join(self.work, name), kept)
            print(f"logs: {kept}")
        super().stop()


def words(utterances):
    return sum(len(u.split()) for u in utterances)


def main():
    with Desktop() as desktop:
        play(desktop)


def play(desktop):
    try:
        desktop.start()
        speech = desktop.speech
        check(desktop.start_game(os.path.abspath(sys.argv[1])), "the reader names the game's window")

        def key(name, pattern, what, timeout=20.0):
            """Presses a key and waits for the utterance it should bring;
            returns the index where the key's speech starts and that of the match."""
            since = len(speech.read())
            subprocess.run(["xdotool", "key", name], env=desktop.env, check=True)
            found = speech.wait_for(pattern, since, timeout)
            if not check(found is not None, f"{what}: {name} brings {pattern!r}"):
                print(f"   heard: {speech.read()[since:]}")
                raise Stop
            return since, found

        # The board, and once a game is under way the moves and the clock.
        board_said = r"Row 1, .*Row 5, [^.]*\.( \d+ moves, \d\d:\d\d\.)?"

        def step(since, what):
            """Reads the board as a marker: all the speech of the step before
            comes first. Returns what the step said and what the board said."""
            marker, board = key("b", board_said, f"the board after {what}")
            return speech.read()[since:board], speech.read()[marker:board + 1]

        def alone(since, found, what):
            """Checks that the step said exactly one utterance, the one found.
            Returns the board's utterances."""
            said, board = step(since, what)
            check(said == [speech.read()[found]], f"{what} is one utterance: {said}")
            return board

        # On the way into the grid the reader tells the moves and the clock,
        # the name of the pane around the cells, and then the cell.
        since, _ = key("Tab", r"Row 1, column 1 check box not checked\.", "Tab into the grid")
        said, _ = step(since, "Tab into the grid")
        check(len(said) == 2 and re.fullmatch(r"0 moves, 00:00 panel\.?", said[0]) is not None,
              f"Tab into the grid tells the standing, then the cell: {said}")

        def arrive(name, cell, what):
            """Moves to a cell: the reader says the cell, and nothing more."""
            since, found = key(name, cell, what)
            alone(since, found, what)

        arrive("Down", r"Row 2, column 1 check box not checked\.", "down to row 2")
        arrive("Up", r"Row 1, column 1 check box not checked\.", "back up to the corner")

        # The game starts clear. A press lights the focused corner, which
        # the clearing then darkens: both are told by their news alone.
        since, found = key("space", r"On, 3 lit\.", "a press on the corner")
        alone(since, found, "the first press")
        since, found = key("Delete", r"Grid cleared, 0 lit\.", "Delete")
        board = alone(since, found, "Delete")
        check(board == ["Row 1, none. Row 2, none. Row 3, none. Row 4, none. Row 5, none."],
              f"the cleared board: {board}")

        since, found = key("r", r"New game, \d+ lit\.", "a new random game")
        lit = int(re.search(r"\d+", speech.read()[found]).group())
        board = alone(since, found, "the new game")
        check(len(board) <= 6 and words(board) <= 70, f"the board in at most 6 utterances and 70 words: {board}")
        told = 0
        for row in re.findall(r"Row \d, ([^.]*)\.", " ".join(board)):
            told += 0 if row == "none" else 5 if row == "all" else len(re.findall(r"\d", row))
        # A new game may be a clear grid: it makes a random number of presses, none included.
        check(told == lit, f"the board tells the {lit} lit cells the new game told")

        # Three presses from a clear grid: a corner, an edge and an inner cell.
        since, found = key("Delete", r"Grid cleared, 0 lit\.", "Delete again")
        alone(since, found, "Delete after the new game")
        since, found = key("space", r"On, 3 lit\.", "the corner row 1, column 1")
        alone(since, found, "the corner's press")
        arrive("Right", r"Row 1, column 2 check box checked\.", "on to the edge")
        since, found = key("space", r"Off, 3 lit\.", "the edge row 1, column 2")
        alone(since, found, "the edge's press")
        arrive("Down", r"Row 2, column 2 check box checked\.", "on to the inner cell")
        since, found = key("space", r"Off, 4 lit\.", "the inner cell row 2, column 2")
        board = alone(since, found, "the inner cell's press")
        check(len(board) == 1 and re.fullmatch(r"Row 1, 2 and 3\. Row 2, 3\. Row 3, 2\. Row 4, none\. Row 5, none\. "
                                                r"3 moves, 00:\d\d\.", board[0]) is not None,
              f"the board after the three presses, with the moves and the clock: {board}")

        def reader_key(keys, pattern, what):
            """Presses a key of the reader's own and waits for its answer.
            Debian 12's Qt gives the reader 100 ms to claim a key; a reader
            slowed by a loaded machine misses that, and the key reaches the
            game as well, where the keypad's Enter presses the cell. That is
            seen by the board read after it, told and undone. Returns all
            that the reader said before the board, or None when the key did
            not stay with the reader."""
            since = len(speech.read())
            subprocess.run(["xdotool", "key", "--delay", "60", *keys], env=desktop.env, check=True)
            found = speech.wait_for(pattern, since)
            if not check(found is not None, f"{what}: {' '.join(keys)} brings {pattern!r}"):
                print(f"   heard: {speech.read()[since:]}")
                raise Stop
            _, board = key("b", board_said, f"the board after {what}")
            between = speech.read()[since:board]
            leaked = [said for said in between if re.fullmatch(r"(On|Off), \d+ lit\.", said)]
            if leaked:
                print(f"   note: the reader's key reached the game too, {what} is not judged this run: {between}")
                if len(leaked) % 2:
                    key("space", r"(On|Off), \d+ lit\.", "undoing the press that the reader's key made")
                return None
            return between

        # Where am I: the reader's own key, answered from the game's names and
        # states. Debian 12's reader tells the pane around the cell, and so the
        # moves and the clock, at once; newer ones in the detailed answer, the
        # key pressed twice, and the place and the state alone at once.
        cell = r"Row 2, column 2 check box not checked\."
        basic_tells_pane = desktop.reader_version() < 44
        answer = reader_key(["KP_Enter"], r"(\d+ moves, 00:\d\d )?Row 2, column 2 check box (not )?checked\.",
                            "where am I")
        if answer is not None:
            expected = (r"3 moves, 00:\d\d " if basic_tells_pane else "") + cell
            check(re.fullmatch(expected, " ".join(answer)) is not None,
                  f"where am I tells the place and the state{', the moves and the clock' * basic_tells_pane}: {answer}")
        answer = reader_key(["KP_Enter", "KP_Enter"], r".*\b\d+ moves, 00:\d\d\b.*", "the detailed where am I")
        if answer is not None:
            told = " ".join(answer)
            check(re.search(r"\b\d+ moves, 00:\d\d\b", told) is not None and re.search(cell, told) is not None,
                  f"the detailed where am I tells the moves, the clock, the place and the state: {answer}")

        # The win: a press on a clear grid, and the same press again.
        key("Delete", r"Grid cleared, 0 lit\.", "Delete before the win")
        key("space", r"On, 5 lit\.", "the first press of the win")
        since, found = key("space", r"OK (push )?button\.", "the win")
        said = speech.read()[since:found + 1]
        check(len(said) == 3 and said[0] == "alert Zorvane."
              and re.fullmatch(r"Congratulations! You solved the puzzle in 2 moves in 00:\d\d min\.", said[1]),
              f"the win is the congratulation alone: {said}")
        key("Return", r"Row 2, column 2 check box not checked\.", "back on the cell after the win")
    except Stop:
        pass
    finally:
        if failures:
            print("   all that the reader said:")
            for said in desktop.speech.read():
                print(f"     {said!r}")
    print(f"{len(failures)} failed")


if __name__ == "__main__":
    try:
        main()
    except Skip as why:
        print(f"SKIP: {why}")
        sys.exit(77)
    sys.exit(1 if failures else 0)
