#!/bin/sh
# Keeps one Wine server running while the tests or the benchmark run under Wine (WINEPREFIX), so
# that a run of the program starts in a tenth of a second rather than in three, and has Wine make
# its prefix, with the messages it writes then, before any test looks at standard error. start
# takes the Wine loader that runs them (wine, or the 64-bit wine64), so that the prefix is made
# for it.
case "$1" in
start)
	mkdir -p "$WINEPREFIX" &&
		wineserver -p </dev/null >/dev/null 2>&1 &&
		"${2:-wine}" cmd /c exit </dev/null >/dev/null 2>&1
	;;
stop)
	wineserver -k </dev/null >/dev/null 2>&1
	exit 0
	;;
*)
	echo "usage: wine_session.sh start [WINE] | stop" >&2
	exit 2
	;;
esac
