#!/usr/bin/env python3
"""Writes small hand-made seed files for every fuzz target.

    fuzz/make_seeds.py OUT-DIR

OUT-DIR/<target>/ receives a few files of a few hundred bytes each that together reach
every kind of record the target's reader knows: for the 3DS loader every chunk it handles
(meshes with each name prefix, materials, mapping, lights with colour and spotlight,
cameras, keyframer nodes of each kind with pivot, position and rotation tracks, spline
extras), for the lighting readers colour and light-map sections that fit the target's
fixed scene, for the model reader whole and damaged models, for the JPEG decoder a few
encodings made by ImageMagick/cjpeg when present, and for the archive reader ZIP files
with stored, deflated, nested, repeated and unsafe entries. Also damaged variants (short
counts, lengths past their chunk), since the readers' refusals are paths too.

fuzz/run.sh --seed merges these into the kept corpus (fuzz/corpus/<target>/).
"""
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import warnings
import zipfile


def chunk(cid, payload=b"", *children):
    body = payload + b"".join(children)
    return struct.pack("<HI", cid, 6 + len(body)) + body


def cstr(s):
    return s.encode() + b"\0"


def floats(*v):
    return struct.pack("<%df" % len(v), *v)


def mesh(name, vertices, faces, material=None, uvs=True):
    vlist = struct.pack("<H", len(vertices)) + b"".join(floats(*v) for v in vertices)
    flist = struct.pack("<H", len(faces)) + b"".join(struct.pack("<4H", *f, 7) for f in faces)
    kids = []
    if material:
        kids.append(chunk(0x4130, cstr(material) + struct.pack("<H", len(faces)) +
                          b"".join(struct.pack("<H", i) for i in range(len(faces)))))
    parts = [chunk(0x4110, vlist), chunk(0x4120, flist, *kids)]
    if uvs:
        parts.append(chunk(0x4140, struct.pack("<H", len(vertices)) +
                           b"".join(floats(i * 0.5, 1 - i * 0.25) for i in range(len(vertices)))))
    return chunk(0x4000, cstr(name), chunk(0x4100, b"", *parts))


def light(name, pos, spot=True):
    kids = [chunk(0x0010, floats(0.9, -0.5, 0.2))]
    if spot:
        kids.append(chunk(0x4610, floats(1, 2, 0, 30, 45)))
    return chunk(0x4000, cstr(name), chunk(0x4600, floats(*pos), *kids))


def camera(name):
    return chunk(0x4000, cstr(name), chunk(0x4700, floats(0, -10, 2, 0, 0, 0, 0, 35)))


def track(cid, keys, rotation=False, spline=0):
    out = struct.pack("<5HI", 0, 0, 0, 0, 0, len(keys))
    for frame, value in keys:
        extras = bin(spline & 0x1F).count("1")
        out += struct.pack("<IH", frame, spline) + floats(*([0.5] * extras)) + floats(*value)
    return chunk(cid, out)


def node(cid, name, *tracks, pivot=None):
    kids = [chunk(0xB010, cstr(name) + struct.pack("<3H", 0, 0, 0xFFFF))]
    if pivot:
        kids.append(chunk(0xB013, floats(*pivot)))
    return chunk(cid, b"", *kids, *tracks)


def scene(objects, keyframer=()):
    editor = chunk(0x3D3D, b"", *objects)
    parts = [editor]
    if keyframer:
        parts.append(chunk(0xB000, b"", *keyframer))
    return chunk(0x4D4D, b"", *parts)


QUAD = [(0, 0, 0), (4, 0, 0), (4, 4, 0), (0, 4, 0)]
QUAD_FACES = [(0, 1, 2), (0, 2, 3)]


