#!/usr/bin/env bash
# Fetches the source of the distribution's pugixml, the version installed, from the distribution's
# source packages and unpacks it below DIR; prints the unpacked folder. The fuzz build compiles the
# XML parser from it, so that libFuzzer sees the parser's branches as well as ours.
# Neither apt's configuration nor the machine's package lists are touched: the source lists are
# read into DIR, from the machine's own package sources.
#   usage: tools/pugixml-source.sh DIR
set -euo pipefail
dir=$(mkdir -p "$1" && cd "$1" && pwd)
version=$(dpkg-query -W -f='${source:Version}' libpugixml-dev 2>/dev/null) || { echo "libpugixml-dev is not installed" >&2; exit 1; }
upstream=${version#*:}; upstream=${upstream%-*}
src="$dir/pugixml-$upstream"
if [ -f "$src/src/pugixml.cpp" ]; then echo "$src"; exit 0; fi

apt="$dir/apt"
rm -rf "$apt"; mkdir -p "$apt/parts" "$apt/lists/partial" "$apt/cache/archives/partial"
# The machine's binary package sources, as source package sources.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt/parts/$(basename "$f")"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" >"$apt/parts/$(basename "$f").list"
done
options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/parts" -o Dir::State::Lists="$apt/lists"
         -o Dir::Cache="$apt/cache" -o APT::Sandbox::User=root -qq)
apt-get "${options[@]}" update >&2
(cd "$dir" && apt-get "${options[@]}" source --download-only "pugixml=$version" >&2)
tar -xf "$dir/pugixml_$upstream".orig.tar.* -C "$dir"
[ -f "$src/src/pugixml.cpp" ] || { echo "the source of pugixml $version did not unpack as expected" >&2; exit 1; }
rm -rf "$apt"
echo "$src"
