#!/usr/bin/env bash
# x11_socket_dir_test.sh HARNESS: on a machine where no X server has run, /tmp/.X11-unix is
# missing; a compositor harness whose XWayland runs as the unprivileged uid must still start, and
# leave the folder as X servers want it (root, 1777) for every later start. One left wrong by an
# earlier run (the uid's own, 1755) is put right. Runs in a mount namespace of its own with an
# empty /tmp, so the machine's /tmp is never touched; a checkout that lies in /tmp (a clone made
# there) is put into the empty one, where the harness still finds itself and its neighbours.
set -euo pipefail
harness=$(realpath -- "$1")
if [ "${X11_SOCKET_DIR_TEST_INSIDE:-}" != 1 ]; then
  exec env X11_SOCKET_DIR_TEST_INSIDE=1 unshare -m --propagation private "$0" "$harness"
fi
checkout=
if [[ $harness == /tmp/?*/* ]]; then
  checkout=${harness#/tmp/}
  checkout=${checkout%%/*}
fi
# The working folder stays the machine's /tmp once the empty one lies over it: the checkout's
# folder is bound from there by a relative name, which mount must not make absolute (that would
# name the empty folder).
cd /tmp
mount -t tmpfs -o mode=1777 tmpfs /tmp
if [ -n "$checkout" ]; then
  mkdir -- "/tmp/$checkout"
  mount --no-canonicalize --rbind -- "$checkout" "/tmp/$checkout"
fi
cd /

status=0
start() {
  local what=$1 out
  if ! out=$("$harness" sh -c 'xprop -root _NET_SUPPORTED >/dev/null && echo "X answered on $DISPLAY"' 2>&1); then
    echo "FAIL ($what): the compositor's X server did not come up; the harness said:" >&2
    echo "$out" >&2
    status=1
    return
  fi
  local got
  got=$(stat -c '%U %a' /tmp/.X11-unix)
  if [ "$got" != "root 1777" ]; then
    echo "FAIL ($what): /tmp/.X11-unix expected owned by root with mode 1777, saw '$got'" >&2
    status=1
    return
  fi
  echo "ok ($what): $out; /tmp/.X11-unix is $got"
}

[ ! -e /tmp/.X11-unix ] || { echo "FAIL: /tmp/.X11-unix already there in a fresh /tmp" >&2; exit 1; }
start "folder absent"
rm -rf /tmp/.X11-unix
mkdir -m 1755 /tmp/.X11-unix
chown 65534:65534 /tmp/.X11-unix
start "folder left as the test uid's, 1755"
exit $status
