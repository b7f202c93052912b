#!/usr/bin/env python3
"""Scripted SNMP peer for tests: answers SNMPv1/v2c requests from a value file and
misbehaves on purpose where a script says so (things snmpd cannot be made to do).

  snmppeer.py --port P --values FILE [--script JSON] [--log FILE] [--lifetime S]

FILE has lines "OID TYPE VALUE" (types as in simdevice.py); it is read again when it
changes, so that a test can turn the peer into another device. The script is a JSON list of
actions for successive requests (then "answer" for all further ones); each action is a
string:
  answer            normal answer (noSuchName for a missing OID in Get, end for GetNext)
  drop              no answer
  toobig            error status 1 (tooBig), no values
  error:S:I         error status S, index I
  delay:MS          the answer after MS milliseconds (a late answer)
  duplicate         the answer twice
  wrongid           the answer with another request id
  report:OID[:ENGINEIDHEX]  for a v3 request: an unauthenticated report with that
                    counter OID (e.g. 1.3.6.1.6.3.15.1.1.4.0) and engine id
  repeat            GetNext: each binding names the OID asked (with its value, or the
                    next one's), a walk that does not advance
  back:OID          GetNext: each binding names OID (an earlier row) with its value
  endofmib          GetNext: each binding is the OID asked with endOfMibView
  always:ACTION     ACTION for this and every further request
The log gets one JSON line per request: version, pdu type, request id, OIDs, size, and
for a SET its bindings as [OID, TYPE, VALUE] (types as in the value file, octet strings
as text when printable, else as hex bytes) in their order, duplicates included.
The peer ends by itself after --lifetime seconds (default 120).
"""
import argparse
import json
import os
import socket
import threading
import time

# --- BER ---------------------------------------------------------------------------


def enc_len(n):
    if n < 0x80:
        return bytes([n])
    b = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(b)]) + b


def tlv(tag, body):
    return bytes([tag]) + enc_len(len(body)) + body


