#!/usr/bin/env python3
"""Runs one fuzz target for its share of SKY_FUZZ_SECONDS (default 60), seeded for its kind:
msg (the default) with the captured packets, the malformed-packet table and the recorded
SNMPv3 exchanges; v3auth with the PDUs of the captured packets as scoped PDUs; sessioncore
with step sequences; all with every file of the fixture folder.
Arguments: fuzzer fixtures work [kind [share, "1/4"; default 1]]. Exit status: the fuzzer's."""
import os
import shutil
import subprocess
import sys
from fractions import Fraction

fuzzer, fixtures, work = sys.argv[1:4]
kind = sys.argv[4] if len(sys.argv) > 4 else "msg"
share = sys.argv[5] if len(sys.argv) > 5 else "1"
corpus = os.path.join(work, "corpus")
shutil.rmtree(corpus, ignore_errors=True)
os.makedirs(corpus)
seeds = []


def tlv(data, at):
    """(tag, start of contents, end) of the TLV at offset at."""
    tag, n = data[at], data[at + 1]
    at += 2
    if n & 0x80:
        k = n & 0x7F
        n = int.from_bytes(data[at:at + k], "big")
        at += k
    return tag, at, at + n


def community_pdu(msg):
    """The PDU TLV of a community message."""
    _, body, _ = tlv(msg, 0)
    _, _, end = tlv(msg, body)      # version
    _, _, end = tlv(msg, end)       # community
    _, _, pdu_end = tlv(msg, end)
    return msg[end:pdu_end]


def scoped(pdu):
    engine = bytes.fromhex("80001f8880fa2201")
    content = bytes([4, len(engine)]) + engine + b"\x04\x00" + pdu
    return (bytes([0x30, len(content)]) if len(content) < 128 else bytes([0x30, 0x81, len(content)])) + content


captured = [open(os.path.join(fixtures, n), "rb").read() for n in sorted(os.listdir(fixtures)) if n.endswith(".bin")]
if kind == "all":
    seeds += [open(os.path.join(fixtures, n), "rb").read() for n in sorted(os.listdir(fixtures))]
elif kind == "msg":
    seeds += captured
    for line in open(os.path.join(fixtures, "malformed.txt")):
        line = line.split("#", 1)[0].split()
        if line:
            seeds.append(bytes.fromhex("".join(line[1:])))
    recorded = os.path.join(fixtures, "..", "snmpv3", "netsnmp_v3.txt")
    for line in open(recorded):
        what, _, hexdigits = line.strip().partition(" ")
        if what in ("request", "response"):
            seeds.append(bytes.fromhex(hexdigits))
elif kind == "v3auth":
    # choice, msgID, msgMaxSize, flags, clock, salt, then the scoped PDU
    for i, msg in enumerate(captured):
        head = bytes([i % 8 | (0x80 if i % 3 == 0 else 0)]) + b"\x00\x00\x10\x01" + b"\x00\x00\x05\xc0" + b"\x04"
        seeds.append(head + bytes([0]) + bytes(16) + scoped(community_pdu(msg)))
        seeds.append(head + bytes([i % 4]) + bytes(16) + scoped(community_pdu(msg)))
else:
    # request (community, SNMPv3 with discovery, SNMPv3 to a known engine), answers, time
    seeds += [bytes.fromhex(s) for s in (
        "00 0a 01 03 00 05 ff",
        "08 0a 00 03 01 00 03 00 05 ff",
        "48 0a 00 03 01 00 03 10 00 05 ff",
        "10 0a 01 03 03 00 04 00 00 03 12 00 05 ff 05 ff",
        "00 0a 01 01 04 30 02 01 00 02 05 ff 05 ff",
    )]
for i, seed in enumerate(seeds):
    with open(os.path.join(corpus, "seed-%03d" % i), "wb") as f:
        f.write(seed)
seconds = max(1, int(int(os.environ.get("SKY_FUZZ_SECONDS", "60")) * Fraction(share)))
cmd = [fuzzer, "-max_total_time=%d" % seconds, "-max_len=4096", "-rss_limit_mb=1024",
       "-artifact_prefix=" + work + "/", "-print_final_stats=1", corpus]
print(" ".join(cmd), flush=True)
sys.exit(subprocess.call(cmd))
