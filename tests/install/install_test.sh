#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed programs as a user of that
# installation would: no STRANDEL_HOME, a home and configuration folder of their own. The installed
# strandel-cli must find the shipped catalogue in share/strandel/ (its tree names the sections as the
# build's does), a catalogue of the user's own in ~/.config/strandel/ must win, and nothing may be
# written into the installation. With the editor built, the installed strandel must start offscreen, and
# (with xvfb-run and xdotool) close on Ctrl+X with its settings in ~/.config/strandel.
#
#   install_test.sh CMAKE BUILD_DIR CORPUS_DIR GUI(0|1)
set -euo pipefail
cmake_cmd=$1 build=$2 corpus=$3 gui=$4

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

prefix="$tmp/prefix with blank"
"$cmake_cmd" --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "install failed"; }

for f in bin/strandel-cli share/strandel/RW_Secs.ini share/strandel/readme.txt \
         share/applications/strandel.desktop share/mime/packages/strandel.xml \
         share/icons/hicolor/scalable/apps/strandel.svg share/man/man1/strandel-cli.1.gz share/man/man1/strandel.1.gz \
         share/doc/strandel/copyright share/doc/strandel/changelog.gz; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ "$gui" = 1 ] && { [ -x "$prefix/bin/strandel" ] || fail "bin/strandel is not installed"; }
grep -qx 'Exec=strandel %f' "$prefix/share/applications/strandel.desktop" || fail "the desktop entry does not run strandel %f"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/strandel.desktop" || fail "the installed desktop entry is not valid"
fi
ls -A "$prefix/bin" | sort >"$tmp/bin.before"

# The MIME types, merged with the system's as a package's postinst trigger merges them. A tool that types
# a file by its name first (xdg-mime without a desktop runs File::MimeInfo's mimetype, which takes the
# first glob of the weight-sorted list) must call a .dff a model, which needs our glob weighed above
# DSDIFF's; gio, which reads the first bytes, must still call a DSDIFF file audio.
for tool in update-mime-database xdg-mime mimetype gio; do
  command -v $tool >/dev/null || fail "$tool is not installed (scripts/deps installs it)"
