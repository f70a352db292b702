#!/usr/bin/env bash
# The install tree, the CMake package and the Debian packages, each checked from
# outside the build: nothing that is installed may need the source or build tree.
#
#   package_test.sh SOURCE_DIR BUILD_DIR VERSION CXX_COMPILER GENERATOR CASE
#
# CASE:
#   install    cmake --install into a temporary prefix, move the prefix, and run
#              pelagon --version, info and mesh from it with both trees hidden
#   consumer   build tests/package/consumer against the moved prefix with both
#              trees hidden; its OBJ lines must equal pelagon mesh's
#   deb        cpack -G DEB; inspect both packages (fields, files, a dependency for
#              every library linked); then, as root, apt-get install ./pelagon_*.deb
#              in a minimal Debian 12 made by debootstrap, run, purge
#
# "Hidden" means run in a private mount namespace with an empty file system over
# the source and build trees (needs root, or user namespaces). Where that is not
# possible the checks of run paths and resolved libraries still hold the line.
#
# Exit status 77: the case cannot run on this machine (CTest reports it skipped),
# with the reason on standard output. Every failure prints one line that begins
# "FAIL:" and says what failed, also a command that stops the script under set -e.
set -Eeuo pipefail
trap 'status=$?; echo "FAIL: ${BASH_SOURCE[0]##*/}:$LINENO: \"$BASH_COMMAND\" exited with status $status" >&2' ERR

source_dir=$(cd "$1" && pwd -P)
build_dir=$(cd "$2" && pwd -P)
version=$3
cxx=$4
generator=$5
case_name=$6

work=$(mktemp -d "${TMPDIR:-/tmp}/pelagon-package.XXXXXX")
cleanup() { rm -rf --one-file-system "$work"; }
trap cleanup EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "-- $*"; }
skip() { echo "skipped: $*"; exit 77; }

# The parameters every comparison uses: a small grid, and values away from the
# defaults so that a mismatch in any of them shows.
mesh_args=(--grid-subs 3 --seed 4242 --wind-speed 1300 --loop-time 7.5
           --small-wave-length 0.02 --philips-a 0.0011 --ticks 12345)

# The OBJ lines of a mesh, without the comment line that names the program.
obj_lines() { grep -v '^#' "$1"; }

build_pelagon="$build_dir/bin/pelagon"
reference_mesh() {  # the build tree's program, with its own module
    env -u PELAGON_PLUGIN "$build_pelagon" mesh "$@" --out - > "$work/reference.obj" ||
        fail "the build tree's pelagon mesh failed"
}

# Runs "$@" with the source and build trees covered by empty file systems.
hide_mode=""
if [[ $(id -u) -eq 0 ]] && unshare --mount true 2>/dev/null; then
    hide_mode=root
elif unshare --map-root-user --mount true 2>/dev/null; then
    hide_mode=user
fi
hidden() {
    local script='for d in "$1" "$2"; do [[ -d "$d" ]] && mount -t tmpfs -o size=1m,mode=0755 pelagon-hidden "$d"; done
                  shift 2; exec "$@"'
    case $hide_mode in
        root) unshare --mount bash -c "$script" hide "$build_dir" "$source_dir" "$@" ;;
        user) unshare --map-root-user --mount bash -c "$script" hide "$build_dir" "$source_dir" "$@" ;;
        *) "$@" ;;
    esac
}
hidden_check() {  # proves that hidden() really hides the trees
    [[ -z $hide_mode ]] && { note "no mount namespace here: the trees stay visible"; return; }
    if hidden test -e "$build_dir/CMakeCache.txt"; then fail "the build tree is still visible"; fi
    note "source and build trees hidden ($hide_mode namespace)"
}

# Installs everything into a prefix and moves the prefix elsewhere; prints the
# new prefix.
install_and_move() {
    cmake --install "$build_dir" --prefix "$work/staged" > "$work/install.log" 2>&1 ||
        { cat "$work/install.log" >&2; fail "cmake --install failed"; }
    mv "$work/staged" "$work/moved"
    echo "$work/moved"
}

