#!/usr/bin/env bash
# Builds the Debian package of torv from a build tree and proves that it holds
# the program, the manual page, the documents, the copyright and the
# changelog, that lintian finds nothing in it, that `cmake --install` lays out
# the same files with working references between them, and that the package
# installs and runs: from an extracted copy always, and installed with dpkg
# when run as root on a Debian machine, removed again afterwards. The uninstall
# of a `cmake --install` is run after cpack, which rewrites CMake's own install
# manifest, and must remove that install's files and nothing of the package.
#
# Usage: deb_test.sh BUILD_DIR SOURCE_DIR VERSION MAINTAINER HARDENED
# HARDENED is ON when the tree builds torv with every hardening flag.
# Exits 0 on success, 1 on a failure, 77 when the tools to test with are
# missing (without lintian, after every other check has passed).
set -euo pipefail

if [ $# -ne 5 ]; then
  echo "usage: $0 BUILD_DIR SOURCE_DIR VERSION MAINTAINER HARDENED" >&2
  exit 2
fi
build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
version=$3
maintainer=$4
hardened=$5

# The lintian tags that the package is allowed to have, each with its reason.
# A package from a hardened tree may have none: every tag that lintian gives
# a package made by cpack was fixed (copyright, changelog.gz, the maintainer's
# address, the hardening flags, the .comment section). A tag added here must
# say why it stays.
allowed_tags=()
# A tree built without the hardening (the sanitizer build, a Debug build,
# TORV_HARDENING=OFF) packs a program without it; no package is made from
# such a tree to be handed out.
if [ "$hardened" != ON ]; then
  allowed_tags+=(hardening-no-bindnow hardening-no-fortify-functions)
fi
# lintian's spelling check reads every run of letters in the program, also the
# pieces a compiler cuts string literals into, and the library's own texts.
# These words are allowed, each for its reason; any other word it finds fails.
allowed_spellings=(
  # nlohmann-json's binary-format reader, which json::sax_parse links because it
  # picks the format at run time; an unoptimised build keeps its messages. torv
  # reads JSON text only, so none of them is ever shown.
  dimentional
  # "character " of torv's "character U+00FF is not in code page 437", which an
  # optimising build lays out as an eight-byte piece and a byte beside it.
  characte
)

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
# cpack and cmake --install write their lists of installed files into the
# build tree; the ones that a real install left there are put back at the end.
manifests=(install_manifest.txt torv_install_manifest.txt)
for name in "${manifests[@]}"; do
  if [ -e "$build_dir/$name" ]; then
    cp -p "$build_dir/$name" "$work/$name"
  fi
done
cleanup() {
  if [ "$installed_here" = yes ]; then
    dpkg -r torv >/dev/null || echo "could not remove the torv package again" >&2
  fi
  for name in "${manifests[@]}"; do
    if [ -e "$work/$name" ]; then
      mv "$work/$name" "$build_dir/$name"
    else
      rm -f "$build_dir/$name"
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Installed first and packaged after, the order in which cpack's rewrite of
# install_manifest.txt would make an uninstall remove the package's files. The
# hyphen in the prefix must come out as \- in the manual page.
echo "== cmake --install"
prefix="$work/local-prefix"
env -u DESTDIR cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  fail "cmake --install failed"
}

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
[ "$(field Maintainer)" = "$maintainer" ] ||
  fail "Maintainer is '$(field Maintainer)', the build tree has '$maintainer'"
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
docs=(README.md sysop-guide.md sharing.md dos-paths.md reliability.md performance.md formats.md
  security.md copyright changelog.gz)
for doc in "${docs[@]}"; do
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

echo "== copyright and changelog"
copyright="$root/usr/share/doc/torv/copyright"
[ "$(head -n 1 "$copyright")" = \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file is not in Debian's machine-readable format: $(head -n 1 "$copyright")"
holder=$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")
[ -n "$holder" ] || fail "LICENSE has no 'Copyright (c)' line"
grep -qx "Copyright: $holder" "$copyright" || fail "the copyright file does not name '$holder'"
grep -qx "License: Expat" "$copyright" || fail "the copyright file names no Expat (MIT) licence"
# The licence paragraph, undone from its one-blank indent and " ." lines, is
# LICENSE after its copyright line.
sed -n '/^License: Expat$/h; /^License: Expat$/!H; ${x; p}' "$copyright" | sed '1d; s/^ //; s/^\.$//' \
  >"$work/licence-text"
sed '1,/^Copyright (c) /d' "$source_dir/LICENSE" | sed '/./,$!d' >"$work/licence-expected"
diff -u "$work/licence-expected" "$work/licence-text" >&2 ||
  fail "the copyright file's licence text is not the one in LICENSE"
# The newest entry of the changelog is this version's.
first_entry=$(gzip -dc "$root/usr/share/doc/torv/changelog.gz" | sed -n 1p)
[[ "$first_entry" == "torv ($version) "* ]] ||
  fail "the changelog's newest entry is '$first_entry', not torv ($version): add an entry to cmake/debian/changelog"

echo "== lintian"
lintian_missing=no
if command -v lintian >/dev/null; then
  # Every level, the experimental and pedantic tags too; lintian's own exit
  # status counts errors only.
  lintian -E -I --pedantic --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
  # A spelling tag of an allowed word is no tag: its line is dropped before the
  # tags are counted.
  spelling_allowed="^$"
  for word in "${allowed_spellings[@]}"; do
    spelling_allowed="$spelling_allowed|^[EWIPX]: torv: spelling-error-in-binary $word "
  done
  grep -Ev "$spelling_allowed" "$work/lintian.log" >"$work/lintian-counted.log" || true
  tags=$(awk '$1 ~ /^[EWIPX]:$/ && $2 == "torv:" { print $3 }' "$work/lintian-counted.log" | sort -u)
  unexpected=()
  for tag in $tags; do
    allowed=no
    for known in "${allowed_tags[@]}"; do
      [ "$tag" = "$known" ] && allowed=yes
    done
    [ "$allowed" = yes ] || unexpected+=("$tag")
  done
  if [ ${#unexpected[@]} -ne 0 ]; then
    grep -E '^[EWIPX]: ' "$work/lintian-counted.log" >&2
    fail "lintian tags the package: ${unexpected[*]}"
  fi
  echo "lintian: no tags beyond the allowed ones (${allowed_tags[*]:-none})"
else
  lintian_missing=yes
  echo "lintian is not installed: the package is not checked by it"
fi

echo "== the cmake --install tree"
for file in bin/torv share/doc/torv/sysop-guide.md share/doc/torv/copyright; do
  [ -f "$prefix/$file" ] || fail "cmake --install did not make $file"
done
[ -x "$prefix/bin/torv" ] || fail "the installed torv is not executable"
docdir="$prefix/share/doc/torv"
# The installed README's links and the documents it names are there beside it.
readme="$docdir/README.md"
while read -r target; do
  case "$target" in
    http://* | https://* | '#'*) continue ;;
  esac
  [ -e "$docdir/$target" ] || fail "the installed README links $target, which is not installed"
done < <(grep -o '](\([^)]*\))' "$readme" | sed 's/^](//; s/)$//')
while read -r doc; do
  [ -e "$docdir/$doc" ] || fail "the installed README names $doc, which is not installed"
done < <(grep -o '`[A-Za-z0-9_.-]*\.md`' "$readme" | tr -d '`')
# The manual page names the documents where this install put them.
installed_page=$(find "$prefix/share/man/man1" -name 'torv.1*')
[ -n "$installed_page" ] || fail "cmake --install made no manual page"
if [ "${installed_page%.gz}" != "$installed_page" ]; then
  gzip -dc "$installed_page" >"$work/installed-page"
else
  cp "$installed_page" "$work/installed-page"
fi
# The page puts \: (a place to break the line) behind each slash of the directory.
sed 's/\\://g' "$work/installed-page" >"$work/installed-page-paths"
if grep -n '/usr/share/doc/torv' "$work/installed-page-paths" >&2; then
  fail "the manual page installed into $prefix names /usr/share/doc/torv"
fi
named=$(grep -o "${docdir//-/\\\\-}/[^ ,]*" "$work/installed-page-paths" | sed 's/\\-/-/g' | sort -u) || true
[ -n "$named" ] || fail "the manual page installed into $prefix names no document in $docdir"
for path in $named; do
  [ -f "$path" ] || fail "the installed manual page names $path, which is not installed"
done
if command -v groff >/dev/null; then
  warnings=$(groff -man -Tutf8 -ww "$work/installed-page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "groff warns about the manual page installed into $prefix: $warnings"
fi

# After cpack, install_manifest.txt lists the package's paths; the uninstall
# goes by torv_install_manifest.txt, which only the install above wrote. It
# must leave no file of the install behind and, when the package is installed
# too, take nothing of it.
check_uninstall() {
  echo "== uninstall after cmake --install and cpack"
  cmake -P "$build_dir/torv_uninstall.cmake" >"$work/uninstall.log" 2>&1 || {
    cat "$work/uninstall.log" >&2
    fail "the uninstall failed"
  }
  left=$(find "$prefix" ! -type d)
  [ -z "$left" ] || fail "the uninstall left files behind: $left"
  [ ! -e "$docdir" ] || fail "the uninstall left the empty $docdir"
  if [ "$installed_here" = yes ]; then
    dpkg --verify torv >&2 || fail "the uninstall took files of the installed package"
  fi
  echo "uninstalled, the package left alone"
}

# Exits with the test's result: skipped when lintian could not check.
finish() {
  if [ "$lintian_missing" = yes ]; then
    echo "SKIP: lintian is not installed; every other check passed"
    exit 77
  fi
  exit 0
}

echo "== dpkg -i"
if [ "$(id -u)" -ne 0 ] || ! command -v dpkg >/dev/null || [ ! -f /var/lib/dpkg/status ]; then
  echo "not root on a Debian machine: the package is not installed for real"
  check_uninstall
  finish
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
    check_uninstall
    finish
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

check_uninstall
[ -x /usr/bin/torv ] || fail "the uninstall removed /usr/bin/torv of the package"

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
finish
