#!/usr/bin/env bash
# The Debian package that `make deb` makes, made here by CPack from the
# build directory under test into a temporary one: its fields, its files
# and the program it holds.
# Usage: deb_test.bash BUILD_DIR SOURCE_DIR
set -u
build=$1
source=$2

tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  printf 'FAIL: %s\n' "$*"
  failures=$((failures + 1))
}

if ! (cd "$build" && cpack -G DEB -B "$tmp/out") >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  fail "cpack did not make the package"
  exit 1
fi
debs=("$tmp"/out/*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
  fail "expected one package, found: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}

# Its files, and nothing else but their directories.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort)
expected=$(printf '%s\n' ./usr/bin/varnock ./usr/share/bash-completion/completions/varnock \
  ./usr/share/man/man1/varnock.1 | sort)
[[ $files == "$expected" ]] || fail "the package holds:" $'\n'"$files"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == varnock ]] || fail "Package: $(field Package)"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Depends) == *libc6* ]] || fail "Depends: $(field Depends)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Description) == *FILEAREA.CTL* ]] || fail "Description: $(field Description)"

# The packaged program runs and is of the package's version; the manual
# page and the completion are those of the source tree.
dpkg-deb -x "$deb" "$tmp/root" || fail "dpkg-deb -x failed"
version=$("$tmp/root/usr/bin/varnock" --version 2>&1)
[[ $version == "varnock $(field Version)" ]] || fail "--version gave: $version"
cmp -s "$tmp/root/usr/share/man/man1/varnock.1" "$source/doc/varnock.1" ||
  fail "the manual page differs from doc/varnock.1"
cmp -s "$tmp/root/usr/share/bash-completion/completions/varnock" "$source/completion/varnock.bash" ||
  fail "the completion differs from completion/varnock.bash"

exit $((failures > 0))
