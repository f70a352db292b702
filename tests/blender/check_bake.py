# Checks bakes inside Blender, as a pipeline would use them:
#   blender -b --factory-startup --python-exit-code 1 --python check_bake.py -- LOOP LATER
# LOOP: a bake in every format (obj, pc2, mdd, exr, png) with the maps' texture
# coordinates; LATER: a bake with obj, pc2 and mdd whose first frame is not 0.
# Prints a "FAIL: ..." line per failed check (the first twenty) and "checked
# ..." at the end; exits 1 when a check failed.
import math
import os
import sys
from array import array

import bpy

# The shared checks beside this script, imported without writing bytecode there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bake_checks import (evaluated_vertices, fail, failures, first_difference, floats, frame_numbers,  # noqa: E402
                         frame_obj, read_sidecar, rest_points, ulp32)


def import_topology(folder, sidecar):
    # Forward Y, up Z: the importer converts no axis, so Blender's object
    # coordinates are the ocean's own (Y up) and no rotation is added.
    bpy.ops.wm.obj_import(filepath=os.path.join(folder, "ocean.obj"), forward_axis="Y", up_axis="Z")
    obj = bpy.context.selected_objects[0]
    expected = sidecar["grid"]["vertices"]
    if len(obj.data.vertices) != expected:
        fail("%s: Blender imported %d vertices, the bake has %d" % (folder, len(obj.data.vertices), expected))
    identity = [[1.0 if i == j else 0.0 for j in range(4)] for i in range(4)]
    if [list(row) for row in obj.matrix_world] != identity:
        fail("%s: the imported object is transformed: %s" % (folder, obj.matrix_world))
    return obj


def play_cache(obj, cache_format, path, frame_start):
    modifier = obj.modifiers.new(cache_format, "MESH_CACHE")
    modifier.cache_format = cache_format
    modifier.filepath = path
    modifier.frame_start = frame_start
    return modifier


def check_caches(folder, sidecar, obj, expected):
    """Every frame of the PC2 and of the MDD file through the Mesh Cache
    modifier gives the frame's OBJ to the bit."""
    scene = bpy.context.scene
    first = sidecar["frames"]["first"]
    for cache_format, name in (("PC2", "ocean.pc2"), ("MDD", "ocean.mdd")):
        # Blender plays the cache's first sample at the modifier's frame start
        # and ignores the start frame a PC2 file records.
        modifier = play_cache(obj, cache_format, os.path.join(folder, name), first)
        for frame in frame_numbers(sidecar):
            scene.frame_set(frame)
            got = evaluated_vertices(obj)
            if got.tobytes() != expected[frame].tobytes():
                fail("%s: %s at frame %d: %s" % (folder, name, frame, first_difference(got, expected[frame])))
        obj.modifiers.remove(modifier)


def check_start_frame_ignored(folder, sidecar, obj, expected):
    """With the modifier's default frame start of 0, a bake from frame A > 0
    plays sample A (frame 2A) at frame A: the reason the recipe sets it."""
    frames = frame_numbers(sidecar)
    first, last = frames[0], frames[-1]
    modifier = play_cache(obj, "PC2", os.path.join(folder, "ocean.pc2"), 0.0)
    bpy.context.scene.frame_set(first)
    got = evaluated_vertices(obj)
    obj.modifiers.remove(modifier)
    played = min(2 * first, last)
    if got.tobytes() != expected[played].tobytes():
        fail("%s: at frame %d a frame start of 0 does not play frame %d: Blender now reads the PC2 start frame"
             % (folder, first, played))


