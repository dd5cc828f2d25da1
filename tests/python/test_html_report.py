"""The published report: one page that needs nothing but itself, holds the
winners, the explanation and the comparisons, and reads in a real browser."""

import os
import re
import shutil
import subprocess
from html.parser import HTMLParser

import pytest

import quorin
from command import EXAMPLE, REPOSITORY
from quorin.cli import main
from quorin.report_page import render_report
from quorin.outcome import compute_outcome
from quorin.pabulib import read_election

# Where the browser test leaves its screenshot, for people to look at.
SCREENSHOTS = REPOSITORY / "build" / "browser"


class _Page(HTMLParser):
    """The page's text, and every address it would load."""

    def __init__(self):
        super().__init__()
        self.text = []
        self.loads = []
        self.tags = []

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        for name, value in attrs:
            if name in ("src", "href", "srcset", "data") or (name == "style" and "url(" in value):
                self.loads.append(value)

    def handle_data(self, data):
        self.text.append(data)


def parsed(html):
    page = _Page()
    page.feed(html)
    page.text = re.sub(r"\s+", " ", " ".join(page.text))
    return page


@pytest.fixture(scope="module")
def example():
    return compute_outcome(read_election(EXAMPLE), "add-one", explained=True)


def test_the_page_loads_nothing_from_anywhere(example):
    html = render_report(example, "riverside.pb")
    page = parsed(html)
    assert page.loads == []
    assert "script" not in page.tags and "link" not in page.tags and "iframe" not in page.tags
    assert "url(" not in html and "@import" not in html
    # Three charts, drawn inline.
    assert page.tags.count("svg") == 3


def test_the_page_holds_the_winners_the_words_and_the_comparison(example):
    page = parsed(render_report(example, "riverside.pb"))
    for winner in example.winners:
        assert winner.name in page.text
    for paragraph in quorin.in_words(example):
        assert paragraph in page.text
    assert "Youth music studio; open evenings" in page.text
    assert "selected by the city, not won here" in page.text
    assert "Compared with the greedy outcome" not in page.text


def test_names_from_the_file_are_text_never_markup(tmp_path):
    path = tmp_path / "hostile.pb"
    path.write_text(
        "META\nkey;value\ndescription;<script>alert(1)</script>\nbudget;10\n"
        "vote_type;approval\ncurrency;<b>EUR</b>\n"
        'PROJECTS\nproject_id;cost;name\nA;4;<img src=x onerror=alert(1)>\n'
        "VOTES\nvoter_id;vote\n1;A\n",
        encoding="utf-8",
    )
    html = render_report(compute_outcome(read_election(path), "add-one", explained=True), str(path))
    page = parsed(html)
    assert "script" not in page.tags and "img" not in page.tags and page.loads == []
    assert "<script>alert(1)</script>" in page.text and "<img src=x onerror=alert(1)>" in page.text


def test_the_greedy_comparison_shows_when_given(example):
    greedy = ["RS-04", "RS-01", "RS-06"]
    page = parsed(render_report(example, "riverside.pb", greedy_winners=greedy))
    assert "Compared with the greedy outcome" in page.text
    assert "Footbridge repair at the old mill the greedy rule only" in page.text


def test_the_command_writes_the_report_of_one_file(tmp_path, capsys):
    out = tmp_path / "report.html"
    assert main([str(EXAMPLE), "--html", str(out)]) == 0
    shown = capsys.readouterr().out
    # The tables explain only when asked; the report always does.
    assert "How the winners were paid" not in shown
    assert "How the winners were paid" in out.read_text(encoding="utf-8")
    with pytest.raises(SystemExit):
        main([str(EXAMPLE), str(EXAMPLE), "--html", str(out)])
    assert "--html writes the report of one FILE" in capsys.readouterr().err
    assert main([str(EXAMPLE), "--html", str(tmp_path / "missing" / "r.html")]) == 1
    assert "cannot write" in capsys.readouterr().err


def test_a_browser_renders_the_winners_and_the_explanation(tmp_path, example):
    chromium = shutil.which("chromium")
    if chromium is None:
        pytest.skip("chromium is not installed (tools/install-chromium installs it)")
    page = tmp_path / "riverside.html"
    page.write_text(render_report(example, "examples/riverside.pb"), encoding="utf-8")
    flags = [chromium, "--headless", "--disable-gpu", "--no-sandbox", "--hide-scrollbars"]
    # The browser is not under test: the sanitizer runs' preloaded runtime
    # would hang it.
    environment = {
        name: value for name, value in os.environ.items()
        if name not in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")
    }
    dom = subprocess.run(
        [*flags, "--dump-dom", page.as_uri()],
        capture_output=True, text=True, timeout=120, check=True, env=environment,
    ).stdout
    text = parsed(dom).text
    for winner in example.winners:
        assert winner.name in text
    assert "To use the rest, the share was raised step by step" in text
    assert "At 19,400 EUR per voter (582,000 EUR in all)" in text

    SCREENSHOTS.mkdir(parents=True, exist_ok=True)
    screenshot = SCREENSHOTS / "riverside-report.png"
    screenshot.unlink(missing_ok=True)
    subprocess.run(
        [*flags, f"--screenshot={screenshot}", "--window-size=1100,3000", page.as_uri()],
        capture_output=True, timeout=120, check=True, env=environment,
    )
    assert screenshot.read_bytes().startswith(b"\x89PNG")
