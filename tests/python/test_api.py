"""quorin's functions for Python callers: by keyword, the same outcome as
the module, and a clear refusal where an argument cannot serve."""

import pytest

import quorin
import quorinbindings
from command import EXAMPLE


@pytest.mark.parametrize("rule, module", [("add-one", quorinbindings.equal_shares_add1),
                                          ("fixed", quorinbindings.equal_shares_utils)])
def test_the_outcome_by_a_named_rule_is_the_modules(rule, module):
    election = quorin.read_election(EXAMPLE)
    result = quorin.outcome_of(election, rule=rule)
    assert [winner.project for winner in result.winners] == module(*election.arguments())
    assert result.explanation is None
    assert list(quorin.explain(election, rule=rule).purchases) == module(*election.arguments())


def test_arguments_are_by_keyword_and_checked(tmp_path):
    election = quorin.read_election(EXAMPLE)
    with pytest.raises(TypeError):
        quorin.outcome_of(election, "fixed")
    with pytest.raises(ValueError, match="unknown rule 'greedy-ish'; the rules are add-one, fixed"):
        quorin.outcome_of(election, rule="greedy-ish")
    with pytest.raises(ValueError, match="only the Equal Shares rules are explained, not 'greedy'"):
        quorin.explain(election, rule="greedy")
    assert quorin.outcome_of(election, rule="greedy").winners
    unexplained = quorin.outcome_of(election)
    for publish in (quorin.in_words, quorin.html_report):
        with pytest.raises(ValueError, match="pass explained=True"):
            publish(unexplained)
    with pytest.raises(ValueError, match="pass explained=True"):
        quorin.write_html_report(unexplained, tmp_path / "r.html")
    assert not (tmp_path / "r.html").exists()


def test_the_report_written_is_the_report_rendered(tmp_path):
    result = quorin.outcome_of(quorin.read_election(EXAMPLE), explained=True)
    quorin.write_html_report(result, tmp_path / "r.html", source="riverside.pb")
    assert (tmp_path / "r.html").read_text(encoding="utf-8") == quorin.html_report(
        result, source="riverside.pb"
    )
