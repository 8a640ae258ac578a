#!/usr/bin/env bash
# run-in-temp-home.sh COMMAND...: runs COMMAND with HOME set to a fresh folder holding an XDG
# user-dirs file (Documents and Downloads set, Desktop switched off, Music absent).
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config" "$home/Docs" "$home/Down" "$home/dev"
cat >"$home/.config/user-dirs.dirs" <<'DIRS'
XDG_DOCUMENTS_DIR="$HOME/Docs"
XDG_DESKTOP_DIR="$HOME/"
XDG_DOWNLOAD_DIR="$HOME/Down"
DIRS
HOME="$home" XDG_CONFIG_HOME="$home/.config" "$@"
