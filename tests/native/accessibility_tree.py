# Prints, as JSON, the accessible objects of the running application whose
# name contains the first argument, as the accessibility bus shows them to
# a screen reader: a list of {depth, role, name}. Waits up to the second
# argument in seconds for the application to appear.
import json
import sys
import time

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

MAX_CHILDREN = 400


def walk(node, depth, out):
    try:
        out.append({'depth': depth, 'role': node.get_role_name(), 'name': node.get_name()})
        count = node.get_child_count()
    except Exception:  # an object that went away while it was read
        return
    for index in range(min(count, MAX_CHILDREN)):
        try:
            child = node.get_child_at_index(index)
        except Exception:
            continue
        if child is not None:
            walk(child, depth + 1, out)


def main():
    wanted = sys.argv[1].lower()
    deadline = time.time() + float(sys.argv[2])
    desktop = Atspi.get_desktop(0)
    while True:
        apps = []
        try:
            for index in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(index)
                if app is not None and wanted in (app.get_name() or '').lower():
                    apps.append(app)
        except Exception:  # an application left the bus while it was listed
            apps = []
        if apps or time.time() > deadline:
            break
        time.sleep(0.25)
    out = []
    for app in apps:
        walk(app, 0, out)
    print(json.dumps(out, ensure_ascii=False))


main()