def enc_int(v, tag=0x02):
    n = max(1, (v.bit_length() + 8) // 8)
    return tlv(tag, v.to_bytes(n, "big", signed=True))


def enc_uint(v, tag):
    b = v.to_bytes(max(1, (v.bit_length() + 7) // 8), "big")
    if b[0] & 0x80:
        b = b"\0" + b
    return tlv(tag, b)


def enc_oid(oid):
    parts = [int(x) for x in oid.strip(".").split(".")]
    body = [40 * parts[0] + parts[1]] + parts[2:]
    out = bytearray()
    for sub in body:
        chunk = [sub & 0x7F]
        sub >>= 7
        while sub:
            chunk.append(0x80 | (sub & 0x7F))
            sub >>= 7
        out += bytes(reversed(chunk))
    return tlv(0x06, bytes(out))


def dec(buf, pos):
    tag = buf[pos]
    n = buf[pos + 1]
    pos += 2
    if n & 0x80:
        k = n & 0x7F
        n = int.from_bytes(buf[pos:pos + k], "big")
        pos += k
    return tag, buf[pos:pos + n], pos + n


def dec_seq(body):
    items, pos = [], 0
    while pos < len(body):
        tag, val, pos = dec(body, pos)
        items.append((tag, val))
    return items


def dec_oid(val):
    subs, cur = [], 0
    for b in val:
        cur = (cur << 7) | (b & 0x7F)
        if not b & 0x80:
            subs.append(cur)
            cur = 0
    first = subs[0]
    head = [min(first // 40, 2), first - 40 * min(first // 40, 2)]
    return ".".join(str(x) for x in head + subs[1:])


def enc_value(t, v):
    t = t.lower()
    if t == "integer":
        return enc_int(int(v))
    if t == "gauge":
        return enc_uint(int(v), 0x42)
    if t == "counter":
        return enc_uint(int(v), 0x41)
    if t == "counter64":
        return enc_uint(int(v), 0x46)
    if t == "timeticks":
        return enc_uint(int(v), 0x43)
    if t == "ipaddress":
        return tlv(0x40, bytes(int(x) for x in v.split(".")))
    if t == "objectid":
        return enc_oid(v)
    if t == "octet":
        return tlv(0x04, bytes(int(x, 16) for x in v.split()))
    return tlv(0x04, v.encode("latin-1"))


TYPE_NAMES = {0x02: "integer", 0x04: "string", 0x05: "null", 0x06: "objectid", 0x40: "ipaddress",
              0x41: "counter", 0x42: "gauge", 0x43: "timeticks", 0x46: "counter64"}


def dec_value(tag, val):
    """(TYPE, VALUE) of a binding's value as the value file writes them."""
    name = TYPE_NAMES.get(tag, "0x%02x" % tag)
    if tag == 0x02:
        return name, str(int.from_bytes(val, "big", signed=True))
    if tag in (0x41, 0x42, 0x43, 0x46):
        return name, str(int.from_bytes(val, "big"))
    if tag == 0x40:
        return name, ".".join(str(b) for b in val)
    if tag == 0x06:
        return name, dec_oid(val)
    if tag == 0x04:
        if all(32 <= b < 127 for b in val):
            return name, val.decode("latin-1")
        return "octet", " ".join("%02x" % b for b in val)
    return name, val.hex()


def oid_key(oid):
    return tuple(int(x) for x in oid.strip(".").split(".") if x)


# --- peer --------------------------------------------------------------------------


class Peer:
    def __init__(self, args):
        self.path = args.values
        self.stamp = None
        self.load()
        self.script = json.loads(args.script) if args.script else []
        self.log = open(args.log, "a", encoding="utf-8") if args.log else None
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", args.port))
        self.count = 0
        self.always = None

    def load(self):
        st = os.stat(self.path)
        stamp = (st.st_mtime_ns, st.st_size)
        if stamp == self.stamp:
            return
        values = {}
        with open(self.path, encoding="utf-8") as f:
            for line in f:
                line = line.split("#", 1)[0].strip()
                if line:
                    p = line.split(None, 2)
                    values[oid_key(p[0])] = (p[1], p[2] if len(p) > 2 else "")
        self.values, self.order, self.stamp = values, sorted(values), stamp

    def bindings(self, pdu_type, oids, action="answer"):
        out, status, index = [], 0, 0
        for i, oid in enumerate(oids):
            key = oid_key(oid)
            if pdu_type == 0xA1 and action == "endofmib":
                out.append(enc_oid(oid) + tlv(0x82, b""))
                continue
            if pdu_type == 0xA1 and action.startswith("back:"):
                back = oid_key(action[5:])
                t, v = self.values[back]
                out.append(enc_oid(".".join(map(str, back))) + enc_value(t, v))
                continue
            if pdu_type == 0xA1 and action == "repeat":
                t, v = self.values.get(key) or self.values[next(k for k in self.order if k > key)]
                out.append(enc_oid(oid) + enc_value(t, v))
                continue
            if pdu_type == 0xA1:
                key = next((k for k in self.order if k > key), None)
            if key is None or key not in self.values:
                status, index = 2, i + 1
                out.append(enc_oid(oid) + tlv(0x05, b""))
                continue
            t, v = self.values[key]
            out.append(enc_oid(".".join(map(str, key))) + enc_value(t, v))
        return out, status, index

    def handle(self, data, addr):
        try:
            self.load()
        except OSError:
            pass  # a file being rewritten: the values read last
        top = dec_seq(dec(data, 0)[1])
        version = int.from_bytes(top[0][1], "big", signed=True)
        action = self.script[self.count] if self.count < len(self.script) else "answer"
        if self.always:
            action = self.always
        elif action.startswith("always:"):
            action = self.always = action[7:]
        self.count += 1
        if version == 3:
            self.v3(top, addr, action)
            return
        community = top[1][1]
        pdu_tag, pdu_body = top[2]
        fields = dec_seq(pdu_body)
        reqid = int.from_bytes(fields[0][1], "big", signed=True)
        vbs_in = [dec_seq(vb) for _, vb in dec_seq(fields[3][1])]
        oids = [dec_oid(vb[0][1]) for vb in vbs_in]
        if self.log:
            entry = {"version": version, "type": pdu_tag, "id": reqid, "oids": oids, "size": len(data)}
            if pdu_tag == 0xA3:
                entry["sets"] = [[oid] + list(dec_value(*vb[1])) for oid, vb in zip(oids, vbs_in)]
            self.log.write(json.dumps(entry) + "\n")
            self.log.flush()
        if action == "drop":
            return
        vbs, status, index = self.bindings(pdu_tag, oids, action)
        if pdu_tag == 0xA3:
            # the bindings as sent
            vbs, status, index = [enc_oid(o) + tlv(vb[1][0], vb[1][1]) for o, vb in zip(oids, vbs_in)], 0, 0
        if action == "toobig":
            vbs, status, index = [], 1, 0
        elif action.startswith("error:"):
            _, s, i = action.split(":")
            status, index = int(s), int(i)
        if action == "wrongid":
            reqid += 7777
        pdu = tlv(0xA2, enc_int(reqid) + enc_int(status) + enc_int(index) + tlv(0x30, b"".join(tlv(0x30, v) for v in vbs)))
        msg = tlv(0x30, enc_int(version) + tlv(0x04, community) + pdu)
        delay = int(action.split(":")[1]) / 1000.0 if action.startswith("delay:") else 0
        times = 2 if action == "duplicate" else 1

        def send():
            if delay:
                time.sleep(delay)
            for _ in range(times):
                self.sock.sendto(msg, addr)

        threading.Thread(target=send, daemon=True).start()

    def v3(self, top, addr, action):
        header = dec_seq(top[1][1])
        msgid = int.from_bytes(header[0][1], "big", signed=True)
        if self.log:
            self.log.write(json.dumps({"version": 3, "msgid": msgid, "action": action}) + "\n")
            self.log.flush()
        if not action.startswith("report:"):
            return
        parts = action.split(":")
        engine = bytes.fromhex(parts[2]) if len(parts) > 2 else bytes.fromhex("80007ed980010203040506")
        # the scoped PDU of a plain (noAuthNoPriv) request holds the request id
        reqid = 0
        scoped = top[3]
        if scoped[0] == 0x30:
            sp = dec_seq(scoped[1])
            reqid = int.from_bytes(dec_seq(sp[2][1])[0][1], "big", signed=True)
        vb = tlv(0x30, enc_oid(parts[1]) + enc_uint(1, 0x41))
        pdu = tlv(0xA8, enc_int(reqid) + enc_int(0) + enc_int(0) + tlv(0x30, vb))
        scoped_pdu = tlv(0x30, tlv(0x04, engine) + tlv(0x04, b"") + pdu)
        usm = tlv(0x30, tlv(0x04, engine) + enc_int(1) + enc_int(100) + tlv(0x04, b"") + tlv(0x04, b"") + tlv(0x04, b""))
        hdr = tlv(0x30, enc_int(msgid) + enc_int(65507) + tlv(0x04, b"\x00") + enc_int(3))
        msg = tlv(0x30, enc_int(3) + hdr + tlv(0x04, usm) + scoped_pdu)
        self.sock.sendto(msg, addr)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--values", required=True)
    ap.add_argument("--script")
    ap.add_argument("--log")
    ap.add_argument("--lifetime", type=float, default=120)
    args = ap.parse_args()
    peer = Peer(args)
    end = time.time() + args.lifetime
    peer.sock.settimeout(0.2)
    while time.time() < end:
        try:
            data, addr = peer.sock.recvfrom(65535)
        except socket.timeout:
            continue
        try:
            peer.handle(data, addr)
        except (IndexError, ValueError):
            pass  # not a message this peer understands


if __name__ == "__main__":
    main()
