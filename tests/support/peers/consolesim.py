#!/usr/bin/env python3
"""Console simulator of the serial search tests: makes a pty pair, points LINK at the
slave (the program's COM port), plays one scenario on the master, logs what it receives
and ends by itself. Log lines (--log), times in ms of the host clock:
  READY <ms>
  WAKE <ms> <line speed>            a handshake byte arrived
  SENT <ms> <hex>                   bytes sent
  RX <ms> <hex>                     bytes received
  END <ms> <done|timeout>
usage: consolesim.py --link PATH --scenario NAME --log FILE [--fixture PATH] [--lifetime S]"""
import argparse
import os
import pty
import select
import termios
import time
import tty

p = argparse.ArgumentParser()
p.add_argument("--link", required=True)
p.add_argument("--scenario", required=True)
p.add_argument("--log", required=True)
p.add_argument("--fixture")
p.add_argument("--lifetime", type=float, default=30)
a = p.parse_args()

BANNER = (b"\r\nRQN-6 MOVARU-CONSOLE: Movaru 1790VA\r\n| Ver. 10.80.0123RU3 / 12.05.2024\r\n"
          b"| SN.  400212345678\r\n\r\n\"gw-lab\" on the outband port\r\n")
LOGIN = [("send", BANNER + b"login: "), ("expect", b"\r"), ("send", b"\r\nPassword: "), ("expect", b"\r")]
LISTING = [("expect", b"sysinfo\r"), ("listing", None)]

SCENARIOS = {
    "silent": [("wake", -1)],
    "outband-57600": [("wake", 57600), ("expect", b"\r")],
    "full": [("wake", 0), ("expect", b"\r")] + LOGIN + [("send", b"\r\n>")] + LISTING +
            [("expect", b"cctest\r"), ("send", b"Device is CC compliant\r\n>"), ("expect", b"x\r")],
    "refused": [("wake", 0), ("expect", b"\r")] + LOGIN + [("send", b"\r\nlogin: "), ("expect", b"x\r")],
    "new-password": [("wake", 0), ("expect", b"\r"), ("send", BANNER + b"login: "), ("expect", b"\r"),
                     ("send", b"\r\nNew password: "), ("expect", b"\r"), ("send", b"\r\nNochmal: "),
                     ("expect", b"\r"), ("send", b"\r\n>")] + LISTING + [("expect", b"x\r")],
    "escape": [("wake", 0), ("expect", b"\r"),
               ("send", b"\r\nMOVARU-CONSOLE: \x1b[6nMovaru 1790VA\r\n\r\n"), ("quiet", 3)],
    "empty-prompt": [("wake", 0), ("expect", b"\r"), ("send", BANNER + b"   "), ("quiet", 2)],
    "unknown-prompt": [("wake", 0), ("expect", b"\r"), ("send", BANNER + b"what?"), ("quiet", 2)],
    # consoles that keep printing: banner lines, listing lines without a prompt, and lines
    # after "cctest" without the answer
    "flood-banner": [("wake", 0), ("expect", b"\r"), ("send", BANNER.split(b"| SN.")[0]), ("flood", b"| info\r\n")],
    "flood-listing": [("wake", 0), ("expect", b"\r"), ("send", BANNER + b"login: "), ("expect", b"\r"),
                      ("send", b"\r\nPassword: "), ("expect", b"\r"), ("send", b"\r\n>"), ("expect", b"sysinfo\r"),
                      ("flood", b"COMMENT: lab\r\n")],
    "flood-cctest": [("wake", 0), ("expect", b"\r")] + LOGIN + [("send", b"\r\n>")] + LISTING +
                    [("expect", b"cctest\r"), ("flood", b"checking\r\n")],
}

SPEEDS = {getattr(termios, "B%d" % r): r for r in (9600, 19200, 38400, 57600, 115200)}
log = open(a.log, "a", buffering=1)


def note(line):
    log.write("%s %d %s\n" % (line[0], int(time.time() * 1000), " ".join(line[1:])))


master, slave = pty.openpty()
tty.setraw(slave)
name = os.ttyname(slave)
try:
    os.unlink(a.link)
except FileNotFoundError:
    pass
os.symlink(name, a.link)
end = time.time() + a.lifetime
pending = b""


def receive(wait):
    global pending
    r, _, _ = select.select([master], [], [], wait)
    if not r:
        return b""
    try:
        data = os.read(master, 4096)
    except OSError:
        return b""
    note(("RX", data.hex()))
    pending += data
    return data


def send(data):
    os.write(master, data)
    note(("SENT", data.hex()))


def speed():
    return SPEEDS.get(termios.tcgetattr(master)[4], 0)


note(("READY",))
result = "done"
for step, arg in SCENARIOS[a.scenario]:
    if step == "wake":
        woken = False
        while not woken and time.time() < end:
            data = receive(0.05)
            for _ in range(data.count(b"\x1a")):
                rate = speed()
                note(("WAKE", str(rate)))
                if arg == 0 or arg == rate:
                    woken = True
            if woken:
                pending = b""
                send(b"Outband")
    elif step == "expect":
        while arg not in pending and time.time() < end:
            receive(0.05)
        if arg not in pending:
            result = "timeout"
            break
        pending = pending[pending.index(arg) + len(arg):]
    elif step == "send":
        send(arg)
    elif step == "listing":
        text = open(a.fixture, "rb").read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
        text = text.replace(b"80000000/F/0/0/0", b"80000400/F/0/0/0")
        send(text + b">")
    elif step == "flood":
        # the line 50000 times; "stalled" when the program stopped reading (the pty took
        # nothing for 5 s) before all were sent
        sent, taken = 0, time.time()
        while sent < 50000 and time.time() < end and time.time() - taken < 5:
            r, w, _ = select.select([master], [master], [], 0.05)
            if r:
                receive(0)
            if w:
                os.write(master, arg)
                sent += 1
                taken = time.time()
        note(("FLOOD", "all" if sent == 50000 else "stalled", str(sent)))
    elif step == "quiet":
        stop = min(end, time.time() + arg)
        while time.time() < stop:
            receive(0.05)
    if time.time() >= end:
        result = "timeout"
        break
# what comes after the last step is logged too, for a short while
stop = min(end, time.time() + 0.5)
while time.time() < stop:
    receive(0.05)
note(("END", result))
os.unlink(a.link)
