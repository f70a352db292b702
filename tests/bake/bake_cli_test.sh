#!/usr/bin/env bash
# pelagon bake and preview as processes: bake_cli_test.sh PELAGON CASE
set -u
pelagon=$1
case_name=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# A PNG's width and height from its header (big-endian words at bytes 16 and 20).
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'; }

case $case_name in
jobs-identical)
    # Every format, a range, a loop, and an animated wind speed (which reruns the
    # spectrum, and reseeds the generator, every frame): one process or eight,
    # the same bytes.
    for args in "--frames 3-12" "--loop --loop-time 10 --fps 1.7" \
                "--frames 0-9 --key wind-speed@0=900 --key wind-speed@1600=1300"; do
        # shellcheck disable=SC2086
        "$pelagon" bake --grid-subs 4 $args --format obj,pc2,mdd,exr,png --out one --jobs 1 2>err1 ||
            fail "$args --jobs 1: $(cat err1)"
        # shellcheck disable=SC2086
        "$pelagon" bake --grid-subs 4 $args --format obj,pc2,mdd,exr,png --out eight --jobs 8 2>err8 ||
            fail "$args --jobs 8: $(cat err8)"
        [[ $(ls one | wc -l) -ge 20 ]] || fail "$args: only $(ls one | wc -l) files"
        diff -r one eight >/dev/null || fail "$args: --jobs 1 and --jobs 8 differ: $(diff -rq one eight | head -3)"
        rm -rf one eight
    done
    ;;
