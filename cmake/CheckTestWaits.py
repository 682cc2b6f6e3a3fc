#!/usr/bin/env python3
"""python3 CheckTestWaits.py <repository root>

A bounded wait in a window script repeats its command until it holds, so the
command must look again each time: `until_done test -n "$(files)"` expands
the command substitution once, before the first look, and then waits out its
whole bound on a stale answer whenever the program was slower than the
script. Such waits go through eval, sh -c or a function. Prints each fault;
exit status 1 if any.
"""
import os
import re
import sys

WAITERS = ("until_done",)
# A waiter followed by a plain command (not eval or a shell) whose words hold
# a substitution the caller's shell expands once.
STALE = re.compile(r"\b(" + "|".join(WAITERS) + r")\s+(?!eval\b|sh\s+-c\b|bash\s+-c\b)([^|&;#]*?)(\$\(|`)")


def faults(text):
    for number, line in enumerate(text.splitlines(), 1):
        code = line.split("#", 1)[0] if line.lstrip().startswith("#") else line
        if STALE.search(code):
            yield number, line.strip()


def main(root):
    bad = 0
    for base, _, names in os.walk(os.path.join(root, "tests")):
        for name in sorted(names):
            if not name.endswith(".sh"):
                continue
            path = os.path.join(base, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in faults(f.read()):
                    print(f"{os.path.relpath(path, root)}:{number}: a wait that looks only once: {line}")
                    bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--self-test":
        # The checker itself: the stale forms are found, the sound ones are not.
        cases = {
            'until_done test -n "$(archive)" || fail x': True,
            'until_done test "`ls`" = a': True,
            "until_done eval '[ -n \"$(archive)\" ]'": False,
            'until_done sh -c "[ \\$(grep -c . f) -gt 9 ]"': False,
            'until_done test -s "$root/example-2.pdf" || fail "no $(ls)"': False,
            'until_done cleaned || fail "not $(control)"': False,
        }
        wrong = [c for c, stale in cases.items() if any(True for _ in faults(c)) != stale]
        for c in wrong:
            print("misjudged:", c)
        sys.exit(1 if wrong else 0)
    sys.exit(main(sys.argv[1]))
