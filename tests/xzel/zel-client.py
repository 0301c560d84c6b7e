#!/usr/bin/env python3
"""A raw X protocol client for the "XFree86-ZEL" extension, in either byte
order: connects to the display's local socket, finds the extension and
checks replies and errors byte by byte. Exit status 0 when all hold."""
import socket
import struct
import sys

display, order = sys.argv[1], sys.argv[2]
E = '<' if order == 'l' else '>'
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect('/tmp/.X11-unix/X' + display.lstrip(':').split('.')[0])
s.sendall(struct.pack(E + 'cxHHHHxx', order.encode(), 11, 0, 0, 0))


def read(n):
    b = b''
    while len(b) < n:
        c = s.recv(n - len(b))
        if not c:
            sys.exit('connection closed')
        b += c
    return b


head = read(8)
if head[0] != 1:
    sys.exit('connection refused')
read(struct.unpack(E + 'H', head[6:8])[0] * 4)
failures = []
seq = 0


def request(major, minor, words, extra=0):
    """Sends a request; answers (reply bytes or None, error code or None)."""
    global seq
    seq += 1
    body = b''.join(struct.pack(E + 'I', w) for w in words) + b'\0' * (4 * extra)
    s.sendall(struct.pack(E + 'BBH', major, minor, 1 + len(body) // 4) + body)
    packet = read(32)
    if packet[0] == 0:
        return None, packet[1]
    length = struct.unpack(E + 'I', packet[4:8])[0]
    return packet + read(4 * length), None


def check(what, ok):
    if not ok:
        failures.append(what)


# QueryExtension (core request 98).
name = b'XFree86-ZEL'
seq += 1
s.sendall(struct.pack(E + 'BxHHxx', 98, 2 + (len(name) + 3) // 4, len(name)) + name + b'\0' * (-len(name) % 4))
reply = read(32)
present, major, first_event, first_error = reply[8], reply[9], reply[10], reply[11]
check('extension present', present == 1)

r, e = request(major, 0, [])
check('QueryVersion 1.4.0', r is not None and struct.unpack(E + 'HHI', r[8:16]) == (1, 4, 0))
r, e = request(major, 1, [0])
check('QueryAvailable', r is not None and r[9] == 0)
r, e = request(major, 14, [])
check('QueryScreens without Xinerama', r is not None and struct.unpack(E + 'II', r[4:12]) == (0, 0))
r, e = request(major, 0, [], extra=1)
check('QueryVersion one word more: BadLength', e == 16)
r, e = request(major, 1, [7])
check('QueryAvailable of screen 7: BadValue', e == 2)
if order == 'l':
    r, e = request(major, 4, [0])
    check('GetDriverName', r is not None and struct.unpack(E + 'IIII', r[8:24]) == (1, 4, 0, 3) and r[32:35] == b'r7v')
    r, e = request(major, 2, [0])
    check('GetScreenInfo is 40 bytes', r is not None and len(r) == 40)
    r, e = request(major, 12, [])
    check('minor 12: BadRequest', e == 1)
    r, e = request(major, 9, [0, 0x3FFFFFF])
    check('GetDrawableInfo of no drawable: BadDrawable', e == 9)
    r, e = request(major, 7, [1, 0])
    check('CreateDrawable of screen 1: BadValue', e == 2)
else:
    r, e = request(major, 4, [0])
    check('a byte-swapped GetDriverName: the extension error', e == first_error)
print('%s: %s' % (order, 'ok' if not failures else 'FAILED ' + ', '.join(failures)))
sys.exit(1 if failures else 0)
