# Pelagon bake importer for Blender: File > Import > Pelagon bake (bake.json).
#
# Reads a bake's sidecar and builds the scene from the bake's own files:
#   - point caches (pc2, mdd): ocean.obj through Blender's OBJ importer, played
#     by a Mesh Cache modifier;
#   - maps only (exr, png): a flat grid of the bake's vertices, displaced by
#     Geometry Nodes from the displacement map as an image sequence;
# then the scene's frame range and rate, a loop that cycles past its last frame,
# and a material with the normal and foam maps. Every value comes from the
# sidecar and the files' pixels; nothing is read from the images' own metadata.
#
# Pure Python against bpy, Blender 3.4 and later.

import json
import math
import os

import bpy
from bpy.props import EnumProperty, StringProperty
from bpy_extras.io_utils import ImportHelper

bl_info = {
    "name": "Pelagon bake importer",
    "author": "Pelagon developers",
    "version": (1, 0, 0),
    "blender": (3, 4, 0),
    "location": "File > Import > Pelagon bake (bake.json)",
    "description": "Imports a pelagon bake folder: the animated ocean, its frame range and rate, its maps",
    "category": "Import-Export",
}

SIDECAR = "bake.json"
FORMAT = "pelagon-bake"
FORMAT_VERSION = 1
# What drives the sea, in the order the importer prefers them.
SOURCES = ("pc2", "mdd", "exr", "png")
CACHES = {"pc2": ("PC2", "ocean.pc2"), "mdd": ("MDD", "ocean.mdd")}
# The name of the texture coordinates that put each vertex on its own texel of
# the maps, whatever texture coordinates the OBJ file has.
MAPS_UV = "PelagonMaps"


class BakeError(Exception):
    """A bake that cannot be imported: the message names the file and what is wrong."""


def frame_file(name, frame, ext):
    return "%s.%04d.%s" % (name, frame, ext)


class Bake:
    """The sidecar of a bake folder, checked for what the import needs."""

    def __init__(self, path):
        if os.path.isdir(path):
            folder, sidecar = path, os.path.join(path, SIDECAR)
            if not os.path.isfile(sidecar):
                raise BakeError("%s is not a Pelagon bake: it holds no %s" % (path, SIDECAR))
        else:
            folder, sidecar = os.path.dirname(path), path
            if not os.path.isfile(sidecar):
                raise BakeError("%s: no such file" % sidecar)
        self.folder = folder
        self.sidecar = sidecar
        try:
            with open(sidecar, encoding="utf-8") as f:
                data = json.load(f)
        except UnicodeDecodeError as e:
            raise BakeError("%s is not a Pelagon bake: not UTF-8 text (byte %d)" % (sidecar, e.start))
        except json.JSONDecodeError as e:
            raise BakeError("%s is not a Pelagon bake: not JSON (line %d column %d: %s)"
                            % (sidecar, e.lineno, e.colno, e.msg))
        except OSError as e:
            raise BakeError("%s: %s" % (sidecar, e.strerror))
        if not isinstance(data, dict) or data.get("format") != FORMAT:
            raise BakeError('%s is not a Pelagon bake: its "format" is not "%s"' % (sidecar, FORMAT))
        version = data.get("formatVersion")
        if version != FORMAT_VERSION:
            raise BakeError("%s: bake format version %s, this add-on reads version %d (a newer add-on may read it)"
                            % (sidecar, json.dumps(version), FORMAT_VERSION))
        try:
            grid, frames = data["grid"], data["frames"]
            self.cells = int(grid["cells"])
            self.vertices = int(grid["vertices"])
            self.cell_size = float(grid["cellSize"])
            self.first = int(frames["first"])
            self.count = int(frames["count"])
            self.fps = float(frames["fps"])
            self.loop = bool(frames["loop"])
            self.formats = [name.strip() for name in str(data["formats"]).split(",")]
            self.outputs = set(entry["file"] for entry in data["outputs"])
            maps = data.get("maps") or {}
            self.png = maps.get("png") or {}
        except (KeyError, TypeError, ValueError) as e:
            raise BakeError("%s: the sidecar lacks a field the import needs (%s)" % (sidecar, e))
        if self.cells < 1 or self.vertices != (self.cells + 1) ** 2 or self.count < 1 or self.fps <= 0:
            raise BakeError("%s: grid or frames out of range (cells %d, vertices %d, frames %d, fps %g)"
                            % (sidecar, self.cells, self.vertices, self.count, self.fps))
        self.last = self.first + self.count - 1

    def source(self, asked):
        """The format that drives the sea: the one asked for, else the first of SOURCES the bake has."""
        if asked != "AUTO":
            name = asked.lower()
            if name not in self.formats:
                raise BakeError("%s: the bake has no %s files (its formats: %s)"
                                % (self.sidecar, name, ",".join(self.formats)))
            return name
        for name in SOURCES:
            if name in self.formats:
                return name
        raise BakeError("%s: a bake of the formats %s, none of which this add-on imports (it reads %s)"
                        % (self.sidecar, ",".join(self.formats), ", ".join(SOURCES)))

    def path(self, name):
        """The path of one of the bake's files, checked to be listed and present."""
        path = os.path.join(self.folder, name)
        if name not in self.outputs:
            raise BakeError("%s: the bake lists no %s" % (self.sidecar, name))
        if not os.path.isfile(path):
            raise BakeError("%s is missing (the bake lists it)" % path)
        return path

    def sequence(self, name, ext):
        """The first file of a map's sequence, every frame's file checked."""
        paths = [self.path(frame_file(name, frame, ext)) for frame in range(self.first, self.last + 1)]
        return paths[0]

    def png_decoding(self, name):
        try:
            entry = self.png[name]
            return float(entry["offset"]), float(entry["range"])
        except (KeyError, TypeError, ValueError):
            raise BakeError("%s: the sidecar has no PNG offset and range of the %s map" % (self.sidecar, name))


