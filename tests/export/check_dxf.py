"""Reads a DXF file with ezdxf and prints what the tests compare, one fact
a line: "layer <name> <3DFACE count>", "extmin x y z", "extmax x y z",
"faces <total>". Exits 1 when ezdxf cannot read the file."""
import sys

import ezdxf

try:
    doc = ezdxf.readfile(sys.argv[1])
except Exception as error:  # any failure to read is what the test reports
    print("error", error)
    sys.exit(1)
counts = {}
for face in doc.modelspace().query("3DFACE"):
    counts[face.dxf.layer] = counts.get(face.dxf.layer, 0) + 1
for layer in sorted(counts):
    print("layer", layer, counts[layer])
for name in ("$EXTMIN", "$EXTMAX"):
    x, y, z = doc.header.get(name, (0, 0, 0))
    print(name[1:].lower(), repr(float(x)), repr(float(y)), repr(float(z)))
print("faces", sum(counts.values()))
