#!/usr/bin/env python3
"""Fast SNMPv1 responder for the polling benchmark, run natively on the host.

Usage: fast_responder.py COUNT DIR LIFETIME
Binds COUNT UDP sockets on 127.0.0.1 (free ports, written one a line to DIR/ports) and answers
every Get with the same bindings, each value an INTEGER, until DIR/stop appears or LIFETIME
seconds pass. Then writes DIR/stats: "requests N bindings B cpu C wall W", C being the
responder's own CPU seconds, so that N / C is the rate it could keep up.
"""
import os
import selectors
import socket
import sys
import time


def header(tag, n):
    if n < 0x80:
        return bytes((tag, n))
    if n < 0x100:
        return bytes((tag, 0x81, n))
    return bytes((tag, 0x82, n >> 8, n & 0xFF))


def tlv(buf, pos):
    """Tag, start of contents and end of the TLV at pos."""
    tag = buf[pos]
    n = buf[pos + 1]
    pos += 2
    if n & 0x80:
        k = n & 0x7F
        n = int.from_bytes(buf[pos:pos + k], "big")
        pos += k
    return tag, pos, pos + n


def answer(buf):
    """The Response to a Get, or None."""
    tag, p, end = tlv(buf, 0)
    _, vs, ve = tlv(buf, p)                # version
    _, cs, ce = tlv(buf, ve)               # community
    ptag, ps, pe = tlv(buf, ce)
    if ptag != 0xA0:
        return None, 0
    _, rs, re_ = tlv(buf, ps)              # request id
    _, _, e1 = tlv(buf, re_)
    _, _, e2 = tlv(buf, e1)
    _, ls, le = tlv(buf, e2)               # binding list
    vbs = []
    q = ls
    while q < le:
        _, bs, be = tlv(buf, q)
        _, os_, oe = tlv(buf, bs)
        oid = buf[bs:oe]
        value = b"\x02\x01\x07"
        vbs.append(header(0x30, len(oid) + len(value)) + oid + value)
        q = be
    vbl = b"".join(vbs)
    pdu = buf[ps:re_] + b"\x02\x01\x00\x02\x01\x00" + header(0x30, len(vbl)) + vbl
    body = buf[p:ce] + header(0xA2, len(pdu)) + pdu
    return header(0x30, len(body)) + body, len(vbs)


def main():
    count, folder, lifetime = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
    sel = selectors.DefaultSelector()
    socks = []
    for _ in range(count):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(("127.0.0.1", 0))
        s.setblocking(False)
        sel.register(s, selectors.EVENT_READ)
        socks.append(s)
    with open(os.path.join(folder, "ports.tmp"), "w") as f:
        f.write("".join("%d\n" % s.getsockname()[1] for s in socks))
    os.rename(os.path.join(folder, "ports.tmp"), os.path.join(folder, "ports"))
    stop = os.path.join(folder, "stop")
    requests = bindings = 0
    start = time.monotonic()
    cpu0 = time.process_time()
    last_check = start
    while True:
        now = time.monotonic()
        if now - last_check > 0.2:
            last_check = now
            if os.path.exists(stop) or now - start > lifetime:
                break
        for key, _ in sel.select(0.2):
            s = key.fileobj
            while True:
                try:
                    data, peer = s.recvfrom(65536)
                except BlockingIOError:
                    break
                try:
                    out, n = answer(data)
                except (IndexError, ValueError):
                    continue
                if out:
                    s.sendto(out, peer)
                    requests += 1
                    bindings += n
    cpu = time.process_time() - cpu0
    with open(os.path.join(folder, "stats"), "w") as f:
        f.write("requests %d bindings %d cpu %.3f wall %.3f\n" % (requests, bindings, cpu, time.monotonic() - start))


if __name__ == "__main__":
    main()
