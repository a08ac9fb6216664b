#!/usr/bin/env python3
"""Reads a RIB file in the ASCII or the binary encoding (or a mix of both,
as binary files are) and prints its tokens, one a line, so that the two
encodings of one call sequence can be compared:

    request and other bare words   as they stand
    strings                        "text" with \\ " and newline escaped
    numbers                        %.8g (fixed-point values rounded to the
                                   decimals their fraction bytes carry)
    array brackets                 [ and ]

Comments are left out unless --comments is given (then "#text", without the
ASCII-only block comments "# {" and "# }"). Written from the binary encoding
tables of the RenderMan Interface; uses nothing but the standard library.
Exit status 1 and a message on standard error for a file that does not
decode (reserved byte, undefined request or string token, cut value).
"""
import math
import struct
import sys


class DecodeError(Exception):
    pass


def number(v):
    return "%.8g" % v


def quote(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


class Reader:
    def __init__(self, data, comments):
        self.data = data
        self.pos = 0
        self.comments = comments
        self.requests = {}
        self.strings = {}
        self.out = []

    def take(self, n):
        if self.pos + n > len(self.data):
            raise DecodeError("value cut at byte %d" % self.pos)
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def unsigned(self, n):
        return int.from_bytes(self.take(n), "big")

    def signed(self, n):
        return int.from_bytes(self.take(n), "big", signed=True)

    def text(self, raw):
        return raw.decode("latin-1")

    # A string in its binary form (the argument of the definitions).
    def binary_string(self):
        b = self.unsigned(1)
        if 0o220 <= b <= 0o237:
            return self.text(self.take(b - 0o220))
        if 0o240 <= b <= 0o243:
            return self.text(self.take(self.unsigned(b - 0o240 + 1)))
        raise DecodeError("string expected at byte %d" % (self.pos - 1))

    def binary(self, b):
        if b <= 0o217:
            # Integers (no fraction byte) and fixed-point numbers.
            width = (b & 3) + 1
            fraction = (b - 0o200) >> 2
            value = self.signed(width)
            if fraction == 0:
                self.out.append(number(value))
            else:
                digits = int(fraction * 8 * math.log10(2))
                self.out.append(number(round(value / 256 ** fraction, digits)))
        elif b <= 0o237:
            self.out.append(quote(self.text(self.take(b - 0o220))))
        elif b <= 0o243:
            self.out.append(quote(self.text(self.take(self.unsigned(b - 0o240 + 1)))))
        elif b == 0o244:
            self.out.append(number(struct.unpack(">f", self.take(4))[0]))
        elif b == 0o245:
            self.out.append(number(struct.unpack(">d", self.take(8))[0]))
        elif b == 0o246:
            code = self.unsigned(1)
            if code not in self.requests:
                raise DecodeError("request code %d used before its definition" % code)
            self.out.append(self.requests[code])
        elif 0o310 <= b <= 0o313:
            count = self.unsigned(b - 0o310 + 1)
            values = struct.unpack(">%df" % count, self.take(4 * count))
            self.out.append("[")
            self.out.extend(number(v) for v in values)
            self.out.append("]")
        elif b == 0o314:
            code = self.unsigned(1)
            self.requests[code] = self.binary_string()
        elif b in (0o315, 0o316):
            token = self.unsigned(1 if b == 0o315 else 2)
            self.strings[token] = self.binary_string()
        elif b in (0o317, 0o320):
            token = self.unsigned(1 if b == 0o317 else 2)
            if token not in self.strings:
                raise DecodeError("string token %d used before its definition" % token)
            self.out.append(quote(self.strings[token]))
        else:
            raise DecodeError("reserved byte 0%o at %d" % (b, self.pos - 1))

    def comment(self):
        end = self.data.find(b"\n", self.pos)
        if end < 0:
            end = len(self.data)
        body = self.text(self.data[self.pos:end])
        self.pos = end
        if self.comments and body.strip() not in ("# {", "# }"):
            self.out.append(body.rstrip())

    def ascii_string(self):
        chars = []
        escapes = {"n": "\n", "r": "\r", "t": "\t", "b": "\b", "f": "\f", "\\": "\\", '"': '"'}
        while True:
            c = self.take(1).decode("latin-1")
            if c == '"':
                break
            if c != "\\":
                chars.append(c)
                continue
            e = self.take(1).decode("latin-1")
            if e in escapes:
                chars.append(escapes[e])
            elif e == "\n":
                pass
            elif "0" <= e <= "7":
                digits = e
                while len(digits) < 3 and self.pos < len(self.data) and 0x30 <= self.data[self.pos] <= 0x37:
                    digits += self.take(1).decode("latin-1")
                chars.append(chr(int(digits, 8)))
            else:
                chars.append(e)
        self.out.append(quote("".join(chars)))

    def ascii_word(self):
        start = self.pos
        while self.pos < len(self.data):
            c = self.data[self.pos]
            if c >= 0o200 or chr(c) in ' \t\r\n"#[]':
                break
            self.pos += 1
        word = self.text(self.data[start:self.pos])
        try:
            self.out.append(number(float(word)) if word[0] in "+-.0123456789" else word)
        except ValueError:
            raise DecodeError("bad number %r at byte %d" % (word, start))

    def run(self):
        while self.pos < len(self.data):
            b = self.data[self.pos]
            self.pos += 1
            if b >= 0o200:
                self.binary(b)
            elif chr(b) in " \t\r\n":
                continue
            elif b == ord("#"):
                self.pos -= 1
                self.comment()
            elif b == ord('"'):
                self.ascii_string()
            elif chr(b) in "[]":
                self.out.append(chr(b))
            else:
                self.pos -= 1
                self.ascii_word()
        return self.out


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    if len(args) != 1:
        sys.stderr.write("usage: rib_decode.py [--comments] file.rib\n")
        return 2
    try:
        with open(args[0], "rb") as f:
            data = f.read()
        tokens = Reader(data, "--comments" in argv).run()
    except (OSError, DecodeError) as e:
        sys.stderr.write("rib_decode: %s: %s\n" % (args[0], e))
        return 1
    sys.stdout.write("".join(t + "\n" for t in tokens))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
