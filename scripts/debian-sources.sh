#!/usr/bin/env bash
# Fetches the Debian source packages the Windows builds compile their image
# libraries from: libpng1.6, imath, openexr and libdeflate as Debian 12 ("bookworm") ships
# them, unpacked with Debian's patches applied.
#   scripts/debian-sources.sh [FOLDER]     (default: build/debian-sources)
#   scripts/debian-sources.sh --mirror     prints the mirror only (the package
#                                          test's debootstrap uses it)
#   scripts/debian-sources.sh --package P [--package Q ...] FOLDER
#                                          other source packages of the same
#                                          suite instead (bench/peers/fftw_avx512.sh)
# apt fetches them with a deb-src list, lists and cache of its own in a
# temporary folder, so the machine's apt configuration and lists stay as they
# are. The mirror is the one apt's sources use for bookworm, in the one-line
# form (sources.list, *.list) or the deb822 form (*.sources); nothing is
# fetched from anywhere else. A folder that already holds the four packages is
# kept: remove it to fetch again.
set -euo pipefail
cd "$(dirname "$0")/.."

suite=bookworm
packages=(libpng1.6 imath openexr libdeflate)
mirror_only=0
if [[ ${1:-} == --mirror ]]; then
  mirror_only=1
  shift
fi
chosen=()
while [[ ${1:-} == --package ]]; do
  [[ -n ${2:-} ]] || { echo "debian-sources.sh: --package needs a source package name" >&2; exit 2; }
  chosen+=("$2")
  shift 2
done
if [[ ${#chosen[@]} -gt 0 ]]; then
  [[ -n ${1:-} ]] || { echo "debian-sources.sh: --package needs a FOLDER to unpack into" >&2; exit 2; }
  packages=("${chosen[@]}")
fi
dest=${1:-build/debian-sources}

have_all() {
  local p
  for p in "${packages[@]}"; do
    compgen -G "$dest/${p}_*.dsc" >/dev/null || return 1
  done
}
if [[ $mirror_only -eq 0 && -d $dest ]] && have_all; then
  exit 0
fi

# apt's own source files, wherever its configuration puts them.
eval "$(apt-config shell source_list Dir::Etc::sourcelist/f source_parts Dir::Etc::sourceparts/d)"
files=()
[[ -f ${source_list:-} ]] && files+=("$source_list")
for f in "${source_parts:-/etc/apt/sources.list.d/}"*.list "${source_parts:-/etc/apt/sources.list.d/}"*.sources; do
  [[ -f $f ]] && files+=("$f")
done

# The first entry for the suite itself (else for one of its companions such as
# bookworm-updates, which the same archive serves; the security archive is a
# different one) becomes a deb822 stanza for the suite's sources, keeping its
# Signed-By (a key file or an inline key).
mirror_stanza() {
  awk -v suite="$suite" '
    function consider(types, uris, suites, comps, signed,   t, u, s, n, i, ok) {
      if (types !~ /(^|[ \t])deb(-src)?([ \t]|$)/ || comps !~ /(^|[ \t])main([ \t]|$)/) return
      n = split(suites, s, /[ \t]+/)
      for (i = 1; i <= n; i++) {
        if (s[i] == suite) rank = 1
        else if (index(s[i], suite "-") == 1 && s[i] !~ /-security$/) rank = 2
        else continue
        split(uris, u, /[ \t]+/)
        if (u[1] == "") continue
        if (best == 0 || rank < best) { best = rank; best_uri = u[1]; best_signed = signed }
      }
    }
    function flush() {
      if (in_stanza && tolower(f["enabled"]) != "no")
        consider(f["types"], f["uris"], f["suites"], f["components"], f["signed-by"])
      delete f; in_stanza = 0; last = ""
    }
    FNR == 1 { flush(); deb822 = (FILENAME ~ /\.sources$/) }
    deb822 {
      if ($0 ~ /^#/) next
      if ($0 ~ /^[ \t]*$/) { flush(); next }
      if ($0 ~ /^[ \t]/) { if (last != "") f[last] = f[last] "\n" $0; next }
      name = tolower(substr($0, 1, index($0, ":") - 1))
      value = substr($0, index($0, ":") + 1)
      sub(/^[ \t]+/, "", value); sub(/[ \t]+$/, "", value)
      f[name] = value; last = name; in_stanza = 1
      next
    }
    {
      sub(/#.*/, "")
      if ($1 != "deb" && $1 != "deb-src") next
      line = $0; signed = ""
      if (match(line, /\[[^]]*\]/)) {
        opts = substr(line, RSTART + 1, RLENGTH - 2)
        line = substr(line, 1, RSTART - 1) " " substr(line, RSTART + RLENGTH)
        n = split(opts, o, /[ \t]+/)
        for (i = 1; i <= n; i++) if (tolower(o[i]) ~ /^signed-by=/) signed = substr(o[i], 11)
      }
      split(line, w, /[ \t]+/)
      if (w[1] == "") { for (i = 1; w[i + 1] != ""; i++) w[i] = w[i + 1]; w[i] = "" }
      comps = ""
      for (i = 4; w[i] != ""; i++) comps = comps " " w[i]
      consider(w[1], w[2], w[3], comps, signed)
    }
    END {
      flush()
      if (best == 0) exit 1
      print "Types: deb-src"
      print "URIs: " best_uri
      print "Suites: " suite
      print "Components: main"
      if (best_signed != "") print "Signed-By: " best_signed
    }' "$@"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/parts" "$work/lists/partial" "$work/cache/archives/partial" "$work/unpacked"
if [[ ${#files[@]} -eq 0 ]] || ! mirror_stanza "${files[@]}" >"$work/parts/$suite.sources"; then
  echo "debian-sources.sh: no Debian archive for $suite in apt's sources (${source_list:-sources.list}, ${source_parts:-sources.list.d/}*.list, *.sources)" >&2
  exit 1
fi
if [[ $mirror_only -eq 1 ]]; then
  sed -n 's/^URIs: //p' "$work/parts/$suite.sources"
  exit 0
fi
: >"$work/status"
apt_private=(
  -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$work/parts"
  -o "Dir::Etc::Preferences=/dev/null" -o "Dir::Etc::PreferencesParts=$work/parts"
  -o "Dir::State=$work" -o "Dir::State::Lists=$work/lists" -o "Dir::State::status=$work/status"
  -o "Dir::Cache=$work/cache"
  # Files go to folders of the caller's: no switch to apt's download user.
  -o "APT::Sandbox::User=$(id -un)"
)
echo "debian-sources.sh: ${packages[*]} from $(sed -n 's/^URIs: //p' "$work/parts/$suite.sources") $suite"
apt-get -qq "${apt_private[@]}" update
(cd "$work/unpacked" && apt-get -qq "${apt_private[@]}" source "${packages[@]}" >/dev/null)

mkdir -p "$(dirname "$dest")"
rm -rf "$dest"
mv "$work/unpacked" "$dest"
for p in "${packages[@]}"; do
  echo "debian-sources.sh: $(basename "$(compgen -G "$dest/${p}_*.dsc")" .dsc) in $dest"
done
