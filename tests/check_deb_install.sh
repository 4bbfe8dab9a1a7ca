#!/bin/sh
# sh check_deb_install.sh PACKAGE.deb
# Installs the Debian package for real, as a user does, checks that sum_report then runs from PATH
# and that man finds and shows its page, and removes the package again. It changes the system, so
# it is no CTest test: CI runs it, as root, on a machine that is thrown away after.
set -u
fail() {
	echo "FAIL $*" >&2
	exit 1
}
deb=$1
[ "$(id -u)" = 0 ] || fail "dpkg -i: expected to run as root, got user $(id -un)"
[ -f "$deb" ] || fail "package: expected a file, got \"$deb\""
version=$(dpkg-deb -f "$deb" Version) || fail "dpkg-deb -f $deb: expected the control fields"
work=$(mktemp -d) || exit 1
trap 'dpkg -r sum-report >/dev/null 2>&1; rm -rf "$work"' EXIT

# Minimal images (Docker's slim ones) may tell dpkg to leave manual pages out; this one is wanted.
dpkg --path-include=/usr/share/man/man1/sum_report.1.gz -i "$deb" >"$work/dpkg" 2>&1 ||
	fail "dpkg -i $deb: expected status 0, got: $(cat "$work/dpkg")"
where=$(command -v sum_report) || fail "sum_report: expected it on PATH, got nothing"
[ "$where" = /usr/bin/sum_report ] ||
	fail "sum_report on PATH: expected /usr/bin/sum_report, got $where"
printf '10\n' | sum_report >"$work/out" 2>"$work/err"
status=$?
printf '25 20 5\n25' >"$work/expected"
if [ $status -ne 0 ] || [ -s "$work/err" ] || ! cmp -s "$work/expected" "$work/out"; then
	fail "sum_report on input \"10\\n\": expected \"25 20 5\\n25\" and status 0," \
		"got \"$(cat "$work/out")\", status $status and standard error \"$(cat "$work/err")\""
fi
echo "sum_report from PATH: $where: $(tr '\n' ' ' <"$work/out")"

page=$(man -w sum_report 2>&1)
[ "$page" = /usr/share/man/man1/sum_report.1.gz ] ||
	fail "man -w sum_report: expected /usr/share/man/man1/sum_report.1.gz, got \"$page\""
MANWIDTH=80 man -P cat sum_report >"$work/page" 2>&1
if ! grep -q "^SYNOPSIS" "$work/page" || ! grep -q "sum_report $version" "$work/page"; then
	fail "man sum_report: expected the page, with SYNOPSIS and \"sum_report $version\"," \
		"got \"$(head -c 500 "$work/page")\""
fi
echo "man sum_report: $page: $(tail -n 1 "$work/page" | tr -s ' ')"

dpkg -r sum-report >"$work/dpkg" 2>&1 || fail "dpkg -r sum-report: $(cat "$work/dpkg")"
[ ! -e /usr/bin/sum_report ] && [ ! -e /usr/share/man/man1/sum_report.1.gz ] ||
	fail "dpkg -r sum-report: expected the program and its page gone, got them still there"
echo "dpkg -r sum-report: removed"
