"""The test-only extension quorin_stepping, which CMake's preset "test" builds
into build/test/tests (on pytest's path through pyproject.toml). Without it
every test module that imports it from here is skipped, for one reason."""

import pytest

quorin_stepping = pytest.importorskip(
    "quorin_stepping",
    reason="the test-only module quorin_stepping is not built: "
    "cmake --preset test && cmake --build --preset test",
)
