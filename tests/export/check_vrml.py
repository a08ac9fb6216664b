"""Reads a VRML 1.0 file with Coin (pivy) and counts the triangles a
SoCallbackAction generates, instances applied: prints "triangles <n>" and
the bounding box as "box x0 y0 z0 x1 y1 z1". Exits 1 when Coin cannot read
the file."""
import sys

from pivy import coin

source = coin.SoInput()
if not source.openFile(sys.argv[1]):
    print("error cannot open")
    sys.exit(1)
root = coin.SoDB.readAll(source)
if root is None:
    print("error cannot read")
    sys.exit(1)
root.ref()
count = [0]


def triangle(_data, _action, _v1, _v2, _v3):
    count[0] += 1


action = coin.SoCallbackAction()
action.addTriangleCallback(coin.SoShape.getClassTypeId(), triangle, None)
action.apply(root)
box = coin.SoGetBoundingBoxAction(coin.SbViewportRegion())
box.apply(root)
bounds = box.getBoundingBox()
low, high = bounds.getMin(), bounds.getMax()
print("triangles", count[0])
print("box", *[repr(float(v)) for v in (*low.getValue(), *high.getValue())])
