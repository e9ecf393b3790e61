#!/usr/bin/env bash
# Builds the Debian package of torv from a build tree and proves that it holds
# the program, the manual page and the documents, that `cmake --install`
# lays out the same files, and that the package installs and runs: from an
# extracted copy always, and installed with dpkg when run as root on a
# Debian machine, removed again afterwards.
#
# Usage: deb_test.sh BUILD_DIR SOURCE_DIR VERSION
# Exits 0 on success, 1 on a failure, 77 when the tools to test with are
# missing.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 BUILD_DIR SOURCE_DIR VERSION" >&2
  exit 2
fi
build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
version=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in cpack dpkg-deb; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
[ -x "$build_dir/torv" ] || fail "$build_dir/torv is not built"

work=$(mktemp -d "${TMPDIR:-/tmp}/torv-deb-test.XXXXXX")
installed_here=no
# cpack and cmake --install both write their list of installed files into the
# build tree; the one that a real install left there is put back at the end.
manifest="$build_dir/install_manifest.txt"
if [ -e "$manifest" ]; then
  cp -p "$manifest" "$work/manifest"
fi
cleanup() {
  if [ "$installed_here" = yes ]; then
    dpkg -r torv >/dev/null || echo "could not remove the torv package again" >&2
  fi
  if [ -e "$work/manifest" ]; then
    mv "$work/manifest" "$manifest"
  else
    rm -f "$manifest"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# cpack's own work files and the package go to the temporary directory, so
# the build tree is left as it was.
echo "== cpack"
(cd "$work" && cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/out") \
  >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack could not make the package"
}
debs=("$work"/out/torv_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "expected one torv_*.deb, found: ${debs[*]}"
fi
deb=${debs[0]}
echo "made $(basename "$deb")"

echo "== control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = torv ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project is $version"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ "$(field Maintainer)" = "torv project <torv@localhost>" ] ||
  fail "Maintainer is '$(field Maintainer)'"
depends=$(field Depends)
for package in libc6 libncursesw6; do
  # A dependency is the package name, then a version in brackets, a comma or the end.
  grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: '$depends'"
done
[ -n "$(field Description)" ] || fail "no Description"

echo "== contents"
dpkg-deb -c "$deb" >"$work/contents"
expect_entry() {  # MODE_PATTERN PATH
  grep -Eq "^$1 .* \./$2\$" "$work/contents" || {
    cat "$work/contents" >&2
    fail "the package lacks $2 (as $1)"
  }
}
expect_entry '-rwxr-xr-x' 'usr/bin/torv'
expect_entry '-rw-r--r--' 'usr/share/man/man1/torv\.1(\.gz)?'
for doc in README.md sysop-guide.md sharing.md dos-paths.md; do
  expect_entry '-rw-r--r--' "usr/share/doc/torv/${doc//./\\.}"
done
# Everything goes under /usr: nothing in /usr/local, /etc or elsewhere.
if grep -Ev ' \./(usr/.*)?$' "$work/contents"; then
  fail "the package holds files outside /usr"
fi

echo "== the extracted package runs"
root="$work/root"
dpkg-deb -x "$deb" "$root"
out=$("$root/usr/bin/torv" --version) || fail "torv --version exited $?"
[ "$out" = "torv $version" ] || fail "torv --version printed '$out', expected 'torv $version'"

page=$(find "$root/usr/share/man/man1" -name 'torv.1*')
if [ "${page%.gz}" != "$page" ]; then
  packaged_page=$(gzip -dc "$page")
else
  packaged_page=$(cat "$page")
fi
[ "$packaged_page" = "$(cat "$source_dir/docs/torv.1")" ] ||
  fail "the packaged manual page is not docs/torv.1"
# The page's header names the version; it has to follow the project's.
grep -q "^\.TH TORV 1 [^ ]* \"torv $version\"" <<<"$packaged_page" ||
  fail "the manual page's .TH line does not name torv $version: $(grep '^\.TH' <<<"$packaged_page")"
if command -v groff >/dev/null; then
  warnings=$(groff -man -Tutf8 -ww "$source_dir/docs/torv.1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "groff warns about docs/torv.1: $warnings"
  # -P-cbou: plain text, without overstrikes for bold and underline.
  rendered=$(groff -man -Tutf8 -P-cbou "$source_dir/docs/torv.1" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES 'EXIT STATUS' 'SEE ALSO'; do
    grep -q "^$section\$" <<<"$rendered" || fail "the manual page has no $section section"
  done
else
  echo "groff is not installed: the manual page is not formatted"
fi
if command -v man >/dev/null; then
  found=$(MANPATH="$root/usr/share/man" man -w torv) || fail "man -w does not find the packaged page"
  [ "$found" = "$page" ] || fail "man -w found $found, not $page"
fi

echo "== cmake --install"
prefix="$work/prefix"
cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  fail "cmake --install failed"
}
for file in bin/torv share/doc/torv/sysop-guide.md; do
  [ -f "$prefix/$file" ] || fail "cmake --install did not make $file"
done
ls "$prefix"/share/man/man1/torv.1* >/dev/null 2>&1 || fail "cmake --install made no manual page"
[ -x "$prefix/bin/torv" ] || fail "the installed torv is not executable"

echo "== dpkg -i"
if [ "$(id -u)" -ne 0 ] || ! command -v dpkg >/dev/null || [ ! -f /var/lib/dpkg/status ]; then
  echo "not root on a Debian machine: the package is not installed for real"
  exit 0
fi
# Test runs of other build trees on the same machine take turns here; dpkg's
# own locks live in files inside the directory, so this lock does not meet them.
if command -v flock >/dev/null; then
  exec 9</var/lib/dpkg
  flock -w 300 9 || fail "another package test kept the machine for 5 minutes"
fi
# Empty or not-installed when dpkg has nothing of torv; anything else
# (installed, config-files, half-installed...) means that it has.
package_state() { dpkg-query -W -f='${db:Status-Status}' torv 2>/dev/null || true; }
case "$(package_state)" in
  '' | not-installed) ;;
  *)
    echo "torv is on this machine already ($(package_state)): it is left alone and not installed over"
    exit 0
    ;;
esac
installed_here=yes
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || {
  cat "$work/dpkg.log" >&2
  fail "dpkg -i failed"
}
[ "$(command -v torv)" = /usr/bin/torv ] || fail "torv is not /usr/bin/torv on the PATH"
out=$(torv --version) || fail "the installed torv --version exited $?"
[ "$out" = "torv $version" ] || fail "the installed torv --version printed '$out'"
installed_page=$(dpkg -L torv | grep '/man1/torv\.1') || fail "dpkg -L lists no manual page"
if [ ! -f "$installed_page" ]; then
  echo "the local dpkg configuration leaves manual pages out: man -w not checked"
elif command -v man >/dev/null; then
  found=$(man -w torv) || fail "man -w torv finds nothing after the install"
  [ "$found" = "$installed_page" ] || fail "man -w torv found $found, not $installed_page"
else
  echo "man-db is not installed: man -w not checked"
fi

dpkg -r torv >"$work/dpkg.log" 2>&1 || {
  cat "$work/dpkg.log" >&2
  fail "dpkg -r torv failed"
}
installed_here=no
[ ! -e /usr/bin/torv ] || fail "dpkg -r left /usr/bin/torv behind"
case "$(package_state)" in
  '' | not-installed) ;;
  *) fail "dpkg still knows torv after dpkg -r: $(package_state)" ;;
esac
echo "installed, ran and removed"
