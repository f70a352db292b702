# The Blender add-on, installed from its zip as a user installs it, and its
# operator File > Import > Pelagon bake run on real bakes:
#   blender -b --factory-startup --python-exit-code 1 --python check_addon.py -- LOOP LATER OBJ_ONLY ADDON_ZIP
# LOOP: a looped bake in every format; LATER: a bake of frames 3-6 in every
# format; OBJ_ONLY: a bake of OBJ files alone. Each way of moving the sea (PC2,
# MDD, EXR, PNG, and the automatic choice) is imported into an empty scene and
# every scene frame of the bake, and frames past both ends, are compared with
# the frame's OBJ file: to the bit, the PNG within half a code. Then a table of
# folders the import refuses, with the line Blender reports.
import json
import math
import os
import shutil
import sys
import tempfile

import addon_utils
import bpy
from mathutils import Matrix

# The shared checks beside this script, imported without writing bytecode there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bake_checks import (evaluated_vertices, fail, failures, first_difference, frame_obj,  # noqa: E402
                         read_sidecar, rest_points, ulp32)

MODULE = "pelagon_bake"


def install(zip_path):
    bpy.ops.preferences.addon_install(filepath=zip_path)
    bpy.ops.preferences.addon_enable(module=MODULE)
    if not addon_utils.check(MODULE)[1]:
        fail("the add-on %s is not enabled after installing %s" % (MODULE, zip_path))
    menu = [f for f in bpy.types.TOPBAR_MT_file_import._dyn_ui_initialize() if f.__module__ == MODULE]
    if not menu:
        fail("File > Import has no entry of the add-on")


def empty_scene():
    """No objects or data of an earlier import, and the scene's frames and rate
    at Blender's defaults, which no bake here has."""
    for collection in (bpy.data.objects, bpy.data.meshes, bpy.data.materials, bpy.data.images,
                       bpy.data.node_groups):
        for block in list(collection):
            collection.remove(block)
    scene = bpy.context.scene
    scene.frame_start, scene.frame_end, scene.render.fps, scene.render.fps_base = 1, 250, 24, 1.0
    scene.frame_set(1)


def import_bake(path, source="AUTO"):
    return bpy.ops.import_scene.pelagon_bake(filepath=path, source=source)


def played_frame(sidecar, frame):
    """The bake's frame a scene frame shows: a loop's frame modulo its count,
    else the frame clamped to the bake's range."""
    frames = sidecar["frames"]
    first, count = frames["first"], frames["count"]
    if frames["loop"]:
        return first + (frame - first) % count
    return min(max(frame, first), first + count - 1)


def scene_frames(sidecar):
    """Every frame of the bake, and past both ends: a loop's next period (its
    first two frames and its last), a range's frame before and after."""
    frames = sidecar["frames"]
    first, last, count = frames["first"], frames["last"], frames["count"]
    if frames["loop"]:
        return list(range(first, last + 1)) + [last + 1, last + 2, last + count]
    return [first - 1] + list(range(first, last + 1)) + [last + 1]


