#!/usr/bin/env python3
"""Runs a test command with HOME and the settings folder (XDG_CONFIG_HOME) set to a fresh
folder of its own under the temporary folder, removed afterwards: no test reads the user's
settings or writes into the user's home. The C++ test programs do the same for themselves
(tests/support/test_home.cpp).

usage: test_home.py COMMAND [ARG...]"""
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    home = tempfile.mkdtemp(prefix="kova-test-home-")
    try:
        config = os.path.join(home, ".config")
        os.mkdir(config)
        # The test programs a script starts keep this home (tests/support/test_home.cpp).
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=config, KOVA_TEST_HOME=home)
        return subprocess.call(sys.argv[1:], env=env)
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
