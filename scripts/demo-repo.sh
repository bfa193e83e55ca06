#!/usr/bin/env bash
# Makes a small git repository with a few commits to review, at the folder given (made anew).
set -euo pipefail
dir=${1:?usage: demo-repo.sh FOLDER}
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
export GIT_AUTHOR_NAME="Demo Agent" GIT_AUTHOR_EMAIL="agent@example.invalid"
export GIT_COMMITTER_NAME="Demo Agent" GIT_COMMITTER_EMAIL="agent@example.invalid"
git init -q -b main
cat > greet.py <<'PY'
def greet(name):
    print("Hello, " + name)


if __name__ == "__main__":
    greet("world")
PY
printf '# Demo\n\nA tiny program to review.\n' > README.md
git add . && git commit -q -m "Add a greeting program"
# The agent's work stands on a branch of its own, so that main..HEAD selects it.
git checkout -q -b agent/greet-names
cat > greet.py <<'PY'
import sys


def greet(name: str) -> str:
    """Returns the greeting for one name."""
    return f"Hello, {name}!"


def main(argv: list[str]) -> int:
    for name in argv[1:] or ["world"]:
        print(greet(name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
PY
git commit -q -am "Greet every name given on the command line" -m "The greeting is now returned instead of printed, so it can be tested."
cat > test_greet.py <<'PY'
from greet import greet


def test_greet():
    assert greet("Ada") == "Hello, Ada!"
PY
printf '# Demo\n\nA tiny program to review.\n\nRun `python3 greet.py Ada Grace`.\n' > README.md
git add . && git commit -q -m "Add a test and usage notes"
echo "$dir"
