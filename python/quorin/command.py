"""The quorin command's entry point, which only loads the command: Ctrl-C
while the command loads ends it as quietly as Ctrl-C later on."""

from __future__ import annotations

# As typing.TYPE_CHECKING, without the time loading typing takes.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from types import FrameType

INTERRUPTED = 130


def main() -> int:
    interrupted = False

    def note_interrupt(signal_number: int, frame: FrameType | None) -> None:
        nonlocal interrupted
        interrupted = True

    try:
        import signal

        # Raised while the command loads, KeyboardInterrupt could land in
        # a weakref callback, which prints it as ignored, or in Python code
        # that a native module's initialisation runs and swallows errors of:
        # Ctrl-C is only noted until the command is loaded.
        previous_handler = signal.signal(signal.SIGINT, note_interrupt)
        from quorin.cli import main as run

        signal.signal(signal.SIGINT, previous_handler)
        if interrupted:
            return INTERRUPTED
        return run()
    except KeyboardInterrupt:
        return INTERRUPTED
