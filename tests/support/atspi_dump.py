#!/usr/bin/python3
# Prints the accessible tree of the application with the process id given, as a screen
# reader reads it through at-spi: one object a line, "depth<TAB>role<TAB>name<TAB>key
# binding of its first action", depth-first. Exits 1 when no such application is on the bus.
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def one_line(text):
    return (text or "").replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def key_binding(node):
    action = node.get_action_iface()
    if action is None or action.get_n_actions() == 0:
        return ""
    return action.get_key_binding(0) or ""


def dump(node, depth, out):
    out.append("\t".join([str(depth), node.get_role_name(), one_line(node.get_name()), one_line(key_binding(node))]))
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            dump(child, depth + 1, out)


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is not None and app.get_process_id() == pid:
            out = []
            dump(app, 0, out)
            print("\n".join(out))
            return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