def vertex_texture_coordinates(obj):
    """The (u, v) of every vertex, from the imported corners; every corner of a
    vertex has the same."""
    mesh = obj.data
    corners = len(mesh.loops)
    vertex_of = array("i", bytes(4 * corners))
    mesh.loops.foreach_get("vertex_index", vertex_of)
    uv = floats(2 * corners)
    mesh.uv_layers.active.data.foreach_get("uv", uv)
    per_vertex = [None] * len(mesh.vertices)
    for corner, vertex in enumerate(vertex_of):
        here = (uv[2 * corner], uv[2 * corner + 1])
        if per_vertex[vertex] is None:
            per_vertex[vertex] = here
        elif per_vertex[vertex] != here:
            fail("vertex %d has texture coordinates %s and %s" % (vertex, per_vertex[vertex], here))
    missing = [v for v, t in enumerate(per_vertex) if t is None]
    if missing:
        fail("%d vertices have no texture coordinates, the first %d" % (len(missing), missing[0]))
    return per_vertex


def load_map(path):
    image = bpy.data.images.load(path)
    # The values are data: no colour transform on the way in.
    image.colorspace_settings.name = "Non-Color"
    pixels = floats(len(image.pixels))
    image.pixels.foreach_get(pixels)
    return image, pixels


def check_maps(folder, sidecar, uvs, expected):
    """The displacement EXR and PNG, sampled at each vertex's (u, v) (nearest
    texel, repeating, rows counted up from the image's bottom as Blender does),
    hold the vertex's displacement from its rest point: the EXR to float
    rounding, the PNG within half a code. Returns the largest errors."""
    n = sidecar["grid"]["cells"]
    rest = rest_points(n, sidecar["grid"]["cellSize"])
    png = sidecar["maps"]["png"]["displacement"]
    offset, spread = png["offset"], png["range"]
    worst_exr = worst_png = 0.0  # in float spacings and in codes
    negative = False
    for frame in frame_numbers(sidecar):
        co = expected[frame]
        exr_image, exr = load_map(os.path.join(folder, "displacement.%04d.exr" % frame))
        png_image, png_pixels = load_map(os.path.join(folder, "displacement.%04d.png" % frame))
        for image in (exr_image, png_image):
            if tuple(image.size) != (n, n):
                fail("%s is %s, not %d x %d" % (image.filepath, tuple(image.size), n, n))
                return worst_exr, worst_png
        for vertex, (u, v) in enumerate(uvs):
            x = math.floor(u * n) % n
            y = math.floor(v * n) % n
            texel = 4 * (y * n + x)
            for c in range(3):
                i = 3 * vertex + c
                displacement = co[i] - rest[i]
                negative = negative or displacement < 0
                spacing = ulp32(max(abs(co[i]), rest[i]))
                exr_error = abs(exr[texel + c] - displacement) / spacing
                code = spread / 65535
                png_error = abs(offset + png_pixels[texel + c] * spread - displacement) / code
                worst_exr = max(worst_exr, exr_error)
                worst_png = max(worst_png, png_error)
                if exr_error > 1.0:
                    fail("frame %d vertex %d component %d: the EXR holds %r at (%g, %g), the vertex is displaced %r"
                         % (frame, vertex, c, exr[texel + c], u, v, displacement))
                # Half a code, beside the float rounding of the displacement and
                # of Blender's code / 65535.
                if png_error > 0.5 + (spacing + ulp32(png_pixels[texel + c]) * spread) / code:
                    fail("frame %d vertex %d component %d: the PNG is %.3f codes off at (%g, %g)"
                         % (frame, vertex, c, png_error, u, v))
        bpy.data.images.remove(exr_image)
        bpy.data.images.remove(png_image)
    if not negative:
        fail("no displacement below 0: the maps' negative values went unchecked")
    return worst_exr, worst_png


