#!/usr/bin/env bash
# The Windows zip as a user gets it, under Wine:
#   windows-package.sh BUILD_DIR SOURCE_DIR VERSION ARCHITECTURE PLUGIN_FILE
# cpack makes pelagon-VERSION-ARCHITECTURE.zip from the build; its entries are
# exactly one folder of that name with the plug-in library, pelagonsdk.dll,
# pelagon.exe, README.md, LICENSE and the Blender add-on's zip. Unpacked into a
# fresh folder outside the build, pelagon.exe runs from there: info loads the
# plug-in beside it, and a short bake and a preview write the same bytes as the
# build's own pelagon.exe.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
version=$3
architecture=$4
plugin=$5
run=$source_dir/cmake/toolchains/wine-run.sh
name=pelagon-$version-$architecture

fail() {
    echo "windows-package: $*" >&2
    exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/pelagon-windows-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The build's Wine prefix and display serve the unpacked program too.
export WINEPREFIX=$build/wine

cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
zip=$work/cpack/$name.zip
[[ -f $zip ]] || fail "cpack made no $name.zip: $(ls "$work/cpack")"

# The files (folders aside, which a zip may or may not list).
expected=$(printf "$name/%s\n" LICENSE README.md "$plugin" blender/pelagon_bake.zip pelagon.exe pelagonsdk.dll | sort)
entries=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
[[ $entries == "$expected" ]] || fail "the zip holds:"$'\n'"$entries"$'\n'"not:"$'\n'"$expected"

mkdir "$work/fresh"
(cd "$work/fresh" && cmake -E tar xf "$zip") || fail "the zip does not unpack"
unpacked=$work/fresh/$name
cmp "$unpacked/README.md" "$source_dir/README.md" || fail "README.md is not the project's"
cmp "$unpacked/LICENSE" "$source_dir/LICENSE" || fail "LICENSE is not the project's"
cmp "$unpacked/blender/pelagon_bake.zip" "$build/blender/pelagon_bake.zip" || fail "the add-on's zip is not the build's"

# Run from the unpacked folder: the only copies of the DLL and the plug-in
# library the program can find are those beside it.
cd "$unpacked"
"$run" ./pelagon.exe info >"$work/info.txt" 2>&1 || { cat "$work/info.txt" >&2; fail "pelagon.exe info failed"; }
module=$(tr -d '\r' <"$work/info.txt" | sed -n 's/^module: *//p')
windows_folder=$(winepath -w "$unpacked" 2>/dev/null | tr -d '\r')
[[ ${module,,} == "${windows_folder,,}\\${plugin,,}" ]] ||
    fail "pelagon.exe info loaded '$module', not the $plugin beside it ($windows_folder)"
grep -q 'class 0: "Pelagon"' "$work/info.txt" || fail "pelagon.exe info shows no Pelagon class: $(cat "$work/info.txt")"

bake=(bake --frames 0-2 --grid-subs 3 --format obj,pc2,mdd,exr,png --jobs 2 --quiet)
preview=(preview --grid-subs 3 --width 64 --height 36)
"$run" ./pelagon.exe "${bake[@]}" --out "$work/unpacked-bake" || fail "pelagon.exe bake failed from the unpacked folder"
"$run" ./pelagon.exe "${preview[@]}" --out "$work/unpacked-preview.png" || fail "pelagon.exe preview failed from the unpacked folder"
"$run" "$build/bin/pelagon.exe" "${bake[@]}" --out "$work/build-bake" || fail "the build's pelagon.exe bake failed"
"$run" "$build/bin/pelagon.exe" "${preview[@]}" --out "$work/build-preview.png" || fail "the build's pelagon.exe preview failed"
[[ -f $work/unpacked-bake/bake.json ]] || fail "the unpacked program's bake wrote no bake.json"
diff -r "$work/build-bake" "$work/unpacked-bake" >/dev/null || fail "the unpacked program's bake differs from the build's"
cmp "$work/build-preview.png" "$work/unpacked-preview.png" || fail "the unpacked program's preview differs from the build's"
echo "$name.zip: $(wc -l <<<"$entries") entries; unpacked, pelagon.exe info, bake and preview work as the build's"
