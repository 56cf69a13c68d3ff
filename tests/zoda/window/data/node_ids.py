#!/usr/bin/env python3
"""Accessibility node ids of sample element-id paths, computed apart from the C++ code.

SipHash-1-3 with both keys zero over: the path's entry count (8 bytes, little-endian), then each
entry's feed: its variant number (8 bytes) and its payload. Run it to regenerate node_ids.txt.
"""
import struct
import sys

MASK = (1 << 64) - 1


def rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & MASK


def siphash13(data, k0=0, k1=0):
    v0 = k0 ^ 0x736F6D6570736575
    v1 = k1 ^ 0x646F72616E646F6D
    v2 = k0 ^ 0x6C7967656E657261
    v3 = k1 ^ 0x7465646279746573

    def rnd():
        nonlocal v0, v1, v2, v3
        v0 = (v0 + v1) & MASK; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32)
        v2 = (v2 + v3) & MASK; v3 = rotl(v3, 16); v3 ^= v2
        v0 = (v0 + v3) & MASK; v3 = rotl(v3, 21); v3 ^= v0
        v2 = (v2 + v1) & MASK; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32)

    full = len(data) - len(data) % 8
    for i in range(0, full, 8):
        m = int.from_bytes(data[i:i + 8], "little")
        v3 ^= m; rnd(); v0 ^= m
    last = ((len(data) & 0xFF) << 56) | int.from_bytes(data[full:], "little")
    v3 ^= last; rnd(); v0 ^= last
    v2 ^= 0xFF
    rnd(); rnd(); rnd()
    return v0 ^ v1 ^ v2 ^ v3


u64 = lambda n: struct.pack("<Q", n)
u32 = lambda n: struct.pack("<I", n)
text = lambda s: s.encode() + b"\xff"


def view(index, version): return u64(0) + u64((version << 32) | index)
def integer(n): return u64(1) + u64(n)
def name(s): return u64(2) + text(s)
def uuid(b): return u64(3) + bytes(b)
def focus(index, version): return u64(4) + u64((version << 32) | index)
def named_integer(s, n): return u64(5) + text(s) + u64(n)
def path(parts): return u64(6) + b"".join(text(p) for p in parts) + u64(len(parts))
def code_location(f, line, col): return u64(7) + text(f) + u32(line) + u32(col)
def named_child(parent, s): return u64(8) + parent + text(s)
def opaque(b): return u64(9) + u64(20) + bytes(b)


SAMPLES = {
    "one_name": [name("A")],
    "two_names": [name("A"), name("B")],
    "integer": [integer(3)],
    "view_and_named_integer": [view(5, 1), named_integer("row", 7)],
    "child_and_location": [name("root"), named_child(name("list"), "item"), code_location("src/x.cpp", 12, 4)],
    "bytes": [uuid(range(16)), focus(3, 1), opaque(range(20))],
    "path": [path(["a", "b", "c"])],
    "six": [name("workspace"), name("pane"), integer(42), named_integer("tab", 3), view(7, 1),
            named_child(name("list"), "row")],
}

if __name__ == "__main__":
    out = sys.stdout
    for key, entries in SAMPLES.items():
        out.write(f"{key} {siphash13(u64(len(entries)) + b''.join(entries)):016x}\n")
