#!/usr/bin/env python3
"""Forges datagrams in an agent's name on loopback (needs a raw socket, so root).

Waits for the agent's first answer (a UDP datagram from 127.0.0.1 and the agent's port), then
sends each payload to the port it went to, with the agent's address and port as the sender. Writes the
port it answered to into OUT and ends; ends without writing after TIMEOUT seconds. OUT.ready
says that it listens.

Usage: spoofudp.py AGENT_PORT OUT TIMEOUT PAYLOAD_HEX...
"""
import select
import socket
import struct
import sys
import time

agent_port, out, timeout = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
payloads = [bytes.fromhex(h) for h in sys.argv[4:]]

sniff = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_UDP)
send = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_UDP)
open(out + ".ready", "w").close()
end = time.monotonic() + timeout
while time.monotonic() < end:
    ready, _, _ = select.select([sniff], [], [], max(0.0, end - time.monotonic()))
    if not ready:
        break
    packet = sniff.recv(65535)
    ihl = (packet[0] & 15) * 4
    src, dst = packet[12:16], packet[16:20]
    sport, dport = struct.unpack("!HH", packet[ihl:ihl + 4])
    if sport != agent_port or src != b"\x7f\x00\x00\x01" or dport == agent_port:
        continue
    for payload in payloads:
        # UDP header; checksum 0: none (IPv4)
        header = struct.pack("!HHHH", agent_port, dport, 8 + len(payload), 0)
        send.sendto(header + payload, ("127.0.0.1", 0))
    with open(out, "w") as f:
        f.write("%d\n" % dport)
    sys.exit(0)
sys.exit(1)