progress-only-on-a-terminal)
    # Redirected: nothing on standard output, and the summary line alone on
    # standard error (no bar); --quiet silences that too.
    "$pelagon" bake --grid-subs 3 --frames 0-5 --out a >out 2>err || fail "redirected bake failed"
    [[ ! -s out && $(wc -l <err) -eq 1 ]] || fail "redirected bake printed: $(cat out err)"
    grep -q '^bake: 6 frames, 19 files, ' err || fail "redirected bake: no summary line: $(cat err)"
    "$pelagon" bake --grid-subs 3 --frames 0-5 --format png --out b --quiet 2>&1 | cat >piped
    [[ ! -s piped ]] || fail "piped quiet bake printed: $(cat piped)"
    if command -v script >/dev/null; then
        # On a terminal the bar shows frames done and the summary line follows
        # it on a line of its own; --quiet silences both.
        script -qec "'$pelagon' bake --grid-subs 3 --frames 0-5 --out c" /dev/null >tty 2>&1 || fail "bake on a terminal"
        grep -q "baking \[.*\] 6/6 frames" tty || fail "no progress bar on a terminal: $(cat -v tty)"
        [[ $(tail -n 1 tty) =~ ^bake:\ 6\ frames,\ 19\ files,\ .*frames/s$'\r'?$ ]] ||
            fail "no summary line after the bar on a terminal: $(cat -v tty)"
        [[ $(tail -n 2 tty | head -n 1) == *"6/6 frames"* ]] || fail "the summary is not after the bar: $(cat -v tty)"
        script -qec "'$pelagon' bake --grid-subs 3 --frames 0-5 --out d --quiet" /dev/null >quiet 2>&1 ||
            fail "quiet bake on a terminal"
        [[ $(tr -d '\r\n' <quiet) == "" ]] || fail "--quiet printed on a terminal: $(cat -v quiet)"
        diff -r a c >/dev/null || fail "the files depend on the terminal"
        # With point caches the bar goes on over their hashing, by bytes, to
        # its full length; the summary follows it. A part that ends after the
        # next one hashes that one's frames too, on the same bar. No bar
        # claims 0:00 left: the time left is rounded up and a finished bar
        # shows none.
        script -qec "'$pelagon' bake --grid-subs 3 --frames 0-5 --format obj,pc2,mdd --out e" /dev/null >caches 2>&1 ||
            fail "bake with caches on a terminal"
        script -qec "'$pelagon' bake --grid-subs 3 --frames 0-5 --format obj,pc2,mdd --out f --part 2/2" /dev/null \
            >part2 2>&1 || fail "part 2/2 on a terminal"
        script -qec "'$pelagon' bake --grid-subs 3 --frames 0-5 --format obj,pc2,mdd --out f --part 1/2" /dev/null \
            >part1 2>&1 || fail "part 1/2 on a terminal"
        drawn() { tr '\r' '\n' <"$1" | sed 's/\x1b\[K//g' | grep -v '^$'; }
        full='^writing ocean\.pc2, ocean\.mdd \[=+\] ([0-9.]+)/\1 (bytes|kB)$'
        empty='^writing ocean\.pc2, ocean\.mdd \[> +\] 0(\.0)?/'
        # Each run's lines: a full frames bar, then only the writing bar's,
        # from none of the bytes to a full bar, then the summary.
        for row in "caches|6/6|bake: 6 frames, 10 files, " "part1|3/3|bake part 1/2: 3 frames, 4 files, "; do
            IFS='|' read -r run frames summary <<<"$row"
            mapfile -t lines < <(drawn $run)
            n=${#lines[@]} last=-1
            for ((i = 0; i < n; i++)); do [[ ${lines[i]} == baking* ]] && last=$i; done
            [[ $n -ge 4 && ${lines[n - 1]} == "$summary"* ]] || fail "$run: no summary last: $(cat -v $run)"
            [[ ${lines[n - 2]} =~ $full ]] || fail "$run: no full writing bar before the summary: $(cat -v $run)"
            [[ $last -ge 0 && ${lines[last]} == "baking ["*"] $frames frames  "*" fps" ]] ||
                fail "$run: the frames bar does not end full: $(cat -v $run)"
            [[ ${lines[last + 1]} =~ $empty ]] || fail "$run: no empty writing bar: $(cat -v $run)"
            for ((i = last + 1; i < n - 1; i++)); do
                [[ ${lines[i]} == "writing ocean.pc2, ocean.mdd ["* ]] || fail "$run: not a writing bar: ${lines[i]}"
            done
        done
        # The same bytes: part 1/2 carried on over part 2's frames.
        bytes() { drawn "$1" | grep '^writing' | tail -n 1 | sed 's/.*\] //'; }
        [[ -n $(bytes caches) && "$(bytes caches)" == "$(bytes part1)" ]] ||
            fail "part 1/2 did not hash part 2's frames too: $(bytes caches) against $(bytes part1)"
        drawn part2 | grep -q '^writing' && fail "part 2/2 hashed without the part before it: $(cat -v part2)"
        grep -l '0:00 left' tty caches part1 part2 && fail "a bar claimed 0:00 left"
    fi
    ;;
matches-mesh)
    # With --uv none a baked frame's OBJ is the file pelagon mesh writes for that
    # tick, and the topology is the first frame's; with the maps' texture
    # coordinates (the default) the vertices are still the mesh's.
    "$pelagon" bake --grid-subs 3 --frames 2-4 --fps 24 --format obj,pc2 --seed 5 --uv none --out o || fail "bake"
    "$pelagon" mesh --grid-subs 3 --seed 5 --ticks 600 --out m3.obj || fail "mesh"
    "$pelagon" mesh --grid-subs 3 --seed 5 --ticks 400 --out m2.obj || fail "mesh"
    cmp -s o/ocean.0003.obj m3.obj || fail "ocean.0003.obj is not pelagon mesh --ticks 600"
    cmp -s o/ocean.obj m2.obj || fail "ocean.obj is not the first frame"
    "$pelagon" bake --grid-subs 3 --frames 2-4 --fps 24 --format obj,pc2 --seed 5 --out uv || fail "bake"
    cmp -s <(grep '^v ' uv/ocean.0003.obj) <(grep '^v ' m3.obj) || fail "the maps' OBJ has other vertices"
    cmp -s uv/ocean.obj uv/ocean.0002.obj || fail "the maps' ocean.obj is not the first frame's OBJ"
    ;;
digests)
    # sha256sum checks every file against the sidecar.
    "$pelagon" bake --grid-subs 2 --frames 0-2 --format obj,mdd,exr --out s || fail "bake"
    (cd s && python3 -c '
import json
for o in json.load(open("bake.json"))["outputs"]:
    print(o["sha256"] + "  " + o["file"])' >sums && sha256sum --quiet -c sums) || fail "digests do not match"
    # Per frame an OBJ and three EXRs, then ocean.obj and ocean.mdd.
    [[ $(wc -l <s/sums) -eq 14 ]] || fail "expected 14 outputs, got $(wc -l <s/sums)"
    ;;
preview)
    "$pelagon" preview --grid-subs 5 --width 200 --height 120 --out sea.png || fail "preview"
    [[ $(png_size sea.png) == 200x120 ]] || fail "preview is $(png_size sea.png)"
    "$pelagon" preview --grid-subs 5 --tile 3 --heightmap --out h.png || fail "heightmap"
    [[ $(png_size h.png) == 96x96 ]] || fail "heightmap is $(png_size h.png)"
    # The name says PNG in any case; a device goes by no name.
    "$pelagon" preview --grid-subs 3 --width 16 --height 16 --out SEA.PNG || fail "preview --out SEA.PNG"
    cmp -s <(head -c 8 SEA.PNG) <(printf '\x89PNG\r\n\x1a\n') || fail "SEA.PNG is not a PNG"
    "$pelagon" preview --grid-subs 3 --width 16 --height 16 --out /dev/null || fail "preview --out /dev/null"
    [[ $(ls -A | LC_ALL=C sort | tr "\n" " ") == "SEA.PNG h.png sea.png " ]] || fail "files left: $(ls -A)"
    printf 'precious\n' >keep.png
    "$pelagon" preview --grid-subs 40 --out keep.png 2>err && fail "bad --grid-subs accepted"
    [[ $(cat keep.png) == precious ]] || fail "a refused preview changed the file"
    ;;
