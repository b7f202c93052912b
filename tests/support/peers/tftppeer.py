#!/usr/bin/env python3
"""Scripted TFTP peer of the discovery tests: listens on port 69 (IPv4 and IPv6, member
of ff02::139 on IFNAME), logs every read request, and answers it as the options say.
Ends by itself after --lifetime seconds. Log lines (--log), times in ms of the host clock:
  RRQ <ms> <family 4|6> <sender> <sender port> <packet in hex> <address it was sent to>
  GOT <ms> <port of our socket> ACK <block> | ERROR <code>, then the packet's length
  SENT <ms> <our address> (the first block of a transfer), DONE <ms> <our address>
With --from-destination each transfer answers from the address its request was sent to
(a local route lets the peer own a whole network), once per sender and port.
usage: tftppeer.py --log FILE --ifname IF [--file PATH] [--silent] [--delay MS]
       [--stop-after N] [--repeat N] [--foreign ADDR] [--other-port] [--from-destination]
       [--lifetime S]"""
import argparse
import select
import socket
import struct
import sys
import threading
import time

p = argparse.ArgumentParser()
p.add_argument("--log", required=True)
p.add_argument("--ifname", required=True)
p.add_argument("--file")
p.add_argument("--silent", action="store_true")
p.add_argument("--delay", type=int, default=0)
p.add_argument("--stop-after", type=int, default=0, help="send this many blocks, then fall silent")
p.add_argument("--repeat", type=int, default=0, help="send this block twice")
p.add_argument("--foreign", help="send a DATA block 1 from this address first")
p.add_argument("--other-port", action="store_true", help="send a DATA block 2 from another port after block 1")
p.add_argument("--from-destination", action="store_true")
p.add_argument("--lifetime", type=float, default=30)
a = p.parse_args()

end = time.time() + a.lifetime
lock = threading.Lock()
log = open(a.log, "a", buffering=1)


def now_ms():
    return int(time.time() * 1000)


def note(line):
    with lock:
        log.write(line + "\n")


def data(block, payload):
    return struct.pack("!HH", 3, block) + payload


def watch(sock, until):
    """Logs what arrives on sock until the time; gives the last ACK block seen."""
    last = None
    while time.time() < min(until, end):
        r, _, _ = select.select([sock], [], [], 0.05)
        if not r:
            continue
        pkt, _ = sock.recvfrom(1024)
        if len(pkt) >= 4:
            op, num = struct.unpack("!HH", pkt[:4])
            kind = {4: "ACK", 5: "ERROR"}.get(op, "OP%d" % op)
            note("GOT %d %d %s %d %d" % (now_ms(), sock.getsockname()[1], kind, num, len(pkt)))
            if op == 4:
                last = num
                return last
    return last


def new_socket(family, address=""):
    s = socket.socket(family, socket.SOCK_DGRAM)
    s.bind((address, 0))
    return s


def serve(family, sender, local=""):
    time.sleep(a.delay / 1000.0)
    text = open(a.file, "rb").read()
    # a text of a multiple of 512 bytes ends with an empty block
    blocks = [text[i:i + 512] for i in range(0, len(text) + 1, 512)]
    if a.foreign:
        f = new_socket(family, a.foreign)
        f.sendto(data(1, b"DEVICE: foreign\r\n"), sender)
        watch(f, time.time() + 0.5)
        f.close()
    s = new_socket(family, local)
    for n, payload in enumerate(blocks, start=1):
        if n == 1:
            note("SENT %d %s" % (now_ms(), local or "-"))
        if a.stop_after and n > a.stop_after:
            watch(s, end)
            break
        for attempt in range(3):
            s.sendto(data(n, payload), sender)
            if n == a.repeat:
                s.sendto(data(n, payload), sender)
                watch(s, time.time() + 1)
            if watch(s, time.time() + 1) == n:
                break
        if n == 1 and a.other_port:
            o = new_socket(family)
            o.sendto(data(2, b"DEVICE: intruder\r\n"), sender)
            watch(o, time.time() + 0.5)
            o.close()
    if a.from_destination:
        note("DONE %d %s" % (now_ms(), local))
    watch(s, time.time() + 1)
    s.close()
    with lock:
        served.discard((sender[0], sender[1], local))


s = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
s.bind(("::", 69))
mreq = socket.inet_pton(socket.AF_INET6, "ff02::139") + struct.pack("@I", socket.if_nametoindex(a.ifname))
s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_JOIN_GROUP, mreq)
s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_RECVPKTINFO, 1)
served = set()
note("READY %d" % now_ms())
while time.time() < end:
    r, _, _ = select.select([s], [], [], 0.05)
    if not r:
        continue
    pkt, anc, _, sender = s.recvmsg(1024, 256)
    if pkt[:2] != b"\x00\x01":
        continue
    dest = "-"
    for level, kind, value in anc:
        if level == socket.IPPROTO_IPV6 and kind == socket.IPV6_PKTINFO:
            dest = socket.inet_ntop(socket.AF_INET6, value[:16])
    host = sender[0]
    v4 = host.startswith("::ffff:")
    if v4 and dest.startswith("::ffff:"):
        dest = dest[7:]
    note("RRQ %d %d %s %d %s %s" % (now_ms(), 4 if v4 else 6, host[7:] if v4 else host, sender[1], pkt.hex(), dest))
    if a.silent or not a.file:
        continue
    local = dest if a.from_destination else ""
    if a.from_destination:
        # a repeated request of a running transfer; a port used again later is a new one
        with lock:
            key = (host[7:] if v4 else host, sender[1], dest)
            if key in served:
                continue
            served.add(key)
    if v4:
        threading.Thread(target=serve, args=(socket.AF_INET, (host[7:], sender[1]), local), daemon=True).start()
    else:
        threading.Thread(target=serve, args=(socket.AF_INET6, sender), daemon=True).start()
