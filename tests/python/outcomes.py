"""What a call gives, as the comparison tests see it."""

import contextlib
import faulthandler

import model

# Far beyond what one small election needs; only a runaway loop gets there.
HANG_SECONDS = 60


def result_or_error(function, args, **options):
    """The call's result, or its exception as (type name, message): a
    failure is an outcome to compare like any result. The model's refusal to
    step too long is not, and propagates."""
    try:
        return function(*args, **options)
    except model.TooManyRuns:
        raise
    except Exception as error:
        return type(error).__name__, str(error)


@contextlib.contextmanager
def native_call_limit():
    """Ends the whole process, stacks dumped, if the module does not return:
    a call into the module holds the interpreter lock throughout, so no
    Python-level timeout could interrupt it, but faulthandler's watchdog
    thread needs no interpreter lock."""
    faulthandler.dump_traceback_later(HANG_SECONDS, exit=True)
    try:
        yield
    finally:
        faulthandler.cancel_dump_traceback_later()

