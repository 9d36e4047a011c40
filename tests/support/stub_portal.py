#!/usr/bin/env python3
"""A stand-in for the desktop portal on a private session bus, for tests.

stub_portal.py <folder>

Owns org.freedesktop.portal.Desktop and serves FileChooser.OpenFile/SaveFile
and OpenURI.OpenURI/OpenFile. Every call and every Request.Close is appended
to <folder>/calls.jsonl as one JSON object a line. How a call is answered is
read from <folder>/answer when the call comes (one line):

  uri <uri>    Response 0 with uris [<uri>] after 50 ms
  done         Response 0 without results after 50 ms
  cancel       Response 1 after 50 ms
  fail         Response 2 after 50 ms (GTK: Escape or the close button)
  hold <uri>   no answer; once Close comes, Response 0 with [<uri>] 100 ms
               later all the same (a late portal)
  error        the call itself fails with an error reply

<folder>/ready is written once the name is owned.
"""

import json
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SERVICE = "org.freedesktop.portal.Desktop"
OBJECT = "/org/freedesktop/portal/desktop"
REQUEST = "org.freedesktop.portal.Request"

folder = sys.argv[1]


def record(entry):
    with open(os.path.join(folder, "calls.jsonl"), "a") as out:
        out.write(json.dumps(entry) + "\n")


def answer():
    try:
        with open(os.path.join(folder, "answer")) as f:
            words = f.read().strip().split(" ", 1)
    except OSError:
        words = ["cancel"]
    return words[0], (words[1] if len(words) > 1 else "")


def plain(value):
    """A D-Bus value as plain JSON: bytes arrays become strings without NUL."""
    if isinstance(value, dbus.Array) and value.signature == "y":
        return bytes(value).rstrip(b"\0").decode("utf-8", "replace")
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.UInt32, dbus.Int32, dbus.UInt64, dbus.Int64, dbus.Byte)):
        return int(value)
    return str(value)


class Request(dbus.service.Object):
    def __init__(self, bus, path, late_uri):
        super().__init__(bus, path)
        self.path = path
        self.late_uri = late_uri

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        record({"method": "Close", "path": self.path})
        if self.late_uri:
            GLib.timeout_add(100, self.respond, 0, self.late_uri)

    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, code, results):
        pass

    def respond(self, code, uri):
        results = dbus.Dictionary({}, signature="sv")
        if uri:
            results["uris"] = dbus.Array([uri], signature="s")
        self.Response(dbus.UInt32(code), results)
        return False


class OpenURIPortal(dbus.service.Object):
    """OpenURI's methods. Its OpenFile shares a name with the chooser's, so it
    lives in this base class: dbus-python looks a method up by name along the
    class order and takes the first whose interface matches."""

    def __init__(self, bus):
        super().__init__(bus, OBJECT)
        self.bus = bus

    def start(self, sender, options, entry):
        entry["options"] = plain(options)
        record(entry)
        kind, uri = answer()
        if kind == "error":
            raise dbus.exceptions.DBusException("stub refuses", name="org.freedesktop.DBus.Error.Failed")
        token = str(options.get("handle_token", "t"))
        path = OBJECT + "/request/" + sender[1:].replace(".", "_") + "/" + token
        request = Request(self.bus, path, uri if kind == "hold" else "")
        codes = {"uri": 0, "done": 0, "cancel": 1, "fail": 2}
        if kind in codes:
            GLib.timeout_add(50, request.respond, codes[kind], uri if kind == "uri" else "")
        return dbus.ObjectPath(path)

    @dbus.service.method("org.freedesktop.portal.OpenURI", in_signature="ssa{sv}", out_signature="o",
                         sender_keyword="sender")
    def OpenURI(self, parent, uri, options, sender=None):
        return self.start(sender, options, {"method": "OpenURI", "parent": str(parent), "uri": str(uri)})

    # The descriptor's path is what a test checks.
    @dbus.service.method("org.freedesktop.portal.OpenURI", in_signature="sha{sv}", out_signature="o",
                         sender_keyword="sender")
    def OpenFile(self, parent, fd, options, sender=None):
        number = fd.take()
        try:
            target = os.readlink("/proc/self/fd/%d" % number)
        finally:
            os.close(number)
        return self.start(sender, options, {"method": "OpenURI.OpenFile", "parent": str(parent), "path": target})


class Portal(OpenURIPortal):
    @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}", out_signature="o",
                         sender_keyword="sender")
    def OpenFile(self, parent, title, options, sender=None):
        return self.start(sender, options, {"method": "OpenFile", "parent": str(parent), "title": str(title)})

    @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}", out_signature="o",
                         sender_keyword="sender")
    def SaveFile(self, parent, title, options, sender=None):
        return self.start(sender, options, {"method": "SaveFile", "parent": str(parent), "title": str(title)})


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus)
    name = dbus.service.BusName(SERVICE, bus)
    with open(os.path.join(folder, "ready"), "w") as out:
        out.write("ready\n")
    GLib.MainLoop().run()
    del name, portal


if __name__ == "__main__":
    main()
