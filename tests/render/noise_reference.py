#!/usr/bin/env python3
"""An independent reference of the renderer's noise, standard library only.

Rebuilds the random generator, CRC-16/ARC and the tables of the three noise
families from their definitions, and prints one line per fixed point:

    x y z noise3 noise_value noise_gradient noise_value_spline

Single-precision steps of the tables are rounded with struct; the lattice
arithmetic is in double precision.
"""
import math
import struct


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


class Generator:
    def __init__(self):
        self.state = 1

    def seed(self, s):
        self.state = s & 0xFFFFFFFF

    def draw(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF

    def uniform(self):
        return self.draw() / 32767.0


def crc16_arc(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def normalised(v):
    total = 0.0
    for c in v:
        total = f32(total + f32(c * c))
    length = f32(math.sqrt(total))
    return [f32(c / length) for c in v] if length > 0 else list(v)


gen = Generator()

# Family 1: permutation of 4096 and the CRC hash table.
gen.seed(1)
P = list(range(4096))
for i in range(4095, 0, -1):
    j = min(int(gen.uniform() * 4096), 4095)
    P[i], P[j] = P[j], P[i]
HASH = []
for i in range(267):
    v = f32(f32(float(i)) * f32(0.12345))
    HASH.append(f32(crc16_arc(struct.pack("<fff", v, v, v)) / 32768.0 - 1.0))

# Family 2: classic gradient noise tables.
B = 256
gen.seed(2)
p = [0] * (B + B + 2)
g3 = [[0.0, 0.0, 0.0] for _ in range(B + B + 2)]


def grad_number():
    return f32(((gen.draw() % (B + B)) - B) / B)


for i in range(B):
    p[i] = i
    grad_number()                                 # g1
    normalised([grad_number(), grad_number()])    # g2
    g3[i] = normalised([grad_number(), grad_number(), grad_number()])
for i in range(B - 1, 0, -1):
    j = gen.draw() % B
    p[i], p[j] = p[j], p[i]
for i in range(B + 2):
    p[B + i] = p[i]
    g3[B + i] = list(g3[i])

# Family 3: gradient and value tables on the fixed permutation.
PERM = [225, 155, 210, 108, 175, 199, 221, 144, 203, 116, 70, 213, 69, 158, 33, 252, 5, 82, 173, 133, 222,
        139, 174, 27, 9, 71, 90, 246, 75, 130, 91, 191, 169, 138, 2, 151, 194, 235, 81, 7, 25, 113, 228, 159,
        205, 253, 134, 142, 248, 65, 224, 217, 22, 121, 229, 63, 89, 103, 96, 104, 156, 17, 201, 129, 36, 8,
        165, 110, 237, 117, 231, 56, 132, 211, 152, 20, 181, 111, 239, 218, 170, 163, 51, 172, 157, 47, 80,
        212, 176, 250, 87, 49, 99, 242, 136, 189, 162, 115, 44, 43, 124, 94, 150, 16, 141, 247, 32, 10, 198,
        223, 255, 72, 53, 131, 84, 57, 220, 197, 58, 50, 208, 11, 241, 28, 3, 192, 62, 202, 18, 215, 153, 24,
        76, 41, 15, 179, 39, 46, 55, 6, 128, 167, 23, 188, 106, 34, 187, 140, 164, 73, 112, 182, 244, 195,
        227, 13, 35, 77, 196, 185, 26, 200, 226, 119, 31, 123, 168, 125, 249, 68, 183, 230, 177, 135, 160,
        180, 12, 1, 243, 148, 102, 166, 38, 238, 251, 37, 240, 126, 64, 74, 161, 40, 184, 149, 171, 178, 101,
        66, 29, 59, 146, 61, 254, 107, 42, 86, 154, 4, 236, 232, 120, 21, 233, 209, 45, 98, 193, 114, 78, 19,
        206, 14, 118, 127, 48, 79, 147, 85, 30, 207, 219, 54, 88, 234, 190, 122, 95, 67, 143, 109, 137, 214,
        145, 93, 92, 100, 245, 0, 216, 186, 60, 83, 105, 97, 204, 52]
assert sorted(PERM) == list(range(256))

gen.seed(0)
GRADIENTS = []
for _ in range(256):
    u1 = f32(gen.uniform())
    u2 = f32(gen.uniform())
    z = f32(1.0 - f32(2.0 * u1))
    r = f32(math.sqrt(f32(1.0 - f32(z * z))))
    theta = f32(f32(6.2831855) * u2)
    GRADIENTS.append([f32(r * f32(math.cos(theta))), f32(r * f32(math.sin(theta))), z])
gen.seed(1)
VALUES = [f32(1.0 - f32(2.0 * f32(gen.uniform()))) for _ in range(256)]


def smooth(f):
    return f * f * (3.0 - 2.0 * f)


def lerp(s, a, b):
    return a + s * (b - a)


def noise3(x, y, z):
    cell = []
    for c in (x, y, z):
        t = c + 1000000.0
        i = int(t)
        cell.append((i, t - i, smooth(t - i)))
    total = 0.0
    for a in (0, 1):
        for b in (0, 1):
            for d in (0, 1):
                ci, cj, ck = cell[0][0] + a, cell[1][0] + b, cell[2][0] + d
                h = P[(ck & 0xFFF) ^ P[(cj & 0xFFF) ^ P[ci & 0xFFF]]] & 0xFF
                G = HASH[h:h + 4]
                value = 0.5 * G[0] + G[1] * (cell[0][1] - a) + G[2] * (cell[1][1] - b) + G[3] * (cell[2][1] - d)
                weight = ((cell[0][2] if a else 1 - cell[0][2]) * (cell[1][2] if b else 1 - cell[1][2]) *
                          (cell[2][2] if d else 1 - cell[2][2]))
                total += weight * value
    return total


def noise_value(x, y, z):
    axes = []
    for v in (x, y, z):
        t = v + 4096.0
        whole = int(t)
        b0 = whole & 255
        r0 = t - whole
        axes.append((b0, (b0 + 1) & 255, r0, r0 - 1.0, smooth(r0)))
    (bx0, bx1, rx0, rx1, sx), (by0, by1, ry0, ry1, sy), (bz0, bz1, rz0, rz1, sz) = axes
    i, j = p[bx0], p[bx1]
    b00, b10, b01, b11 = p[i + by0], p[j + by0], p[i + by1], p[j + by1]

    def at(q, rx, ry, rz):
        return rx * q[0] + ry * q[1] + rz * q[2]

    def plane(bz, rz):
        a = lerp(sx, at(g3[b00 + bz], rx0, ry0, rz), at(g3[b10 + bz], rx1, ry0, rz))
        b = lerp(sx, at(g3[b01 + bz], rx0, ry1, rz), at(g3[b11 + bz], rx1, ry1, rz))
        return lerp(sy, a, b)

    return lerp(sz, plane(bz0, rz0), plane(bz1, rz1))


def lattice(i, j, k):
    return PERM[(i + PERM[(j + PERM[k & 255]) & 255]) & 255]


def floors(x, y, z):
    ix, iy, iz = math.floor(x), math.floor(y), math.floor(z)
    return ix, iy, iz, f32(x - ix), f32(y - iy), f32(z - iz)


def noise_gradient(x, y, z):
    ix, iy, iz, fx, fy, fz = floors(x, y, z)
    wx, wy, wz = smooth(fx), smooth(fy), smooth(fz)

    def corner(a, b, c):
        g = GRADIENTS[lattice(ix + a, iy + b, iz + c)]
        return f32(f32(f32(g[0] * f32(fx - a)) + f32(g[1] * f32(fy - b))) + f32(g[2] * f32(fz - c)))

    def along_x(b, c):
        return lerp(wx, corner(0, b, c), corner(1, b, c))

    near = lerp(wy, along_x(0, 0), along_x(1, 0))
    far = lerp(wy, along_x(0, 1), along_x(1, 1))
    return lerp(wz, near, far)


def catmull_rom(t, a, b, c, d):
    k1 = 0.5 * (c - a)
    k2 = a - 2.5 * b + 2.0 * c - 0.5 * d
    k3 = 1.5 * (b - c) + 0.5 * (d - a)
    return ((k3 * t + k2) * t + k1) * t + b


def noise_value_spline(x, y, z):
    ix, iy, iz, fx, fy, fz = floors(x, y, z)
    along_z = []
    for k in range(-1, 3):
        along_y = []
        for j in range(-1, 3):
            xs = [VALUES[lattice(ix + m, iy + j, iz + k)] for m in range(-1, 3)]
            along_y.append(f32(catmull_rom(fx, *xs)))
        along_z.append(f32(catmull_rom(fy, *along_y)))
    return catmull_rom(fz, *along_z)


def points():
    for i in range(100):
        x = f32(math.sin(i * 1.7) * 37.3)
        y = f32(math.cos(i * 0.9) * 11.1 - 3.0)
        z = f32((i - 50) * 0.4375)
        if i % 10 == 0:  # lattice points
            x, y = float(round(x)), float(round(y))
        yield x, y, z


for x, y, z in points():
    print(repr(x), repr(y), repr(z), repr(noise3(x, y, z)), repr(noise_value(x, y, z)),
          repr(noise_gradient(x, y, z)), repr(noise_value_spline(x, y, z)))
