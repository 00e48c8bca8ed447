# SPDX-License-Identifier: MIT
"""Bounded waits: every wait in the suite has a deadline, so a missed event fails the
test with a message instead of hanging the run."""
import time


def wait_for(predicate, timeout: float = 10.0, interval: float = 0.1, what: str = "condition"):
    """Call predicate() until it returns something truthy and return that; TimeoutError after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"{what} not met within {timeout} s (last: {value!r})")
        time.sleep(interval)
