# What the Blender checks share: their failure list, float32 arithmetic, the
# bake's sidecar and OBJ files, and the vertices Blender evaluates.
import json
import math
import os
from array import array

import bpy

failures = []


def fail(message):
    # The first twenty are shown; the summary counts them all.
    failures.append(message)
    if len(failures) <= 20:
        print("FAIL:", message, flush=True)


def floats(count):
    return array("f", bytes(4 * count))


def ulp32(x):
    """The spacing of float32 values at |x|."""
    x = abs(x)
    if x < 2.0**-126:
        return 2.0**-149
    return 2.0 ** (math.floor(math.log2(x)) - 23)


def read_sidecar(folder):
    with open(os.path.join(folder, "bake.json")) as f:
        return json.load(f)


def frame_numbers(sidecar):
    frames = sidecar["frames"]
    return range(frames["first"], frames["first"] + frames["count"])


def obj_vertices(path):
    """The "v" lines of an OBJ file, rounded to float32 as any reader does."""
    with open(path) as f:
        return array("f", (float(x) for line in f if line.startswith("v ") for x in line.split()[1:4]))


def frame_obj(folder, frame):
    return obj_vertices(os.path.join(folder, "ocean.%04d.obj" % frame))


def evaluated_vertices(obj):
    depsgraph = bpy.context.evaluated_depsgraph_get()
    mesh = obj.evaluated_get(depsgraph).data
    co = floats(3 * len(mesh.vertices))
    mesh.vertices.foreach_get("co", co)
    return co


def first_difference(got, expected):
    for i, (a, b) in enumerate(zip(got, expected)):
        if array("f", [a]).tobytes() != array("f", [b]).tobytes():
            return "vertex %d coordinate %d: %r, the OBJ has %r" % (i // 3, i % 3, a, b)
    return "%d coordinates, the OBJ has %d" % (len(got), len(expected))


def rest_points(n, cell_size):
    w = n + 1
    rest = floats(3 * w * w)
    for index in range(w * w):
        rest[3 * index] = (index % w) * cell_size
        rest[3 * index + 2] = (index // w) * cell_size
    return rest
