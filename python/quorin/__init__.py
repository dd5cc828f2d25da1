"""Participatory-budgeting elections from .pb files, and their outcomes by
the Method of Equal Shares computed by the native module quorinbindings."""

from importlib.metadata import version

from quorin.pabulib import Election, PabulibError, PabulibWarning, read_election

# The version is written once, in pyproject.toml; the installed
# distribution's metadata carries it here.
__version__ = version("quorinbindings")

__all__ = ["Election", "PabulibError", "PabulibWarning", "read_election"]
