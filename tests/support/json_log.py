"""The JSON-lines logs the test fakes append to, read while they may still be writing."""

import json


def json_lines(path):
    """The entries of the log at path, one JSON value a line; none when it is not there yet. A
    fake may be writing a line as it is read (a long one goes out in several writes): only whole
    lines count."""
    try:
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.endswith("\n") and line.strip()]
    except OSError:
        return []