linear-maps)
    # The 16-bit PNG maps and the height image are data: one gAMA chunk of 1.0
    # before the image data and no chunk that says sRGB or names a profile;
    # the preview picture has none. OpenImageIO and ImageMagick read the maps
    # as linear and the picture as sRGB.
    "$pelagon" bake --grid-subs 3 --frames 0 --format png --out m --quiet || fail "bake"
    "$pelagon" preview --grid-subs 3 --heightmap --out h.png || fail "heightmap"
    "$pelagon" preview --grid-subs 3 --width 16 --height 16 --out picture.png || fail "preview"
    python3 - m/displacement.0000.png m/normal.0000.png m/foam.0000.png h.png picture.png <<'EOF' || failed=1
import struct, sys
for path in sys.argv[1:]:
    data, pos, chunks = open(path, "rb").read(), 8, []
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunks.append((kind, data[pos + 8:pos + 8 + n]))
        pos += 12 + n
    kinds = [k for k, _ in chunks]
    gama = [body for k, body in chunks if k == b"gAMA"]
    want = [] if path == "picture.png" else [struct.pack(">I", 100000)]
    if gama != want or (gama and kinds.index(b"gAMA") > kinds.index(b"IDAT")):
        sys.exit("FAIL: %s: gAMA chunks %r, expected %r before IDAT" % (path, gama, want))
    for other in (b"sRGB", b"iCCP", b"cICP", b"cHRM"):
        if other in kinds:
            sys.exit("FAIL: %s has a %s chunk" % (path, other.decode()))
EOF
    missing=""
    command -v iinfo >/dev/null || missing+=" iinfo (openimageio-tools)"
    command -v identify >/dev/null || missing+=" identify (imagemagick)"
    if [[ -n $missing ]]; then
        ((failed)) && exit 1
        echo "SKIP: the readers are not installed:$missing"
        exit 77
    fi
    while read -r file oiio magick; do
        got=$(iinfo -v "$file" | sed -n 's/^ *oiio:ColorSpace: "\(.*\)"$/\1/p')
        [[ $got == "$oiio" ]] || fail "$file: OpenImageIO reads the colour space '$got', expected '$oiio'"
        got=$(identify -format '%[colorspace] %[gamma]' "$file")
        [[ $got == "$magick" ]] || fail "$file: ImageMagick reads '$got', expected '$magick'"
    done <<'ROWS'
m/displacement.0000.png linear RGB 1
m/normal.0000.png linear RGB 1
m/foam.0000.png linear LinearGray 1
h.png linear LinearGray 1
picture.png sRGB sRGB 0.454545
ROWS
    ;;
