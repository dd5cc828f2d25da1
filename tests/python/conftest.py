import importlib
import importlib.util
import pathlib
import signal

import pytest

DATA = pathlib.Path(__file__).resolve().parents[2].parent / "shared" / "data" / "pabulib"


def pytest_runtest_setup(item):
    # Skipped here rather than in the fixtures, which pytest would report at
    # each test's own line: this way every such test is counted on one line.
    if "pabulib_dir" in item.fixturenames and not DATA.is_dir():
        pytest.skip(
            f"no shared pabulib elections at {DATA}: put .pb files from Pabulib, the public "
            "PB library, there to run the tests that read real elections (see README.md)"
        )
    if "quorin_stepping" in item.fixturenames and importlib.util.find_spec("quorin_stepping") is None:
        pytest.skip(
            "the test-only module quorin_stepping is not built: "
            "cmake --preset test && cmake --build --preset test"
        )


@pytest.fixture
def pabulib_dir():
    """The folder of shared elections; the tests that use it are skipped
    where it is absent."""
    return DATA


def pytest_generate_tests(metafunc):
    # One test per shared election; without them, a single one, skipped.
    if "shared_election" in metafunc.fixturenames:
        paths = sorted(DATA.glob("*.pb")) if DATA.is_dir() else [DATA]
        metafunc.parametrize("shared_election", paths, ids=lambda path: path.stem, indirect=True)


@pytest.fixture
def quorin_stepping():
    """The test-only extension, with the completion that takes every step
    and the stock conversions. CMake's preset "test" builds it into
    build/test/tests, on pytest's path through pyproject.toml; the tests that
    use it are skipped where it is not built."""
    return importlib.import_module("quorin_stepping")


@pytest.fixture
def shared_election(request, pabulib_dir):
    """The path of one shared election."""
    return request.param


@pytest.fixture(scope="session")
def under_address_sanitizer():
    """Whether this interpreter runs with AddressSanitizer loaded, which
    holds freed memory in quarantine and reserves far more address space."""
    with open("/proc/self/maps") as maps:
        return "libasan" in maps.read()


@pytest.fixture
def default_ctrl_c():
    """Ctrl-C handled as an interactive interpreter handles it, in this
    process (KeyboardInterrupt) and in the programs it starts (a handled
    signal is reset to its default action across exec). A test suite started
    as a background job inherits SIGINT ignored, and would pass that on."""
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, previous)
