#!/usr/bin/env python3
"""pass_persist handler of snmpd serving a simulated device from a fixture file.

Fixture lines: OID TYPE VALUE   (TYPE: integer, gauge, counter, counter64, timeticks,
ipaddress, objectid, string, octet (hex bytes)); '#' starts a comment. The file is
read again whenever it changes, so a test can change values between polls. SETs of
an existing OID with the same type change the value and write the file back. An optional
second argument names a file that gets one line per request ("get OID", "getnext OID").
"""
import os
import sys

PATH = sys.argv[1]
LOG = sys.argv[2] if len(sys.argv) > 2 else None
_cache = {"mtime": None, "rows": {}, "order": []}


def oid_key(oid):
    return tuple(int(x) for x in oid.strip().strip(".").split(".") if x != "")


def load():
    try:
        st = os.stat(PATH)
    except OSError:
        _cache.update(mtime=None, rows={}, order=[])
        return
    stamp = (st.st_mtime_ns, st.st_size)
    if stamp == _cache["mtime"]:
        return
    rows = {}
    with open(PATH, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].rstrip("\n")
            if not line.strip():
                continue
            parts = line.strip().split(None, 2)
            if len(parts) < 2:
                continue
            value = parts[2] if len(parts) > 2 else ""
            rows[oid_key(parts[0])] = (parts[1].lower(), value)
    _cache.update(mtime=stamp, rows=rows, order=sorted(rows))


def save():
    with open(PATH + ".tmp", "w", encoding="utf-8") as f:
        for k in _cache["order"]:
            t, v = _cache["rows"][k]
            f.write(".%s %s %s\n" % (".".join(map(str, k)), t, v))
    os.replace(PATH + ".tmp", PATH)
    _cache["mtime"] = None


def answer(key):
    t, v = _cache["rows"][key]
    if t == "octet":
        v = " ".join(v.split())
    return ".%s\n%s\n%s\n" % (".".join(map(str, key)), t, v)


def note(cmd, key):
    if LOG:
        with open(LOG, "a", encoding="utf-8") as f:
            f.write("%s .%s\n" % (cmd, ".".join(map(str, key))))


def main():
    out = sys.stdout
    while True:
        cmd = sys.stdin.readline()
        if not cmd:
            return
        cmd = cmd.strip().lower()
        if not cmd:
            continue  # snmpd ends a SET with an empty line
        if cmd == "ping":
            out.write("PONG\n")
        elif cmd in ("get", "getnext"):
            key = oid_key(sys.stdin.readline())
            note(cmd, key)
            load()
            if cmd == "get":
                out.write(answer(key) if key in _cache["rows"] else "NONE\n")
            else:
                nxt = next((k for k in _cache["order"] if k > key), None)
                out.write(answer(nxt) if nxt else "NONE\n")
        elif cmd == "set":
            key = oid_key(sys.stdin.readline())
            typed = sys.stdin.readline().strip().split(None, 1)
            load()
            if key not in _cache["rows"]:
                out.write("not-writable\n")
            elif len(typed) < 1 or typed[0].lower() != _cache["rows"][key][0]:
                out.write("wrong-type\n")
            else:
                value = typed[1] if len(typed) > 1 else ""
                if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
                    value = value[1:-1]
                _cache["rows"][key] = (typed[0].lower(), value)
                save()
                out.write("DONE\n")
        else:
            out.write("NONE\n")
        out.flush()


if __name__ == "__main__":
    main()
