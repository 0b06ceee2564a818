"""What a session on a pseudo-terminal has shown, for the checks that drive
one."""
import re


def screen_text(out):
    """The text of the bytes written: a move of the line editor's cursor to
    column n stands for the blanks up to it; other control sequences and
    control characters are dropped."""
    s = out.decode("utf-8", "replace").replace("\r", "")
    lines = [""]
    for chunk in re.split(r"(\x1b\[[0-9;?]*[A-Za-z])", s):
        m = re.fullmatch(r"\x1b\[([0-9]+)G", chunk)
        if m:
            lines[-1] = lines[-1].ljust(int(m.group(1)) - 1)
        elif not chunk.startswith("\x1b"):
            parts = re.sub(r"[\x00-\x09\x0b-\x1f]", "", chunk).split("\n")
            lines[-1] += parts[0]
            lines.extend(parts[1:])
    return "\n".join(lines)