def scenes_3ds():
    out = {}
    objects = [
        mesh("floor", QUAD, QUAD_FACES, "maps/floor.jpg"),
        mesh("%glow", QUAD[:3], [(0, 1, 2)], "maps/glow.jpg"),
        mesh("%%leaf", QUAD, QUAD_FACES, "maps/leaf.jpg"),
        mesh("@anchor", QUAD, QUAD_FACES, uvs=False),
        mesh("?mirror", QUAD, QUAD_FACES, "maps/floor.jpg"),
        mesh("*1smoke", QUAD[:3], [(0, 1, 2)], "maps/smoke.jpg"),
        light("lamp", (1, 1, 5)),
        light("Lsun", (-3, 2, 8), spot=False),
        camera("camera"),
    ]
    path = [(0, (0, -10, 2)), (10, (1, -9, 2)), (20, (2, -8, 3)), (30, (3, -7, 3))]
    frames = [
        node(0xB002, "floor", track(0xB020, path, spline=0x1F),
             track(0xB021, [(0, (0, 0, 0, 1)), (15, (0.5, 0, 0, 1)), (30, (0.5, 1, 0, 0))],
                   rotation=True, spline=0x05),
             pivot=(1, 1, 0)),
        node(0xB007, "lamp", track(0xB020, path)),
        node(0xB003, "camera", track(0xB020, path), track(0xB021, [(0, (0, 0, 0, 1))], True)),
        node(0xB004, "camera", track(0xB020, [(0, (0, 0, 0)), (30, (1, 1, 0))])),
        node(0xB002, "nobody", track(0xB020, path)),
    ]
    whole = scene(objects, frames)
    out["whole.3ds"] = whole
    out["mesh.3ds"] = scene([mesh("box", QUAD, QUAD_FACES, "maps/a.jpg")])
    out["camera.3ds"] = scene([camera("cam"), mesh("m", QUAD, QUAD_FACES)],
                              [node(0xB003, "cam", track(0xB020, path[:1])),
                               node(0xB004, "cam", track(0xB020, path))])
    out["lights.3ds"] = scene([light("a", (0, 0, 1)), light("b", (1, 0, 1)),
                               light("a", (2, 0, 1))],
                              [node(0xB007, "a", track(0xB020, path))])
    # Damage: faces naming missing vertices, counts past their chunk, a key cut short, a
    # child whose length is below its header, the file cut in the middle.
    bad_faces = mesh("bad", QUAD[:2], [(0, 1, 5), (0, 1, 1)])
    out["badfaces.3ds"] = scene([bad_faces])
    long_count = chunk(0x4000, cstr("long"), chunk(0x4100, b"",
                       chunk(0x4110, struct.pack("<H", 900) + floats(1, 2, 3))))
    short_key = chunk(0xB020, struct.pack("<5HI", 0, 0, 0, 0, 0, 3) + struct.pack("<IH", 0, 0x1F))
    out["damaged.3ds"] = scene([long_count, camera("c")],
                               [chunk(0xB003, b"", chunk(0xB010, cstr("c")), short_key)])
    tiny = bytearray(scene([mesh("t", QUAD, QUAD_FACES)]))
    tiny[14:18] = struct.pack("<I", 3)  # the editor chunk says it is shorter than a header
    out["shortlen.3ds"] = bytes(tiny)
    out["cut.3ds"] = whole[: len(whole) * 2 // 3]
    return out


# The lighting target's fixed scene: meshes of 5, 3, 4 and 6 vertices (the third is a model
# anchor) with 4, 1, 2 and 3 faces; colours cover every vertex, light maps every face of
# every mesh but the anchor.
LIGHT_VERTICES = 5 + 3 + 4 + 6
LIGHT_FACES = 4 + 1 + 3


def light_map(n, shade):
    texels = n * (n + 1) // 2
    return struct.pack("<BI", 1, n) + bytes((shade + i * 7) % 256 for i in range(texels * 3))


def lighting():
    colours = b"".join(floats(i / 20, 1 - i / 20, 0.5) for i in range(LIGHT_VERTICES))
    out = {"colours.vlo": colours}
    maps = [light_map(1, 10), light_map(2, 40), b"\0", light_map(4, 90), light_map(8, 120),
            light_map(2, 200), b"\0", light_map(16, 7)]
    out["maps.vlo"] = colours + b"".join(maps)
    out["refused.vlo"] = colours + light_map(2, 1) + struct.pack("<BI", 1, 3) + b"\1" * 18
    out["shortmap.vlo"] = colours + light_map(4, 5)[:20]
    out["nan.vlo"] = struct.pack("<3I", 0x7FC00000, 0x7F800000, 0xFF800000) * LIGHT_VERTICES
    out["cut.vlo"] = colours[:100]
    return out


def model(frames, vertices, faces, coordinate=lambda f, v: (v, f, 1.0)):
    out = struct.pack("<3i", frames, len(vertices) if isinstance(vertices, list) else vertices,
                      len(faces))
    count = len(vertices) if isinstance(vertices, list) else vertices
    out += b"".join(struct.pack("<3H", *f) for f in faces)
    out += b"".join(floats(v * 0.25, 1 - v * 0.25) for v in range(count))
    for f in range(frames):
        for v in range(count):
            x, y, z = coordinate(f, v)
            out += struct.pack("<6f", x, 0, y, 0, z, 0)
    return out


def models():
    out = {}
    out["two_frames.ryx"] = model(2, list(range(4)), [(0, 1, 2), (0, 2, 3)])
    out["one_frame.ryx"] = model(1, list(range(3)), [(0, 1, 2)])
    out["no_faces.ryx"] = model(3, list(range(2)), [])
    out["bad_face.ryx"] = model(2, list(range(3)), [(0, 1, 9), (2, 1, 0)])
    out["nan.ryx"] = model(2, list(range(3)), [(0, 1, 2)],
                           lambda f, v: (float("nan"), float("inf"), -1e38))
    out["short.ryx"] = model(4, list(range(4)), [(0, 1, 2)])[:150]
    out["negative.ryx"] = struct.pack("<3i", -1, 4, 2) + bytes(64)
    return out


def jpegs(work):
    out = {}
    convert = shutil.which("convert")
    cjpeg = shutil.which("cjpeg")
    if not convert:
        return out
    ppm = os.path.join(work, "p.ppm")
    pgm = os.path.join(work, "p.pgm")
    subprocess.run([convert, "-size", "9x7", "gradient:red-blue", ppm], check=True)
    subprocess.run([convert, "-size", "8x8", "gradient:", pgm], check=True)
    runs = {
        "base.jpg": ["-quality", "50"],
        "p444.jpg": ["-quality", "50", "-sampling-factor", "1x1"],
        "progressive.jpg": ["-quality", "50", "-interlace", "JPEG"],
        "cmyk.jpg": ["-quality", "50", "-colorspace", "CMYK"],
    }
    for name, options in runs.items():
        target = os.path.join(work, name)
        subprocess.run([convert, ppm, "-strip"] + options + [target], check=True)
        out[name] = open(target, "rb").read()
    target = os.path.join(work, "grey.jpg")
    subprocess.run([convert, pgm, "-strip", "-quality", "50", target], check=True)
    out["grey.jpg"] = open(target, "rb").read()
    if cjpeg:
        for name, options in {"restart.jpg": ["-restart", "1B", "-quality", "50"],
                              "arith.jpg": ["-arithmetic", "-quality", "50"],
                              "optimized.jpg": ["-optimize", "-quality", "30"]}.items():
            result = subprocess.run([cjpeg] + options + [ppm], capture_output=True)
            if result.returncode == 0:
                out[name] = result.stdout
    # Cut short in the middle of its scan.
    base = out["base.jpg"]
    out["cut.jpg"] = base[: len(base) - 40]
    return out


def archives():
    out = {}

    def make(entries, compression=zipfile.ZIP_DEFLATED):
        data = io.BytesIO()
        with zipfile.ZipFile(data, "w", compression) as z:
            for name, body in entries:
                info = zipfile.ZipInfo(name, date_time=(2020, 5, 17, 12, 30, 4))
                info.compress_type = compression
                if name.endswith("/"):
                    info.external_attr = 0o40755 << 16
                z.writestr(info, body)
        return data.getvalue()

    warnings.simplefilter("ignore")  # the repeated name is meant
    body = b"vellumar " * 12
    out["stored.zip"] = make([("a.txt", b"hello"), ("text/b.txt", body)], zipfile.ZIP_STORED)
    out["deflated.zip"] = make([("maps/", b""), ("maps/x.3ds", body), ("maps/deep/y.vlo", body)])
    out["repeat.zip"] = make([("same.txt", b"one"), ("same.txt", b"two")])
    out["unsafe.zip"] = make([("../out.txt", b"x"), ("/abs.txt", b"x"), ("dir\\back.txt", b"x"),
                              ("ok/../../up.txt", b"x"), ("fine.txt", b"x")])
    out["empty.zip"] = make([])
    whole = out["deflated.zip"]
    out["cut.zip"] = whole[: len(whole) - 30]
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: fuzz/make_seeds.py OUT-DIR")
    root = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        sets = {
            "fuzz_scene_loader": scenes_3ds(),
            "fuzz_vertex_lighting": lighting(),
            "fuzz_models": models(),
            "fuzz_jpeg": jpegs(work),
            "fuzz_archive": archives(),
        }
    for target, files in sets.items():
        os.makedirs(os.path.join(root, target), exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(root, target, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
