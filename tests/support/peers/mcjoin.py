#!/usr/bin/env python3
"""Holds membership of an IPv6 multicast group on one interface until it is killed
(tftpd-hpa does not join a group itself). usage: mcjoin.py IFNAME GROUP"""
import signal
import socket
import struct
import sys

ifname, group = sys.argv[1:3]
s = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
mreq = socket.inet_pton(socket.AF_INET6, group) + struct.pack("@I", socket.if_nametoindex(ifname))
s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_JOIN_GROUP, mreq)
signal.pause()
