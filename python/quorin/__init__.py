"""Participatory-budgeting elections from .pb files, and their outcomes by
the Method of Equal Shares computed by the native module quorinbindings:
read_election reads a file, outcome computes the winners by a named rule,
explain and in_words say why, and html_report publishes it all."""

# As typing.TYPE_CHECKING, which type checkers also know by its name; typing
# itself takes long enough to load for Ctrl-C to land in it.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from quorin.api import explain, html_report, in_words, outcome_of, write_html_report
    from quorin.explanation import Explanation
    from quorin.outcome import Outcome
    from quorin.pabulib import Election, PabulibError, PabulibWarning, read_election

    __version__: str

# Where each name of the package's surface lives.
_HOMES = {
    "explain": "api",
    "html_report": "api",
    "in_words": "api",
    "outcome_of": "api",
    "write_html_report": "api",
    "Explanation": "explanation",
    "Outcome": "outcome",
    "Election": "pabulib",
    "PabulibError": "pabulib",
    "PabulibWarning": "pabulib",
    "read_election": "pabulib",
}
__all__ = [
    "Election",
    "Explanation",
    "Outcome",
    "PabulibError",
    "PabulibWarning",
    "explain",
    "html_report",
    "in_words",
    "outcome_of",
    "read_election",
    "write_html_report",
]


def __getattr__(name: str) -> object:
    # The version is written once, in pyproject.toml; the installed
    # distribution's metadata carries it here.
    if name == "__version__":
        from importlib.metadata import version

        return version("quorinbindings")
    # Each part loads on first use, so that the command's entry point,
    # inside this package, starts without waiting for them.
    if name in _HOMES:
        from importlib import import_module

        return getattr(import_module(f"quorin.{_HOMES[name]}"), name)
    raise AttributeError(f"module 'quorin' has no attribute {name!r}")
