"""The installed quorin command and the checkout it runs in, as the tests
of the command and of what it writes use them: where things are, running
the command, reading a terminal, and the small election most of them run."""

import os
import subprocess
import sys
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[2]
EXAMPLE = REPOSITORY / "examples" / "riverside.pb"
QUORIN = Path(sys.executable).parent / "quorin"

# Four voters share 110. A costs 60 and everyone wants it; B (40) is wanted by
# v1 and v2 only, who have 12.50 each left after A, and C (50) by v3 alone.
# Alone the fixed budget buys A; the first whole share that also buys B is
# 35, where A and B cost 100 and nothing else fits: add-one buys A then B.
SMALL_PROJECTS = [
    ("A", "60", '"Ash Lane ""bus"" shelter, north"', "1"),
    ("B", "40", "Bridge lights", "0"),
    ("C", "50", "Corner garden", "1"),
]
SMALL_VOTES = ["v1;A,B", "v2;A,B", "v3;A,C", "v4;A"]


def small_election(with_selected: bool = True) -> str:
    header = "project_id;cost;name;selected" if with_selected else "project_id;cost;name"
    projects = [";".join(row if with_selected else row[:3]) for row in SMALL_PROJECTS]
    meta = ["description;Small test election", "budget;110", "vote_type;approval", "currency;EUR"]
    lines = ["META", "key;value", *meta, "PROJECTS", header, *projects]
    return "\n".join([*lines, "VOTES", "voter_id;vote", *SMALL_VOTES]) + "\n"


def run(
    *arguments,
    stdout=subprocess.PIPE,
    stderr=subprocess.PIPE,
    program=(str(QUORIN),),
    columns=200,
):
    environment = {**os.environ, "COLUMNS": str(columns), "NO_COLOR": "1"}
    environment.pop("FORCE_COLOR", None)
    return subprocess.run(
        [*program, *map(str, arguments)],
        stdout=stdout,
        stderr=stderr,
        text=True,
        env=environment,
        stdin=subprocess.DEVNULL,
    )


def flawed_election() -> str:
    """The small election with a name that goes on after its closing quote
    and two votes that list a project twice."""
    text = small_election().replace("Bridge lights", '"Bridge" lights')
    return text.replace("v2;A,B", "v2;A,B,A").replace("v4;A", "v4;A,A")


def slow_election() -> str:
    """An election big enough to be read after smaller ones that follow it."""
    votes = [f"w{number};A,B" for number in range(40_000)]
    return small_election().replace("v1;A,B\n", "\n".join(votes) + "\n")


def read_to_end(terminal):
    """What a pseudo-terminal's main side still has to give."""
    shown = b""
    while True:
        try:
            chunk = os.read(terminal, 4096)
        except OSError:  # the terminal's other side is closed: all read
            break
        if not chunk:
            break
        shown += chunk
    return shown
