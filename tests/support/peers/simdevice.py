#!/usr/bin/env python3
"""pass_persist handler of snmpd serving a simulated device from a fixture file.

Fixture lines: OID TYPE VALUE   (TYPE: integer, gauge, counter, counter64, timeticks,
ipaddress, objectid, string, octet (hex bytes)); '#' starts a comment. The file is
read again whenever it changes, so a test can change values between polls. SETs of
an existing OID with the same type change the value and write the file back. An optional
second argument names a file that gets one line per request ("get OID", "getnext OID");
an optional third one a file that gets one line per SET binding that reaches the device
("OID TYPE VALUE", in order, also refused ones).

Three more kinds of lines:
  OID seq:TYPE V1|V2|...   successive Gets answer V1, V2, ...; the last one repeats
  PREFIX create            a SET below PREFIX of an OID not in the file adds it (snmpd
                           asks before it sets: a Get there answers an empty string)
  OID reply RESULT         a SET is answered with RESULT ("gen-error", "not-writable",
                           ...) as the agent's result; a Get answers the integer 0
"""
import os
import sys

PATH = sys.argv[1]
LOG = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] != "-" else None
SETLOG = sys.argv[3] if len(sys.argv) > 3 else None
_cache = {"mtime": None, "rows": {}, "order": [], "creates": [], "served": {}}


def oid_key(oid):
    return tuple(int(x) for x in oid.strip().strip(".").split(".") if x != "")


def load():
    try:
        st = os.stat(PATH)
    except OSError:
        _cache.update(mtime=None, rows={}, order=[], creates=[], served={})
        return
    stamp = (st.st_mtime_ns, st.st_size)
    if stamp == _cache["mtime"]:
        return
    rows, creates = {}, []
    with open(PATH, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].rstrip("\n")
            if not line.strip():
                continue
            parts = line.strip().split(None, 2)
            if len(parts) < 2:
                continue
            if parts[1].lower() == "create":
                creates.append(oid_key(parts[0]))
                continue
            value = parts[2] if len(parts) > 2 else ""
            rows[oid_key(parts[0])] = (parts[1].lower(), value)
    _cache.update(mtime=stamp, rows=rows, order=sorted(rows), creates=creates, served={})


def save():
    with open(PATH + ".tmp", "w", encoding="utf-8") as f:
        for k in _cache["order"]:
            t, v = _cache["rows"][k]
            f.write(".%s %s %s\n" % (".".join(map(str, k)), t, v))
        for k in _cache["creates"]:
            f.write(".%s create\n" % ".".join(map(str, k)))
    os.replace(PATH + ".tmp", PATH)
    _cache["mtime"] = None


def answer(key, advance=False):
    t, v = _cache["rows"][key]
    if t.startswith("seq:"):
        values = v.split("|")
        n = _cache["served"].get(key, 0)
        v = values[min(n, len(values) - 1)].strip()
        t = t[4:]
        if advance:
            _cache["served"][key] = n + 1
    if t == "reply":
        t, v = "integer", "0"
    if t == "octet":
        v = " ".join(v.split())
    return ".%s\n%s\n%s\n" % (".".join(map(str, key)), t, v)


def note(cmd, key):
    if LOG:
        with open(LOG, "a", encoding="utf-8") as f:
            f.write("%s .%s\n" % (cmd, ".".join(map(str, key))))


def creatable(key):
    return any(key[:len(p)] == p and len(key) > len(p) for p in _cache["creates"])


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
                if key in _cache["rows"]:
                    out.write(answer(key, True))
                elif creatable(key):
                    out.write(".%s\nstring\n\n" % ".".join(map(str, key)))
                else:
                    out.write("NONE\n")
            else:
                nxt = next((k for k in _cache["order"] if k > key), None)
                out.write(answer(nxt) if nxt else "NONE\n")
        elif cmd == "set":
            key = oid_key(sys.stdin.readline())
            line = sys.stdin.readline().strip()
            typed = line.split(None, 1)
            if SETLOG:
                with open(SETLOG, "a", encoding="utf-8") as f:
                    f.write(".%s %s\n" % (".".join(map(str, key)), line))
            load()
            if key not in _cache["rows"] and typed and creatable(key):
                _cache["rows"][key] = (typed[0].lower(), "")
                _cache["order"] = sorted(_cache["rows"])
            if key in _cache["rows"] and _cache["rows"][key][0] == "reply":
                out.write(_cache["rows"][key][1].strip() + "\n")
            elif key not in _cache["rows"]:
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