# The Debian archive this machine installs from, for debootstrap: sets mirror,
# and mirror_from to where it was found. PELAGON_DEBIAN_MIRROR wins; then apt
# itself (the index targets of the lists it has fetched: the suite bookworm,
# else one of Debian's own suite names), then apt's source files in both forms
# as scripts/debian-sources.sh reads them (a machine whose lists were cleaned),
# then deb.debian.org.
debian_mirror() {
    local entries
    mirror=${PELAGON_DEBIAN_MIRROR:-}
    mirror_from=PELAGON_DEBIAN_MIRROR
    [[ -n $mirror ]] && return
    entries=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' 2>/dev/null || true)
    mirror_from="apt-get indextargets"
    mirror=$(awk '$2 == "bookworm" {print $1; exit}' <<< "$entries")
    [[ -n $mirror ]] ||
        mirror=$(awk '$2 ~ /^(stable|oldstable|testing|unstable|sid|trixie|forky|bullseye)$/ {print $1; exit}' <<< "$entries")
    [[ -n $mirror ]] && return
    mirror=$(bash "$source_dir/scripts/debian-sources.sh" --mirror 2>/dev/null || true)
    mirror_from="apt's source files"
    [[ -n $mirror ]] && return
    mirror=http://deb.debian.org/debian
    mirror_from="apt names no Debian archive; the default"
}

is_elf() { [[ $(head -c 4 "$1" | od -An -c | tr -d ' ') == '177ELF' ]]; }

# Every run path of every ELF file under $1 is relative to $ORIGIN, and no text
# file (package files, headers) names the source or build tree.
check_relocatable() {
    local prefix=$1 f paths p
    while IFS= read -r -d '' f; do
        is_elf "$f" || continue
        paths=$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
        IFS=: read -r -a parts <<< "$paths"
        for p in "${parts[@]}"; do
            [[ $p == '$ORIGIN' || $p == '$ORIGIN/'* ]] || fail "${f#$prefix/} has the run path entry '$p'"
        done
    done < <(find "$prefix" -type f -print0)
    if grep -rIlF -e "$build_dir" -e "$source_dir" "$prefix"; then
        fail "installed files above name the build or source tree"
    fi
}

case $case_name in
install)
    prefix=$(install_and_move)
    for f in bin/pelagon lib/pelagon/Pelagon9.so lib/pelagon/libpelagonsdk.so \
             include/pelagon/wave/PelagonSurface.h include/pelagon/wave/PelagonParameters.h \
             include/pelagon/sdk/Mesh.h include/pelagon/sdk/ParamBlock.h \
             lib/cmake/Pelagon/PelagonConfig.cmake lib/cmake/Pelagon/PelagonConfigVersion.cmake \
             share/doc/pelagon/README.md share/doc/pelagon/LICENSE \
             share/pelagon/blender/pelagon_bake.zip share/pelagon/blender/pelagon_bake/__init__.py; do
        [[ -f $prefix/$f ]] || fail "the install has no $f"
    done
    readelf -d "$prefix/bin/pelagon" | grep -q 'RUNPATH.*\[\$ORIGIN/../lib/pelagon\]' ||
        fail "bin/pelagon does not look in \$ORIGIN/../lib/pelagon"
    check_relocatable "$prefix"
    sdk=$(env -u LD_LIBRARY_PATH ldd "$prefix/bin/pelagon" | awk '$1 == "libpelagonsdk.so" {print $3}')
    [[ $sdk == "$prefix/bin/../lib/pelagon/libpelagonsdk.so" ]] ||
        fail "bin/pelagon resolves libpelagonsdk.so to '$sdk'"

    reference_mesh "${mesh_args[@]}"
    hidden_check
    run() { hidden env -u PELAGON_PLUGIN -u LD_LIBRARY_PATH "$prefix/bin/pelagon" "$@"; }
    [[ $(run --version) == "pelagon $version" ]] || fail "pelagon --version prints '$(run --version)'"
    run info > "$work/info.txt" || fail "pelagon info failed from the moved prefix"
    grep -qxF "module:      $prefix/bin/../lib/pelagon/Pelagon9.so" "$work/info.txt" ||
        { cat "$work/info.txt" >&2; fail "pelagon info did not load the installed module"; }
    grep -q 'class 0: "Pelagon"' "$work/info.txt" || fail "pelagon info shows no Pelagon class"
    run mesh "${mesh_args[@]}" --out - > "$work/moved.obj" || fail "pelagon mesh failed from the moved prefix"
    cmp <(obj_lines "$work/reference.obj") <(obj_lines "$work/moved.obj") ||
        fail "the moved install's mesh differs from the build tree's"
    note "moved install: --version, info and mesh work"
    ;;