disk-space)
    # A bake whose disk estimate exceeds the free space of its folder's file
    # system (a 1 MiB tmpfs, mounted in a mount namespace of this test's own)
    # refuses to start: exit 1, one line with both figures, no folder made;
    # --no-space-check starts it. An earlier bake's files count as room, and
    # the dry run shows the free space beside the disk it needs.
    if [[ -z ${PELAGON_TEST_OWN_MOUNTS:-} ]]; then
        if ! unshare -m true 2>/dev/null; then
            echo "SKIP: cannot make a mount namespace (unshare -m) for a small file system"
            exit 77
        fi
        PELAGON_TEST_OWN_MOUNTS=1 exec unshare -m bash "${BASH_SOURCE[0]}" "$pelagon" "$case_name"
    fi
    mkdir small
    fresh() {
        umount small 2>/dev/null
        mount -t tmpfs -o size=1m tmpfs small || { echo "SKIP: cannot mount a tmpfs"; exit 77; }
    }
    big=(--frames 0-9 --format obj --grid-subs 6 --out small/b)
    refusal='the bake needs up to about [0-9.]+ MB of disk, more than the 1\.0 MB free on the file system of "small"; make room, or give --no-space-check'
    fresh
    "$pelagon" bake "${big[@]}" >out 2>err
    [[ $? -eq 1 && $(wc -l <err) -eq 1 && ! -s out ]] || fail "a bake too large for the disk: $(cat out err)"
    [[ $(cat err) =~ ^pelagon\ bake:\ $refusal$ ]] || fail "the refusal: $(cat err)"
    [[ -e small/b ]] && fail "the refused bake made its folder"
    "$pelagon" bake "${big[@]}" --dry-run >out 2>err || fail "dry run: $(cat err)"
    [[ $(grep '^disk ' out) =~ ^disk\ +up\ to\ about\ [0-9.]+\ MB\ \(1\.0\ MB\ free\ on\ the\ file\ system\ of\ \"small\"\)\;\ the\ bake\ would\ not\ start\ without\ --no-space-check$ ]] ||
        fail "the dry run's disk line: $(grep '^disk ' out)"
    "$pelagon" bake "${big[@]}" --no-space-check --quiet 2>err && fail "a bake larger than the disk succeeded"
    grep -q "No space left on device" err || fail "--no-space-check did not start the bake: $(cat err)"
    # Baked again in place: the estimate is more than the space left, less than
    # that and the earlier bake's files, which the bake replaces.
    fresh
    small_bake=(--frames 0-3 --format obj --grid-subs 5 --out small/b --quiet)
    "$pelagon" bake "${small_bake[@]}" 2>err || fail "a bake that fits: $(cat err)"
    "$pelagon" bake "${small_bake[@]}" --dry-run >out 2>err || fail "dry run again: $(cat err)"
    [[ $(grep '^disk ' out) == *'free on the file system of "small/b", and '*" in the earlier bake's files)" ]] ||
        fail "the dry run over an earlier bake: $(grep '^disk ' out)"
    "$pelagon" bake "${small_bake[@]}" 2>err || fail "the same bake again in place: $(cat err)"
    umount small
    ;;
replaced-bake)
    # A bake over another bake in its folder says in one line what it replaces:
    # the earlier bake's frames and the digest of its other options, beside its
    # own; the same bake again, a folder without bake.json and a bake.json that
    # does not read say nothing. Each still succeeds.
    digest='[0-9a-f]{12}'
    while IFS='|' read -r first second says; do
        rm -rf r
        read -ra a <<<"$first"
        read -ra b <<<"$second"
        "$pelagon" bake --grid-subs 3 "${a[@]}" --out r --quiet 2>err || fail "$first: $(cat err)"
        [[ $says == damaged ]] && printf '{"format": "pelagon-bake", ' >r/bake.json
        [[ $says == none ]] && rm r/bake.json
        "$pelagon" bake "${b[@]}" --out r --quiet 2>err || fail "$second over $first: $(cat err)"
        if [[ $says == same || $says == damaged || $says == none ]]; then
            [[ -s err ]] && fail "$second over $first ($says) printed: $(cat err)"
            continue
        fi
        pattern="^pelagon bake: replacing the earlier bake in \"r\": ${says//DIGEST/$digest}\$"
        [[ $(wc -l <err) -eq 1 && $(cat err) =~ $pattern ]] || fail "$second over $first: $(cat err), expected $says"
    done <<'ROWS'
--frames 0-3|--grid-subs 3 --frames 0-3|same
--frames 0-3|--grid-subs 3 --frames 0-5|frames 0-3 at 30 fps, options (DIGEST) \(this bake: frames 0-5 at 30 fps, options \1\)
--frames 0-3|--grid-subs 4 --frames 0-3|frames 0-3 at 30 fps, options DIGEST \(this bake: frames 0-3 at 30 fps, options DIGEST\)
--frames 0-3 --format obj|--grid-subs 3 --loop --loop-time 10 --fps 2 --format obj|frames 0-3 at 30 fps, options DIGEST \(this bake: frames 0-19 at 2 fps, a loop, options DIGEST\)
--frames 0-3|--grid-subs 3 --frames 0-3 --format png|frames 0-3 at 30 fps, options DIGEST \(this bake: frames 0-3 at 30 fps, options DIGEST\)
--frames 0-3|--grid-subs 4 --frames 0-3|damaged
--frames 0-3|--grid-subs 4 --frames 0-3|none
ROWS
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
exit $failed
