"""How the Python tools write their outputs: beside the name and then moved into place, and never
over a file the command reads."""
import os
import sys


def save_beside(name, write):
    """Writes through write(path) to a file beside name, then moves it into place: a run stopped in the
    middle never leaves half a file under the name."""
    part = name + ".part"
    try:
        write(part)
        os.replace(part, name)
    except OSError as error:
        if os.path.exists(part):
            os.remove(part)
        sys.exit("cannot write %s: %s" % (name, error))


def refuse_inputs(out, inputs):
    """An output may not land on a file the command reads."""
    for name in inputs:
        if os.path.exists(out) and os.path.exists(name) and os.path.samefile(out, name):
            sys.exit("%s is an input of this command: refusing to write over it" % out)