done
mkdir -p "$tmp/mime/share/mime/packages" "$tmp/mime/home" "$tmp/samples"
cp /usr/share/mime/packages/*.xml "$prefix/share/mime/packages/strandel.xml" "$tmp/mime/share/mime/packages/"
update-mime-database "$tmp/mime/share/mime" >/dev/null 2>&1 || fail "update-mime-database failed on the installed MIME types"
cp "$corpus/gtasa_lamppost1.dff" "$tmp/samples/model.dff"
cp "$corpus/gta3mod_hud.txd" "$tmp/samples/textures.txd"
printf '\x1b\0\0\0\0\0\0\0\xff\xff\x03\x10' >"$tmp/samples/walk.anm"
printf 'FRM8\0\0\0\0\0\0\0\x04DSD ' >"$tmp/samples/audio.dff"
mime_of() { # TOOL FILE
  if [ "$1" = xdg-mime ]; then
    env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
        XDG_DATA_HOME="$tmp/mime/home" XDG_DATA_DIRS="$tmp/mime/share" xdg-mime query filetype "$2"
  else
    XDG_DATA_HOME="$tmp/mime/home" XDG_DATA_DIRS="$tmp/mime/share" gio info -a standard::content-type "$2" \
      | sed -n 's/^ *standard::content-type: //p'
  fi
}
while read -r tool sample want; do
  got=$(mime_of "$tool" "$tmp/samples/$sample" 2>/dev/null) || true
  [ "$got" = "$want" ] || fail "$tool calls $sample '$got', not $want"
done <<'EOF'
xdg-mime model.dff    application/x-renderware-dff
xdg-mime textures.txd application/x-renderware-txd
xdg-mime walk.anm     application/x-renderware-anm
gio      model.dff    application/x-renderware-dff
gio      textures.txd application/x-renderware-txd
gio      walk.anm     application/x-renderware-anm
gio      audio.dff    audio/x-dff
EOF
echo "installed MIME types: xdg-mime and gio call the RenderWare files by their types, gio a DSDIFF file audio"

unset STRANDEL_HOME XDG_DATA_HOME
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$HOME" && mkdir -m 0700 "$XDG_RUNTIME_DIR"
file="$corpus/gtasa_lamppost1.dff"
[ -f "$file" ] || fail "no corpus file $file"

# The shipped catalogue, found from bin/ through ../share/strandel/.
(cd "$tmp" && "$prefix/bin/strandel-cli" tree "$file") >"$tmp/installed.txt" 2>"$tmp/installed.err" || fail "installed strandel-cli tree failed"
STRANDEL_HOME="$build" "$build/strandel-cli" tree "$file" >"$tmp/built.txt" 2>/dev/null
cmp -s "$tmp/installed.txt" "$tmp/built.txt" || { diff "$tmp/installed.txt" "$tmp/built.txt" | head; fail "the installed tree differs from the build's"; }
head -n 1 "$tmp/installed.txt" | grep -q '^Clump  (' || fail "the shipped catalogue was not found: $(head -n 1 "$tmp/installed.txt")"

# Both programs say their version, the same one (the build's), and nothing else.
cli_version=$("$prefix/bin/strandel-cli" --version) || fail "installed strandel-cli --version failed"
[[ $cli_version =~ ^strandel-cli\ [0-9]+\.[0-9]+ ]] || fail "strandel-cli --version said '$cli_version'"
if [ "$gui" = 1 ]; then
  gui_version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/strandel" --version) || fail "installed strandel --version failed"
  [ "${gui_version#strandel }" = "${cli_version#strandel-cli }" ] || fail "strandel --version said '$gui_version', strandel-cli '$cli_version'"
fi

# A catalogue of the user's own in the settings folder wins.
mkdir -p "$XDG_CONFIG_HOME/strandel"
printf '[SectionTypes]\r\n10=My Clump\r\n' >"$XDG_CONFIG_HOME/strandel/RW_Secs.ini"
"$prefix/bin/strandel-cli" tree "$file" 2>/dev/null | head -n 1 | grep -q '^My Clump  (' || fail "the user's own catalogue was not used"
rm -r "$XDG_CONFIG_HOME/strandel"

if [ "$gui" = 1 ]; then
  # The editor runs until it is closed: still running after a few seconds, it started with its file.
  status=0
  QT_QPA_PLATFORM=offscreen timeout 5 "$prefix/bin/strandel" "$file" >"$tmp/gui.log" 2>&1 || status=$?
  [ "$status" = 124 ] || { cat "$tmp/gui.log"; fail "the installed strandel ended with status $status instead of running"; }
  echo "installed strandel ran offscreen for 5 s"

  # Without a display it says why and ends with status 1 (not Qt's abort).
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 10 "$prefix/bin/strandel" "$file" >"$tmp/nodisplay.log" 2>&1 || status=$?
  [ "$status" = 1 ] && grep -q 'platform plugin' "$tmp/nodisplay.log" \
    || { cat "$tmp/nodisplay.log"; fail "without a display the installed strandel ended with status $status"; }

  # Under a virtual X server the editor is closed as a user closes it (Exit, Ctrl+X): it writes its
  # settings into the configuration folder, which it makes.
  if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
    export prefix file tmp
    # On an X display the editor loads the system's OpenGL driver and D-Bus; what they keep at exit
    # (some of it in a driver already unloaded, which no suppression can name) is no leak of ours.
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    status=0
    timeout 60 xvfb-run -a -s "-screen 0 800x650x24" bash -c '
      "$prefix/bin/strandel" "$file" >"$tmp/x11.log" 2>&1 & pid=$!
      wid=$(timeout 30 xdotool search --sync --onlyvisible --name Strandel | head -n 1)
      [ -n "$wid" ] || { echo "no window"; kill $pid; exit 1; }
      # A key sent while the window is still starting up can be lost (no window manager hands out the
      # focus here): press again until it has closed, for up to ten seconds.
      for try in $(seq 10); do
        xdotool windowfocus "$wid" key ctrl+x 2>/dev/null
        for i in $(seq 10); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
        kill -0 $pid 2>/dev/null || break
      done
      if kill -0 $pid 2>/dev/null; then echo "still running after Ctrl+X"; kill $pid; exit 1; fi
      wait $pid' >"$tmp/xvfb.log" 2>&1 || status=$?
    [ "$status" = 0 ] || { cat "$tmp/xvfb.log" "$tmp/x11.log"; fail "closing the installed strandel failed ($status)"; }
    [ -f "$XDG_CONFIG_HOME/strandel/Strandel.ini" ] || fail "the settings were not written to $XDG_CONFIG_HOME/strandel"
    echo "installed strandel closed with Ctrl+X and wrote its settings into $XDG_CONFIG_HOME/strandel"
  fi
fi

ls -A "$prefix/bin" | sort | cmp -s - "$tmp/bin.before" || fail "something was written into the installation's bin folder"
echo "install test: the installed programs found their files"