def new_socket(tree, name, in_out, socket_type):
    if hasattr(tree, "interface"):  # Blender 4.0 and later
        tree.interface.new_socket(name=name, in_out=in_out, socket_type=socket_type)
    elif in_out == "INPUT":
        tree.inputs.new(socket_type, name)
    else:
        tree.outputs.new(socket_type, name)


def load_sequence(path):
    """An image sequence from its first file, as data (no colour transform)."""
    image = bpy.data.images.load(path, check_existing=False)
    image.source = "SEQUENCE"
    image.colorspace_settings.name = "Non-Color"
    return image


def follow_scene(image_user, bake):
    """An image user that shows, at scene frame F, the bake's frame F (clamped
    to the bake's range, or for a loop F modulo the frame count)."""
    image_user.frame_duration = bake.count
    image_user.frame_start = bake.first
    image_user.frame_offset = bake.first - 1
    image_user.use_cyclic = bake.loop
    image_user.use_auto_refresh = True


def maps_uv(mesh, cells):
    """Texture coordinates on the maps' texel centres from each corner's vertex
    index (vertex a + b * (N + 1) at grid point (a, b))."""
    w = cells + 1
    corners = len(mesh.loops)
    vertex_of = [0] * corners
    mesh.loops.foreach_get("vertex_index", vertex_of)
    uv = [0.0] * (2 * corners)
    for corner, vertex in enumerate(vertex_of):
        uv[2 * corner] = (vertex % w + 0.5) / cells
        uv[2 * corner + 1] = 1.0 - (vertex // w + 0.5) / cells
    layer = mesh.uv_layers.get(MAPS_UV) or mesh.uv_layers.new(name=MAPS_UV)
    layer.data.foreach_set("uv", uv)


def flat_grid(name, cells, cell_size):
    """The rest grid of the bake, in the OBJ files' vertex order and faces."""
    w = cells + 1
    vertices = [((k % w) * cell_size, 0.0, (k // w) * cell_size) for k in range(w * w)]
    faces = []
    for b in range(cells):
        for a in range(cells):
            k = a + b * w
            faces.append((k, k + w, k + 1))
            faces.append((k + 1, k + w, k + w + 1))
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(vertices, [], faces)
    mesh.update()
    return mesh


class ImportPelagonBake(bpy.types.Operator, ImportHelper):
    """Import a Pelagon bake: the animated ocean, its frame range and rate, its maps"""

    bl_idname = "import_scene.pelagon_bake"
    bl_label = "Import Pelagon bake"
    bl_options = {"REGISTER", "UNDO"}

    filename_ext = ".json"
    filter_glob: StringProperty(default="*.json", options={"HIDDEN"})
    source: EnumProperty(
        name="Sea from",
        description="The files that move the sea",
        items=(
            ("AUTO", "Automatic", "The point cache where the bake has one (PC2, then MDD), else the maps (EXR, then PNG)"),
            ("PC2", "PC2 cache", "ocean.obj played by ocean.pc2 through a Mesh Cache modifier"),
            ("MDD", "MDD cache", "ocean.obj played by ocean.mdd through a Mesh Cache modifier"),
            ("EXR", "EXR maps", "A flat grid displaced by the displacement EXR sequence (Geometry Nodes)"),
            ("PNG", "PNG maps", "A flat grid displaced by the displacement PNG sequence (Geometry Nodes)"),
        ),
        default="AUTO",
    )

    def execute(self, context):
        try:
            bake = Bake(bpy.path.abspath(self.filepath))
            source = bake.source(self.source)
            ocean = build(context, bake, source)
        except BakeError as e:
            self.report({"ERROR"}, str(e))
            return {"CANCELLED"}
        self.report({"INFO"}, "Pelagon bake %s: %d frames from %s%s at %g fps"
                    % (bake.folder, bake.count, source, ", looping" if bake.loop else "", bake.fps))
        context.view_layer.objects.active = ocean
        return {"FINISHED"}


def build(context, bake, source):
    """Checks every file the import reads, then builds the scene."""
    map_ext = source if source in ("exr", "png") else next((f for f in ("exr", "png") if f in bake.formats), None)
    if source in CACHES:
        topology = bake.path("ocean.obj")
        cache = bake.path(CACHES[source][1])
    else:
        displacement = bake.sequence("displacement", source)
    if map_ext:
        normal = bake.sequence("normal", map_ext)
        foam = bake.sequence("foam", map_ext)

    name = "Pelagon " + os.path.basename(os.path.normpath(bake.folder))
    if source in CACHES:
        ocean = import_topology(context, topology, bake)
        play_cache(ocean, bake, CACHES[source][0], cache)
    else:
        ocean = bpy.data.objects.new(name, flat_grid(name, bake.cells, bake.cell_size))
        context.collection.objects.link(ocean)
        # As the OBJ importer places an OBJ file (forward -Z, up Y): the ocean's
        # own coordinates, heights along Y, turned to lie flat in Z-up Blender.
        ocean.rotation_euler = (math.pi / 2, 0.0, 0.0)
        displace(ocean, bake, source, displacement)
    maps_uv(ocean.data, bake.cells)
    if map_ext:
        ocean.data.materials.append(ocean_material(name, bake, map_ext, normal, foam))

    scene = context.scene
    scene.frame_start = bake.first
    scene.frame_end = bake.last
    scene.render.fps = max(1, round(bake.fps))
    scene.render.fps_base = scene.render.fps / bake.fps
    if not bake.first <= scene.frame_current <= bake.last:
        scene.frame_set(bake.first)
    return ocean


def import_topology(context, path, bake):
    before = set(bpy.data.objects)
    # The importer's own axes (forward -Z, up Y) keep the file's coordinates as
    # the object's and turn the object to lie flat.
    bpy.ops.wm.obj_import(filepath=path)
    imported = [o for o in bpy.data.objects if o not in before]
    if len(imported) != 1 or imported[0].type != "MESH":
        raise BakeError("%s: the OBJ importer made %d objects, not one mesh" % (path, len(imported)))
    ocean = imported[0]
    if len(ocean.data.vertices) != bake.vertices:
        raise BakeError("%s has %d vertices, the bake's grid %d" % (path, len(ocean.data.vertices), bake.vertices))
    ocean.name = "Pelagon " + os.path.basename(os.path.normpath(bake.folder))
    return ocean


def play_cache(ocean, bake, cache_format, path):
    modifier = ocean.modifiers.new("Pelagon cache", "MESH_CACHE")
    modifier.cache_format = cache_format
    modifier.filepath = path
    modifier.time_mode = "FRAME"
    # The cache's axes are the object's: no conversion.
    modifier.forward_axis = "POS_Y"
    modifier.up_axis = "POS_Z"
    if bake.loop:
        # Sample F modulo the frame count at scene frame F: a simple expression,
        # which Blender evaluates without running Python.
        modifier.play_mode = "CUSTOM"
        driver = modifier.driver_add("eval_frame").driver
        driver.type = "SCRIPTED"
        driver.expression = "frame - floor(frame / %d) * %d" % (bake.count, bake.count)
    else:
        # Blender plays the cache's first sample at the modifier's frame start
        # and ignores the start frame a PC2 file records.
        modifier.play_mode = "SCENE"
        modifier.frame_start = bake.first


def displace(ocean, bake, source, first_file):
    """Geometry Nodes: each vertex offset by the displacement map's texel under
    its texture coordinates, the map's frame following the scene's."""
    tree = bpy.data.node_groups.new("Pelagon displacement", "GeometryNodeTree")
    new_socket(tree, "Geometry", "INPUT", "NodeSocketGeometry")
    new_socket(tree, "Geometry", "OUTPUT", "NodeSocketGeometry")
    nodes, links = tree.nodes, tree.links
    group_in = nodes.new("NodeGroupInput")
    group_out = nodes.new("NodeGroupOutput")

    time = nodes.new("GeometryNodeInputSceneTime")
    whole = nodes.new("ShaderNodeMath")
    whole.operation = "FLOOR"
    links.new(time.outputs["Frame"], whole.inputs[0])
    if bake.loop:
        frame = nodes.new("ShaderNodeMath")
        frame.operation = "WRAP"  # value, max, min: into [first, first + count)
        frame.inputs[1].default_value = bake.first + bake.count
        frame.inputs[2].default_value = bake.first
        links.new(whole.outputs[0], frame.inputs[0])
    else:
        frame = nodes.new("ShaderNodeClamp")
        frame.inputs["Min"].default_value = bake.first
        frame.inputs["Max"].default_value = bake.last
        links.new(whole.outputs[0], frame.inputs["Value"])

    uv = nodes.new("GeometryNodeInputNamedAttribute")
    uv.data_type = "FLOAT_VECTOR"
    uv.inputs["Name"].default_value = MAPS_UV
    texture = nodes.new("GeometryNodeImageTexture")
    texture.interpolation = "Closest"
    texture.extension = "REPEAT"
    texture.inputs["Image"].default_value = load_sequence(first_file)
    links.new(uv.outputs["Attribute"], texture.inputs["Vector"])
    links.new(frame.outputs[0], texture.inputs["Frame"])
    offset = texture.outputs["Color"]
    if source == "png":
        low, spread = bake.png_decoding("displacement")
        decode = nodes.new("ShaderNodeVectorMath")
        decode.operation = "MULTIPLY_ADD"  # code / 65535 * range + offset
        decode.inputs[1].default_value = (spread, spread, spread)
        decode.inputs[2].default_value = (low, low, low)
        links.new(offset, decode.inputs[0])
        offset = decode.outputs["Vector"]

    set_position = nodes.new("GeometryNodeSetPosition")
    links.new(group_in.outputs["Geometry"], set_position.inputs["Geometry"])
    links.new(offset, set_position.inputs["Offset"])
    links.new(set_position.outputs["Geometry"], group_out.inputs["Geometry"])
    for x, node in enumerate((group_in, time, whole, frame, uv, texture, set_position, group_out)):
        node.location = (200 * x, 0)
    ocean.modifiers.new("Pelagon displacement", "NODES").node_group = tree


def socket(node, name, socket_type):
    return next(s for s in node.inputs if s.name == name and s.type == socket_type)


def ocean_material(name, bake, ext, normal_file, foam_file):
    """A material with the normal map (object space, Y up: the object's own
    axes) on the surface's normal and the foam mixed in as white."""
    material = bpy.data.materials.new(name)
    material.use_nodes = True
    nodes, links = material.node_tree.nodes, material.node_tree.links
    shader = next(n for n in nodes if n.type == "BSDF_PRINCIPLED")
    uv = nodes.new("ShaderNodeUVMap")
    uv.uv_map = MAPS_UV

    textures = {}
    for map_name, path in (("normal", normal_file), ("foam", foam_file)):
        texture = nodes.new("ShaderNodeTexImage")
        texture.name = texture.label = "Pelagon " + map_name
        texture.image = load_sequence(path)
        texture.interpolation = "Linear"
        texture.extension = "REPEAT"
        follow_scene(texture.image_user, bake)
        links.new(uv.outputs["UV"], texture.inputs["Vector"])
        textures[map_name] = texture

    # The Normal Map node reads (n + 1) / 2: the PNG's codes are that already
    # (offset -1, range 2); the EXR holds n.
    colour = textures["normal"].outputs["Color"]
    if ext == "exr":
        halve = nodes.new("ShaderNodeVectorMath")
        halve.operation = "MULTIPLY_ADD"
        halve.inputs[1].default_value = (0.5, 0.5, 0.5)
        halve.inputs[2].default_value = (0.5, 0.5, 0.5)
        links.new(colour, halve.inputs[0])
        colour = halve.outputs["Vector"]
    normal_map = nodes.new("ShaderNodeNormalMap")
    normal_map.space = "OBJECT"
    links.new(colour, normal_map.inputs["Color"])
    links.new(normal_map.outputs["Normal"], shader.inputs["Normal"])

    mix = nodes.new("ShaderNodeMix")
    mix.data_type = "RGBA"
    socket(mix, "A", "RGBA").default_value = (0.01, 0.05, 0.08, 1.0)
    socket(mix, "B", "RGBA").default_value = (1.0, 1.0, 1.0, 1.0)
    links.new(textures["foam"].outputs["Color"], socket(mix, "Factor", "VALUE"))
    links.new(next(s for s in mix.outputs if s.type == "RGBA"), shader.inputs["Base Color"])
    for x, node in enumerate((uv, textures["normal"], normal_map, shader)):
        node.location = (300 * (x - 3), 300)
    textures["foam"].location = (-600, -100)
    mix.location = (-300, -100)
    return material


def menu_import(self, context):
    self.layout.operator(ImportPelagonBake.bl_idname, text="Pelagon bake (bake.json)")


def register():
    bpy.utils.register_class(ImportPelagonBake)
    bpy.types.TOPBAR_MT_file_import.append(menu_import)


def unregister():
    bpy.types.TOPBAR_MT_file_import.remove(menu_import)
    bpy.utils.unregister_class(ImportPelagonBake)
