"""What every stand-in server of the tests shares."""

import os


def announce(port, port_file=None):
    """Tells the starter the listening port: atomically in --port-file, and as the first stdout line."""
    if port_file:
        with open(port_file + ".tmp", "w") as f:
            f.write(str(port))
        os.replace(port_file + ".tmp", port_file)
    print(port, flush=True)
