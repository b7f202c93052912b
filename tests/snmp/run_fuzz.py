#!/usr/bin/env python3
"""Runs the message fuzz target for SKY_FUZZ_SECONDS (default 60), seeded with the captured
packets and the malformed-packet table of the fixtures, and the recorded SNMPv3 exchanges. Exit status: the fuzzer's.
A fourth argument "all" seeds it with every file of the fixture folder instead."""
import os
import shutil
import subprocess
import sys

fuzzer, fixtures, work = sys.argv[1:4]
every_file = sys.argv[4:5] == ["all"]
corpus = os.path.join(work, "corpus")
shutil.rmtree(corpus, ignore_errors=True)
os.makedirs(corpus)
n = 0
for name in sorted(os.listdir(fixtures)):
    path = os.path.join(fixtures, name)
    if every_file or name.endswith(".bin"):
        shutil.copy(path, os.path.join(corpus, name))
    elif name == "malformed.txt":
        for line in open(path):
            line = line.split("#", 1)[0].split()
            if len(line) < 1:
                continue
            hexdigits = "".join(line[1:])
            n += 1
            with open(os.path.join(corpus, "malformed-%03d" % n), "wb") as f:
                f.write(bytes.fromhex(hexdigits))
recorded = os.path.join(fixtures, "..", "snmpv3", "netsnmp_v3.txt")
if os.path.exists(recorded):
    for line in open(recorded):
        kind, _, hexdigits = line.strip().partition(" ")
        if kind in ("request", "response"):
            n += 1
            with open(os.path.join(corpus, "v3-%03d" % n), "wb") as f:
                f.write(bytes.fromhex(hexdigits))
seconds = int(os.environ.get("SKY_FUZZ_SECONDS", "60"))
cmd = [fuzzer, "-max_total_time=%d" % seconds, "-max_len=4096", "-rss_limit_mb=1024",
       "-artifact_prefix=" + work + "/", "-print_final_stats=1", corpus]
print(" ".join(cmd), flush=True)
sys.exit(subprocess.call(cmd))