def check_geometry_nodes(folder, sidecar, obj, expected):
    """The README's recipe: a flat copy of the mesh displaced by the EXR through
    Geometry Nodes (Set Position, Offset from an Image Texture at the UV map,
    Closest, Repeat) is the frame's mesh, to float rounding."""
    n = sidecar["grid"]["cells"]
    rest = rest_points(n, sidecar["grid"]["cellSize"])
    flat = obj.copy()
    flat.data = obj.data.copy()
    bpy.context.scene.collection.objects.link(flat)
    flat.data.vertices.foreach_set("co", rest)
    flat.data.update()

    tree = bpy.data.node_groups.new("displace", "GeometryNodeTree")
    tree.inputs.new("NodeSocketGeometry", "Geometry")
    tree.outputs.new("NodeSocketGeometry", "Geometry")
    group_in = tree.nodes.new("NodeGroupInput")
    group_out = tree.nodes.new("NodeGroupOutput")
    uv_map = tree.nodes.new("GeometryNodeInputNamedAttribute")
    uv_map.data_type = "FLOAT_VECTOR"
    uv_map.inputs["Name"].default_value = flat.data.uv_layers.active.name
    texture = tree.nodes.new("GeometryNodeImageTexture")
    texture.interpolation = "Closest"
    texture.extension = "REPEAT"
    set_position = tree.nodes.new("GeometryNodeSetPosition")
    tree.links.new(group_in.outputs["Geometry"], set_position.inputs["Geometry"])
    tree.links.new(uv_map.outputs["Attribute"], texture.inputs["Vector"])
    tree.links.new(texture.outputs["Color"], set_position.inputs["Offset"])
    tree.links.new(set_position.outputs["Geometry"], group_out.inputs["Geometry"])
    flat.modifiers.new("displace", "NODES").node_group = tree

    worst = 0.0
    for frame in frame_numbers(sidecar):
        image, _ = load_map(os.path.join(folder, "displacement.%04d.exr" % frame))
        texture.inputs["Image"].default_value = image
        got = evaluated_vertices(flat)
        co = expected[frame]
        for i in range(len(co)):
            error = abs(got[i] - co[i]) / ulp32(max(abs(co[i]), rest[i]))
            worst = max(worst, error)
            if error > 2.0:
                fail("geometry nodes, frame %d vertex %d coordinate %d: %r, the OBJ has %r"
                     % (frame, i // 3, i % 3, got[i], co[i]))
                break
        texture.inputs["Image"].default_value = None
        bpy.data.images.remove(image)
    return worst


def check_motion(folder, sidecar, expected):
    frames = frame_numbers(sidecar)
    first = expected[frames[0]]
    change = max(abs(a - b) for frame in frames for a, b in zip(expected[frame], first))
    if change < 1.0:
        fail("%s: the frames hardly move (%g units): the checks would prove little" % (folder, change))


def main():
    loop_folder, later_folder = sys.argv[sys.argv.index("--") + 1:][:2]

    loop = read_sidecar(loop_folder)
    loop_frames = {f: frame_obj(loop_folder, f) for f in frame_numbers(loop)}
    check_motion(loop_folder, loop, loop_frames)
    ocean = import_topology(loop_folder, loop)
    check_caches(loop_folder, loop, ocean, loop_frames)
    uvs = vertex_texture_coordinates(ocean)
    exr_worst, png_worst = check_maps(loop_folder, loop, uvs, loop_frames)
    nodes_worst = check_geometry_nodes(loop_folder, loop, ocean, loop_frames)

    later = read_sidecar(later_folder)
    later_frames = {f: frame_obj(later_folder, f) for f in frame_numbers(later)}
    check_motion(later_folder, later, later_frames)
    started_later = import_topology(later_folder, later)
    check_caches(later_folder, later, started_later, later_frames)
    check_start_frame_ignored(later_folder, later, started_later, later_frames)

    print("checked %d + %d frames with Blender %s: PC2 and MDD exact; displacement EXR within %.2f of a float's "
          "spacing, PNG within %.3f codes; geometry nodes within %.2f spacings; %d failures"
          % (len(loop_frames), len(later_frames), bpy.app.version_string, exr_worst, png_worst, nodes_worst,
             len(failures)), flush=True)
    sys.exit(1 if failures else 0)


main()
