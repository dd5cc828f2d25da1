"""Participatory-budgeting elections from .pb files, and their outcomes by
the Method of Equal Shares computed by the native module quorinbindings."""

# As typing.TYPE_CHECKING, which type checkers also know by its name; typing
# itself takes long enough to load for Ctrl-C to land in it.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from quorin.pabulib import Election, PabulibError, PabulibWarning, read_election

    __version__: str

__all__ = ["Election", "PabulibError", "PabulibWarning", "read_election"]


def __getattr__(name: str) -> object:
    # The version is written once, in pyproject.toml; the installed
    # distribution's metadata carries it here.
    if name == "__version__":
        from importlib.metadata import version

        return version("quorinbindings")
    # The reader loads on first use, so that the command's entry point,
    # inside this package, starts without waiting for it.
    if name in __all__:
        from quorin import pabulib

        return getattr(pabulib, name)
    raise AttributeError(f"module 'quorin' has no attribute {name!r}")
