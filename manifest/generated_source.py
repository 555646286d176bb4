"""Shared by the scripts that write C++ sources when the program is built."""


def write_if_changed(path, text, encoding):
    """Writes text to path unless it holds that already, so that a new
    configure keeps the file's time and rebuilds nothing."""
    try:
        with open(path, encoding=encoding) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding=encoding) as f:
        f.write(text)
