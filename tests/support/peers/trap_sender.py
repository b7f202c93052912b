#!/usr/bin/env python3
"""Paced sender of one pre-encoded datagram, run natively on the host.

Usage: trap_sender.py HOST PORT RATE SECONDS HEX [SEQ_OFFSET]
Sends the datagram RATE times per second for SECONDS; with SEQ_OFFSET the 4 bytes there are
the datagram's sequence number (big-endian, from 1). Prints "sent N seconds S rate R", the rate
being N divided by the time measured from the first to the last send.
"""
import socket
import struct
import sys
import time


def main():
    host, port, rate, seconds, data = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), sys.argv[5]
    seq_at = int(sys.argv[6]) if len(sys.argv) > 6 else -1
    packet = bytearray(bytes.fromhex(data))
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4 << 20)
    total = int(rate * seconds)
    addr = (host, port)
    sent = 0
    start = time.perf_counter()
    while sent < total:
        due = min(total, int((time.perf_counter() - start) * rate) + 1)
        while sent < due:
            if seq_at >= 0:
                struct.pack_into(">I", packet, seq_at, sent + 1)
            try:
                s.sendto(packet, addr)
            except (BlockingIOError, OSError):
                time.sleep(0.0001)
                continue
            sent += 1
        if sent < total:
            time.sleep(0.0002)
    elapsed = time.perf_counter() - start
    print("sent %d seconds %.3f rate %.0f" % (sent, elapsed, sent / elapsed if elapsed > 0 else 0))


if __name__ == "__main__":
    main()
