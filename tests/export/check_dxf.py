"""Reads a DXF file with ezdxf and prints what the tests compare, one fact
a line: "layer <name> <3DFACE count>", "extmin x y z", "extmax x y z",
"faces <total>" and, when there is a face, "box xmin ymin zmin xmax ymax zmax"
of the corners of the 3DFACEs. Exits 1 when ezdxf cannot read the file."""
import sys

import ezdxf

try:
    doc = ezdxf.readfile(sys.argv[1])
except Exception as error:  # any failure to read is what the test reports
    print("error", error)
    sys.exit(1)
counts = {}
low, high = None, None
for face in doc.modelspace().query("3DFACE"):
    counts[face.dxf.layer] = counts.get(face.dxf.layer, 0) + 1
    for name in ("vtx0", "vtx1", "vtx2", "vtx3"):
        corner = [float(c) for c in face.dxf.get(name)]
        low = corner if low is None else [min(a, b) for a, b in zip(low, corner)]
        high = corner if high is None else [max(a, b) for a, b in zip(high, corner)]
for layer in sorted(counts):
    print("layer", layer, counts[layer])
for name in ("$EXTMIN", "$EXTMAX"):
    x, y, z = doc.header.get(name, (0, 0, 0))
    print(name[1:].lower(), repr(float(x)), repr(float(y)), repr(float(z)))
print("faces", sum(counts.values()))
if low is not None:
    print("box", *[repr(v) for v in low + high])