consumer)
    prefix=$(install_and_move)
    cp -r "$source_dir/tests/package/consumer" "$work/consumer-src"
    hidden_check
    hidden cmake -S "$work/consumer-src" -B "$work/consumer-build" -G "$generator" \
        -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
        -DCMAKE_PREFIX_PATH="$prefix" -DPELAGON_EXPECTED_VERSION="$version" > "$work/configure.log" 2>&1 ||
        { cat "$work/configure.log" >&2; fail "the consumer project does not configure"; }
    grep -qF -- "-- Pelagon $version from $prefix/lib/cmake/Pelagon" "$work/configure.log" ||
        { cat "$work/configure.log" >&2; fail "the consumer did not find the moved package"; }
    hidden cmake --build "$work/consumer-build" > "$work/build.log" 2>&1 ||
        { cat "$work/build.log" >&2; fail "the consumer project does not build"; }
    # The engine's inline code must be compiled with the engine's options.
    grep -q -- '-ffp-contract=off' "$work/consumer-build/compile_commands.json" ||
        fail "the consumer is compiled without -ffp-contract=off"
    # The project's warnings are its own, not its consumers'.
    if grep -q -- '-Wconversion' "$work/consumer-build/compile_commands.json"; then
        fail "the package imposes the project's warnings on the consumer"
    fi

    hidden env -u LD_LIBRARY_PATH "$work/consumer-build/ocean_consumer" "${mesh_args[@]}" > "$work/consumer.obj" ||
        fail "the consumer failed"
    hidden env -u PELAGON_PLUGIN "$prefix/bin/pelagon" mesh "${mesh_args[@]}" --out - > "$work/pelagon.obj" ||
        fail "pelagon mesh failed"
    # N = 8: (N+1)^2 vertices and texture vertices, 2N(N+1) faces.
    [[ $(obj_lines "$work/consumer.obj" | wc -l) -eq $((81 + 81 + 144)) ]] ||
        fail "the consumer wrote $(wc -l < "$work/consumer.obj") lines"
    cmp <(obj_lines "$work/pelagon.obj") <(obj_lines "$work/consumer.obj") ||
        fail "the consumer's mesh differs from pelagon mesh's"
    note "consumer built against the moved package; its mesh equals pelagon mesh's"
    ;;

