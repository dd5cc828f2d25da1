"""The quorin command's entry point, which only loads the command: Ctrl-C
while the command loads ends it as quietly as Ctrl-C later on."""

INTERRUPTED = 130


def main() -> int:
    try:
        from quorin.cli import main as run
    except KeyboardInterrupt:
        return INTERRUPTED
    return run()
