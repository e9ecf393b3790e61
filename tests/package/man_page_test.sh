#!/usr/bin/env bash
# Installs the manual page as `cmake --install` makes it, with the documentation
# directory of each prefix put into it, and formats it as man does: groff with
# every warning on (-ww) at several line lengths, and man-db itself when it is
# installed. A warning fails the test: a page that formats cleanly under the
# Debian package's /usr can still leave a line that cannot be filled under
# /usr/local or /opt, once a longer path stands where /usr/share/doc/torv was.
#
# Usage: man_page_test.sh BUILD_DIR
# Exits 0 on success, 1 on a failure, 77 when groff is not installed.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build_dir=$(cd "$1" && pwd)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if ! command -v groff >/dev/null; then
  echo "SKIP: groff is not installed"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/torv-man-page-test.XXXXXX")
# An install writes its list of files into the build tree; one that a real
# install left there is put back at the end.
manifest="$build_dir/install_manifest.txt"
if [ -e "$manifest" ]; then
  cp -p "$manifest" "$work/install_manifest.txt"
fi
cleanup() {
  if [ -e "$work/install_manifest.txt" ]; then
    cp -p "$work/install_manifest.txt" "$manifest"
  else
    rm -f "$manifest"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The usual prefixes, and longer ones whose paths fill a line or more.
prefixes=(
  /usr
  /usr/local
  /opt
  /opt/torv
  /home/sysop/.local
  /srv/quillmar/tools/torv-2.1.0
  /srv/quillmar-bulletin-board/maintenance-programs/conference-editor/torv-2.1.0
)
n=0
for prefix in "${prefixes[@]}"; do
  n=$((n + 1))
  stage="$work/stage-$n"
  DESTDIR="$stage" cmake --install "$build_dir" --prefix "$prefix" >"$work/install-$n.log" 2>&1 || {
    cat "$work/install-$n.log" >&2
    fail "cmake --install --prefix $prefix failed"
  }
  page=$(find "$stage$prefix" -path '*/man1/torv.1*' -type f)
  [ -n "$page" ] || fail "the install into $prefix made no manual page"
  if [ "${page%.gz}" != "$page" ]; then
    gzip -dc "$page" >"$work/torv.1"
  else
    cp "$page" "$work/torv.1"
  fi
  # The page must name this prefix's documents, or the test proves nothing.
  # Through a file: grep -q ends at its first match, and under pipefail the sed it leaves
  # writing would fail the test by its SIGPIPE.
  sed 's/\\://g; s/\\-/-/g' "$work/torv.1" >"$work/torv.1.text"
  grep -qF "$prefix/share/doc/torv/sysop-guide.md" "$work/torv.1.text" ||
    fail "the manual page installed into $prefix does not name $prefix/share/doc/torv"
  for width in 60 78 100 132; do
    warnings=$(groff -man -Tutf8 -ww -rLL="${width}n" "$work/torv.1" 2>&1 >/dev/null)
    [ -z "$warnings" ] ||
      fail "groff warns about the manual page installed into $prefix, $width columns: $warnings"
  done
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$work/torv.1" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man -l warns about the manual page installed into $prefix: $warnings"
  fi
  echo "$prefix: no warnings"
done
