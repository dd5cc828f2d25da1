"""Participatory-budgeting elections from .pb files, and their outcomes by
the Method of Equal Shares computed by the native module quorinbindings:
read_election reads a file, outcome computes the winners by a named rule,
explain and in_words say why, and html_report publishes it all."""

from quorin.api import explain, html_report, in_words, outcome, write_html_report
from quorin.explanation import Explanation
from quorin.outcome import Outcome
from quorin.pabulib import Election, PabulibError, PabulibWarning, read_election

__all__ = [
    "Election",
    "Explanation",
    "Outcome",
    "PabulibError",
    "PabulibWarning",
    "explain",
    "html_report",
    "in_words",
    "outcome",
    "read_election",
    "write_html_report",
]
