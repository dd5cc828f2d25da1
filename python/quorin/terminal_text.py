"""Text from files and paths made safe to print on a terminal."""

from __future__ import annotations

import re

# Characters a terminal acts on rather than shows: the C0 controls, DEL and
# the C1 controls (escape sequences, bells, line moves), the line and
# paragraph separators, the bidirectional overrides and marks that reorder
# what follows them, and the lone surrogates that stand for undecodable bytes
# of a file name.
_ACTING = re.compile("[\x00-\x1f\x7f-\x9f\u061c\u200e\u200f\u2028-\u202e\u2066-\u2069\ud800-\udfff]")


def _escape(match: re.Match[str]) -> str:
    code = ord(match.group())
    if 0xDC80 <= code <= 0xDCFF:
        # The byte the file name holds, as os.fsdecode carried it.
        return f"\\x{code - 0xDC00:02x}"
    return f"\\x{code:02x}" if code < 0x100 else f"\\u{code:04x}"


def escaped(text: str) -> str:
    """`text` with each character a terminal would act on written as an
    escape such as \\x1b or \\u202e; everything else unchanged."""
    return _ACTING.sub(_escape, text)
