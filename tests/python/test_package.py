"""What the installed distribution tells the people who install it: one
version wherever it is asked for, the licence, the authors and the README."""

import subprocess
import sys
import tomllib
from importlib.metadata import distribution
from pathlib import Path

import quorin
from command import REPOSITORY

INSTALLED = distribution("quorinbindings")


def test_the_version_is_the_one_pyproject_declares_wherever_it_is_asked():
    declared = tomllib.loads((REPOSITORY / "pyproject.toml").read_text())["project"]["version"]
    command = subprocess.run(
        [Path(sys.executable).parent / "quorin", "--version"],
        capture_output=True, text=True, stdin=subprocess.DEVNULL,
    )
    assert command.returncode == 0 and command.stderr == ""
    assert command.stdout == f"quorin {declared}\n"
    assert quorin.__version__ == INSTALLED.version == declared


def test_the_mit_licence_and_its_text_ship_with_the_package():
    assert INSTALLED.metadata["License-Expression"] == "MIT"
    [licence] = [entry for entry in INSTALLED.files if entry.name == "LICENSE"]
    assert licence.read_text() == (REPOSITORY / "LICENSE").read_text()


def test_the_metadata_names_the_authors_and_carries_the_readme():
    assert INSTALLED.metadata["Author"] == "the quorin developers"
    assert INSTALLED.metadata["Description-Content-Type"] == "text/markdown"
    assert INSTALLED.metadata.get_payload() == (REPOSITORY / "README.md").read_text()