deb)
    cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/deb" > "$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
    arch=$(dpkg --print-architecture)
    deb="$work/deb/pelagon_${version}_${arch}.deb"
    dev="$work/deb/pelagon-dev_${version}_${arch}.deb"
    [[ -f $deb && -f $dev ]] || { ls -l "$work/deb" >&2; fail "cpack made no pelagon_${version}_${arch}.deb and pelagon-dev_${version}_${arch}.deb"; }

    field() { dpkg-deb -f "$1" "$2"; }
    [[ $(field "$deb" Package) == pelagon ]] || fail "Package: $(field "$deb" Package)"
    [[ $(field "$deb" Version) == "$version" ]] || fail "Version: $(field "$deb" Version), expected $version"
    [[ $(field "$deb" Architecture) == "$arch" ]] || fail "Architecture: $(field "$deb" Architecture)"
    [[ $(field "$deb" Section) == graphics && $(field "$deb" Priority) == optional ]] ||
        fail "Section/Priority: $(field "$deb" Section)/$(field "$deb" Priority)"
    [[ $(field "$deb" Maintainer) == *'<'*'@'*'>' ]] || fail "Maintainer: $(field "$deb" Maintainer)"
    [[ -n $(field "$deb" Description | sed -n 2p) ]] || fail "the description has no long text"
    [[ $(field "$dev" Package) == pelagon-dev && $(field "$dev" Depends) == *"pelagon (= $version)"* ]] ||
        fail "pelagon-dev: $(field "$dev" Package), Depends: $(field "$dev" Depends)"
    depends=$(field "$deb" Depends)
    depends_names=$(tr ',|' '\n\n' <<< "$depends" | sed 's/^ *//; s/[ (:].*//')
    note "Depends: $depends"

    dpkg-deb -c "$deb" | awk '{print $6}' > "$work/files.txt"
    for f in ./usr/bin/pelagon ./usr/lib/pelagon/Pelagon9.so ./usr/lib/pelagon/libpelagonsdk.so \
             ./usr/share/doc/pelagon/README.md ./usr/share/doc/pelagon/LICENSE \
             ./usr/share/doc/pelagon/copyright ./usr/share/doc/pelagon/changelog.gz \
             ./usr/share/man/man1/pelagon.1.gz ./usr/share/pelagon/blender/pelagon_bake.zip \
             ./usr/share/pelagon/blender/pelagon_bake/__init__.py; do
        grep -qxF "$f" "$work/files.txt" || fail "pelagon has no $f"
    done
    if grep -q '^\./usr/include\|^\./usr/lib/cmake\|\.a$' "$work/files.txt"; then
        fail "pelagon carries development files"
    fi
    dpkg-deb -c "$dev" | awk '{print $6}' > "$work/dev-files.txt"
    for f in ./usr/include/pelagon/wave/PelagonSurface.h ./usr/include/pelagon/sdk/Mesh.h \
             ./usr/lib/pelagon/libpelagon_wave.a ./usr/lib/cmake/Pelagon/PelagonConfig.cmake \
             ./usr/share/doc/pelagon-dev/copyright ./usr/share/doc/pelagon-dev/changelog.gz; do
        grep -qxF "$f" "$work/dev-files.txt" || fail "pelagon-dev has no $f"
    done

    # Every library an ELF file of the package needs is either in the package or
    # in a Debian package that Depends names.
    dpkg-deb -x "$deb" "$work/contents"
    ldconfig -p | grep -F "$(ldconfig -p | sed -n 's/.*libc\.so\.6 (\(.*\)) =>.*/(\1)/p' | head -1)" > "$work/ldconfig.txt"
    while IFS= read -r -d '' f; do
        is_elf "$f" || continue
        for soname in $(readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
            [[ -n $(find "$work/contents" -name "$soname" -print -quit) ]] && continue
            path=$(awk -v s="$soname" '$1 == s && !found {print $NF; found = 1}' "$work/ldconfig.txt")
            [[ -n $path ]] || fail "${f#$work/contents} needs $soname, which this machine does not have"
            owner=$(dpkg -S "$path" 2>/dev/null | head -1 | cut -d: -f1) ||
                owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -1 | cut -d: -f1) || owner=""
            [[ -n $owner ]] || fail "no Debian package holds $path"
            grep -qxF "$owner" <<< "$depends_names" ||
                fail "${f#$work/contents} needs $soname from $owner, which Depends does not name"
        done
    done < <(find "$work/contents" -type f -print0)
    note "pelagon and pelagon-dev: fields, files and library dependencies checked"

    # The manual page names every command the program lists.
    dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/pelagon.1.gz | gzip -dc > "$work/pelagon.1"
    grep -qF "pelagon $version" "$work/pelagon.1" || fail "the manual page does not carry version $version"
    while read -r command; do
        grep -qE "^\.BI? \"?${command}( |\"|\$)" "$work/pelagon.1" || fail "the manual page has no command \"$command\""
    done < <(env -u PELAGON_PLUGIN "$build_pelagon" --help | sed -n '/^commands:/,$p' | sed -n 's/^  \([a-z]*\( [a-z]*\)\?\)  .*/\1/p' | sed 's/ *$//')

    # Debian's own checks: no error, and no warning but the ldconfig calls that
    # CPack writes into the maintainer scripts of a package with a library
    # under /usr/lib.
    command -v lintian > /dev/null || fail "lintian is missing (scripts/setup.sh installs it)"
    lintian --tag-display-limit 0 "$deb" "$dev" > "$work/lintian-all.txt" 2>&1 ||
        { cat "$work/lintian-all.txt" >&2; fail "lintian could not check the packages"; }
    grep -E '^[EW]: ' "$work/lintian-all.txt" | grep -v ': maintscript-calls-ldconfig ' > "$work/lintian.txt" || true
    [[ ! -s $work/lintian.txt ]] || { cat "$work/lintian.txt" >&2; fail "lintian reports the packages"; }
    note "lintian: no error, no warning but the ldconfig calls"

    [[ $(id -u) -eq 0 ]] || skip "installing into a minimal Debian 12 (debootstrap, chroot) needs root"
    command -v debootstrap > /dev/null || fail "debootstrap is missing (scripts/setup.sh installs it)"
    # The minimal system gets its own mount and process namespace (its /proc is
    # mounted there and nothing stays mounted after the run). Inside a chroot
    # whose root is no mount point, or a container without the right to mount,
    # unshare cannot make the root's mounts private.
    if ! why=$(unshare --mount --pid --fork mount -t tmpfs -o size=1m pelagon-probe "$work" 2>&1); then
        skip "installing into a minimal Debian 12 needs a private mount namespace, and this machine gives none (${why//$'\n'/ })"
    fi

    # A minimal Debian 12, made once per build folder and copied for each run,
    # from the mirror this machine's apt uses.
    debian_mirror
    pristine="$build_dir/package-test/bookworm-minbase"
    if [[ ! -x $pristine/usr/bin/apt-get ]]; then
        mkdir -p "$build_dir/package-test"
        fresh=$(mktemp -d "$build_dir/package-test/debootstrap.XXXXXX")
        debootstrap --variant=minbase bookworm "$fresh" "$mirror" > "$work/debootstrap.log" 2>&1 ||
            { tail -20 "$work/debootstrap.log" >&2; rm -rf --one-file-system "$fresh"; fail "debootstrap failed"; }
        rm -rf --one-file-system "$pristine"
        mv "$fresh" "$pristine"
        note "made a minimal Debian 12 with debootstrap ($mirror, $mirror_from)"
    fi
    root="$work/root"
    cp -a "$pristine" "$root"
    cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    cp "$deb" "$dev" "$root/tmp/"

    # In a private mount and process namespace, with its own /proc: nothing is
    # left mounted when it ends.
    in_root() {
        unshare --mount --pid --fork bash -c 'mount -t proc proc "$1/proc" && exec chroot "$1" /bin/sh -c "$2"' \
            in_root "$root" "cd /tmp && export DEBIAN_FRONTEND=noninteractive PATH=/usr/sbin:/usr/bin:/sbin:/bin && $1"
    }
    in_root 'apt-get update -qq && apt-get install -y -qq ./pelagon_*.deb' > "$work/apt.log" 2>&1 ||
        { tail -30 "$work/apt.log" >&2; fail "apt-get install ./pelagon_*.deb failed in a minimal Debian 12"; }
    note "apt-get install ./pelagon_*.deb: done"

    got=$(in_root 'pelagon --version') || fail "pelagon --version failed after the install"
    [[ $got == "pelagon $version" ]] || fail "pelagon --version prints '$got'"
    in_root 'pelagon info' > "$work/info.txt" || fail "pelagon info failed after the install"
    grep -qxF 'module:      /usr/bin/../lib/pelagon/Pelagon9.so' "$work/info.txt" ||
        { cat "$work/info.txt" >&2; fail "pelagon info did not load /usr/lib/pelagon/Pelagon9.so"; }
    in_root 'pelagon mesh --grid-subs 2 --out -' > "$work/installed.obj" || fail "pelagon mesh failed after the install"
    reference_mesh --grid-subs 2
    cmp <(obj_lines "$work/reference.obj") <(obj_lines "$work/installed.obj") ||
        fail "the installed program's mesh differs from the build tree's"
    # The image libraries and the worker processes, as installed: a bake of two
    # frames in both map formats on two workers, and a small preview.
    in_root 'pelagon bake --frames 0-1 --grid-subs 2 --format exr,png --jobs 2 --quiet --out /tmp/bake &&
             pelagon preview --grid-subs 2 --width 64 --height 36 --out /tmp/preview.png' > "$work/bake.log" 2>&1 ||
        { cat "$work/bake.log" >&2; fail "pelagon bake or preview failed after the install"; }
    grep -q "\"version\": \"$version\"" "$root/tmp/bake/bake.json" || fail "the bake sidecar does not carry version $version"
    for f in displacement.0001.exr normal.0000.exr foam.0001.exr; do
        [[ $(od -An -tx1 -N4 "$root/tmp/bake/$f" | tr -d ' ') == 762f3101 ]] || fail "bake wrote no OpenEXR $f"
    done
    for f in bake/displacement.0001.png bake/foam.0000.png preview.png; do
        [[ $(od -An -tx1 -N8 "$root/tmp/$f" | tr -d ' ') == 89504e470d0a1a0a ]] || fail "no PNG $f"
    done
    note "installed: pelagon --version prints 'pelagon $version'; info, mesh, bake and preview work"

    in_root 'apt-get install -y -qq ./pelagon-dev_*.deb && test -f /usr/lib/cmake/Pelagon/PelagonConfig.cmake' \
        > "$work/apt-dev.log" 2>&1 || { tail -30 "$work/apt-dev.log" >&2; fail "pelagon-dev does not install"; }
    in_root 'apt-get purge -y -qq pelagon-dev pelagon' > "$work/purge.log" 2>&1 ||
        { tail -30 "$work/purge.log" >&2; fail "apt-get purge failed"; }
    for p in usr/bin/pelagon usr/lib/pelagon usr/include/pelagon usr/lib/cmake/Pelagon usr/share/doc/pelagon; do
        [[ ! -e $root/$p ]] || fail "/$p is left after apt-get purge"
    done
    note "pelagon-dev installs beside it; both purge without a trace"
    ;;

*)
    fail "unknown case $case_name"
    ;;
esac
