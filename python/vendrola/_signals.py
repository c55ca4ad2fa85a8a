"""SIGTERM and SIGHUP (a cluster's time limit, a closed terminal) during a
write of the package's files, as vendrola-cli answers them: the computation
stops at its next row, its temporary files go (an existing file of the same
name is kept), and then the program ends by that signal, as it would have
without the write under way.

Python leaves these signals to their default action, which ends the process
at once, leaving the write's temporary behind. While a write runs on the
main thread, a handler of the package's takes their place, unless the
program has its own (which then runs as usual, between rows: an exception
from it cancels the write and is raised from it); other threads cannot set
handlers, and writes there keep the default.
"""
import functools
import os
import signal
import sys
import threading
from collections.abc import Callable
from types import FrameType
from typing import NoReturn, ParamSpec, TypeVar

ENDING = (signal.SIGTERM, signal.SIGHUP)

_Args = ParamSpec("_Args")
_Result = TypeVar("_Result")


class _Ended(BaseException):
    """Raised by the handler into the computation's wait, which cancels it."""


def ending_cleanly(write: Callable[_Args, _Result]) -> Callable[_Args, _Result]:
    """write, with the signals of ENDING ending the program only once what it
    wrote so far is removed."""

    @functools.wraps(write)
    def wrapper(*args: _Args.args, **kwargs: _Args.kwargs) -> _Result:
        if threading.current_thread() is not threading.main_thread():
            return write(*args, **kwargs)
        came: list[int] = []

        def on_signal(number: int, frame: FrameType | None) -> None:
            if not came:  # the first is the one to end by
                came.append(number)
                raise _Ended(number)

        previous = {s: signal.signal(s, on_signal) for s in ENDING
                    if signal.getsignal(s) is signal.SIG_DFL}
        try:
            return write(*args, **kwargs)
        except _Ended:
            pass
        finally:
            for number, handler in previous.items():
                signal.signal(number, handler)
            if came:
                _end_by(came[0])
        raise AssertionError("unreachable: _Ended comes with a signal to end by")

    return wrapper


def _end_by(number: int) -> NoReturn:
    """Ends the process by signal `number`, whose action is the default again."""
    sys.stdout.flush()
    sys.stderr.flush()
    os.kill(os.getpid(), number)
    raise SystemExit(128 + number)  # only where the signal did not end it