def check_png(label, got, expected, rest, spread):
    """Each coordinate within half a code of the displacement, beside the float
    rounding of Blender's decoding (code / 65535 * range + offset) and of the
    sum with the grid point. Returns the largest error in codes."""
    code = spread / 65535
    worst = 0.0
    for i, (a, b) in enumerate(zip(got, expected)):
        error = abs(a - b) / code
        worst = max(worst, error)
        if error > 0.5 + (ulp32(max(abs(b), rest[i])) + ulp32(spread)) / code:
            fail("%s: vertex %d coordinate %d is %r, the OBJ has %r: %.3f codes off" % (label, i // 3, i % 3, a, b, error))
            break
    return worst


def check_import(folder, source, route):
    """One import into an empty scene: the sea's route, the scene's frames and
    rate, the placement, every frame against its OBJ file, the maps as data."""
    empty_scene()
    sidecar = read_sidecar(folder)
    frames = sidecar["frames"]
    label = "%s from %s" % (os.path.basename(folder), source)
    if import_bake(os.path.join(folder, "bake.json"), source) != {"FINISHED"}:
        fail("%s: the import did not finish" % label)
        return 0.0
    scene = bpy.context.scene
    ocean = bpy.context.view_layer.objects.active
    if (scene.frame_start, scene.frame_end) != (frames["first"], frames["last"]):
        fail("%s: scene frames %d-%d, the bake's %d-%d"
             % (label, scene.frame_start, scene.frame_end, frames["first"], frames["last"]))
    if abs(scene.render.fps / scene.render.fps_base - frames["fps"]) > 1e-9 * frames["fps"]:
        fail("%s: scene rate %g fps, the bake's %g" % (label, scene.render.fps / scene.render.fps_base, frames["fps"]))

    kinds = [(m.type, getattr(m, "cache_format", None)) for m in ocean.modifiers]
    wanted = [("MESH_CACHE", route.upper())] if route in ("pc2", "mdd") else [("NODES", None)]
    if kinds != wanted:
        fail("%s: modifiers %s, not %s" % (label, kinds, wanted))
    if route in ("pc2", "mdd") and frames["loop"]:
        # A driver Blender evaluates only with Python's auto-run on would stand
        # still in a file opened with the default preferences.
        driver = ocean.animation_data.drivers[0].driver
        if not driver.is_simple_expression:
            fail("%s: the cache's driver %r needs Python" % (label, driver.expression))
    # Flat in Blender's Z-up world, as the OBJ importer places a Y-up file.
    turned = Matrix.Rotation(math.pi / 2, 4, "X")
    if any(abs(a - b) > 1e-6 for row, want in zip(ocean.matrix_world, turned) for a, b in zip(row, want)):
        fail("%s: the object is placed by %s" % (label, ocean.matrix_world))

    images = [image for image in bpy.data.images if image.users]
    names = sorted(os.path.basename(image.filepath) for image in images)
    ext = route if route in ("exr", "png") else "exr"
    first = "%04d.%s" % (frames["first"], ext)
    expected_names = sorted(m + "." + first for m in ("normal", "foam") + (("displacement",) if ext == route else ()))
    if names != expected_names:
        fail("%s: images %s, not %s" % (label, names, expected_names))
    for image in images:
        if image.colorspace_settings.name != "Non-Color" or image.source != "SEQUENCE":
            fail("%s: %s is a %s image in %s, not a Non-Color sequence"
                 % (label, image.name, image.source, image.colorspace_settings.name))
    material_images = sorted(os.path.basename(n.image.filepath) for material in ocean.data.materials
                             for n in material.node_tree.nodes if n.type == "TEX_IMAGE")
    if material_images != ["foam." + first, "normal." + first]:
        fail("%s: the material's images are %s" % (label, material_images))

    rest = rest_points(sidecar["grid"]["cells"], sidecar["grid"]["cellSize"])
    spread = sidecar["maps"]["png"]["displacement"]["range"]
    worst = 0.0
    objs = {}
    for frame in scene_frames(sidecar):
        shown = played_frame(sidecar, frame)
        expected = objs.setdefault(shown, frame_obj(folder, shown))
        scene.frame_set(frame)
        got = evaluated_vertices(ocean)
        where = "%s at scene frame %d (bake frame %d)" % (label, frame, shown)
        # The material's maps, through the image users' own frame mapping,
        # which holds no frame before a range's first (its frame_current is
        # then the frame before, a file the bake does not have).
        if frame >= frames["first"]:
            material = ocean.data.materials[0].evaluated_get(bpy.context.evaluated_depsgraph_get())
            for node in material.node_tree.nodes:
                if node.type == "TEX_IMAGE" and node.image_user.frame_current != shown:
                    fail("%s: the material's %s shows frame %d" % (where, node.name, node.image_user.frame_current))
        if route == "png" and len(got) == len(expected):
            worst = max(worst, check_png(where, got, expected, rest, spread))
        elif got.tobytes() != expected.tobytes():
            fail("%s: %s" % (where, first_difference(got, expected)))
    return worst


def check_texture_coordinates(folder):
    """The add-on's texture coordinates on the maps, from vertex indices, are
    those --uv maps writes into the OBJ file."""
    empty_scene()
    import_bake(os.path.join(folder, "bake.json"), "PC2")
    mesh = bpy.context.view_layer.objects.active.data
    ours, theirs = mesh.uv_layers["PelagonMaps"].data, mesh.uv_layers["UVMap"].data
    far = max(abs(a - b) for x, y in zip(ours, theirs) for a, b in zip(x.uv, y.uv))
    if far > 1e-6:
        fail("%s: the maps' texture coordinates differ from the OBJ file's by %g" % (folder, far))


def edited_copy(scratch, folder, name, edit):
    """A copy of a bake folder changed by edit(copy)."""
    copy = os.path.join(scratch, name)
    shutil.copytree(folder, copy)
    edit(copy)
    return copy


def edit_sidecar(change):
    def edit(copy):
        path = os.path.join(copy, "bake.json")
        with open(path) as f:
            sidecar = json.load(f)
        change(sidecar)
        with open(path, "w") as f:
            json.dump(sidecar, f)
    return edit


def write(name, text):
    def edit(copy):
        with open(os.path.join(copy, name), "w") as f:
            f.write(text)
    return edit


def remove(name):
    return lambda copy: os.remove(os.path.join(copy, name))


def check_refusals(loop, obj_only):
    """Folders the import refuses: Blender's report carries the line, and the
    scene is left as it was."""
    scratch = tempfile.mkdtemp()
    empty_folder = os.path.join(scratch, "empty")
    os.mkdir(empty_folder)
    cases = [
        # (what, path given, source, the reported line holds)
        ("a folder without a sidecar", empty_folder, "AUTO", empty_folder + " is not a Pelagon bake: it holds no bake.json"),
        ("a missing sidecar", os.path.join(empty_folder, "bake.json"), "AUTO", "bake.json: no such file"),
        ("text that is not JSON", os.path.join(edited_copy(scratch, loop, "text", write("bake.json", "ocean\n")), "bake.json"),
         "AUTO", "is not a Pelagon bake: not JSON (line 1 column 1"),
        ("JSON of something else", os.path.join(edited_copy(scratch, loop, "other", write("bake.json", '{"format": "scene"}')),
                                                "bake.json"), "AUTO", 'is not a Pelagon bake: its "format" is not "pelagon-bake"'),
        ("a later format version", os.path.join(edited_copy(scratch, loop, "version",
                                                            edit_sidecar(lambda s: s.update(formatVersion=2))), "bake.json"),
         "AUTO", "bake format version 2, this add-on reads version 1"),
        ("a sidecar without its grid", os.path.join(edited_copy(scratch, loop, "grid",
                                                                edit_sidecar(lambda s: s.pop("grid"))), "bake.json"),
         "AUTO", "the sidecar lacks a field the import needs ('grid')"),
        ("formats the add-on does not import", os.path.join(obj_only, "bake.json"), "AUTO",
         "a bake of the formats obj, none of which this add-on imports (it reads pc2, mdd, exr, png)"),
        ("a source the bake lacks", os.path.join(obj_only, "bake.json"), "MDD", "the bake has no mdd files (its formats: obj)"),
        ("a missing point cache", os.path.join(edited_copy(scratch, loop, "nocache", remove("ocean.pc2")), "bake.json"),
         "PC2", "ocean.pc2 is missing (the bake lists it)"),
        ("a missing topology", os.path.join(edited_copy(scratch, loop, "noobj", remove("ocean.obj")), "bake.json"),
         "MDD", "ocean.obj is missing (the bake lists it)"),
        ("a missing frame of the displacement", os.path.join(edited_copy(scratch, loop, "noframe", remove("displacement.0007.exr")),
                                                             "bake.json"), "EXR", "displacement.0007.exr is missing (the bake lists it)"),
        ("a missing frame of a material's map", os.path.join(edited_copy(scratch, loop, "nofoam", remove("foam.0015.exr")),
                                                             "bake.json"), "PC2", "foam.0015.exr is missing (the bake lists it)"),
    ]
    empty_scene()
    for what, path, source, line in cases:
        try:
            import_bake(path, source)
            fail("%s: the import of %s finished" % (what, path))
        except RuntimeError as e:
            reported = str(e).strip()
            if not reported.startswith("Error: ") or line not in reported:
                fail("%s: Blender reported %r, not a line with %r" % (what, reported, line))
        scene = bpy.context.scene
        if len(bpy.data.objects) or len(bpy.data.images) or (scene.frame_start, scene.frame_end) != (1, 250):
            fail("%s: the refused import left objects, images or a frame range" % what)
    shutil.rmtree(scratch)
    return len(cases)


def main():
    loop, later, obj_only, zip_path = sys.argv[sys.argv.index("--") + 1:][:4]
    install(zip_path)
    routes = [("AUTO", "pc2"), ("PC2", "pc2"), ("MDD", "mdd"), ("EXR", "exr"), ("PNG", "png")]
    png_worst = 0.0
    imports = 0
    for folder in (loop, later):
        for source, route in routes:
            png_worst = max(png_worst, check_import(folder, source, route))
            imports += 1
    check_texture_coordinates(loop)
    refusals = check_refusals(loop, obj_only)
    print("checked the add-on with Blender %s: %d imports (caches and EXR to the bit, PNG within %.3f codes), "
          "%d refusals; %d failures" % (bpy.app.version_string, imports, png_worst, refusals, len(failures)), flush=True)
    sys.exit(1 if failures else 0)


main()
