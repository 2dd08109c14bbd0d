#!/usr/bin/env bash
# Builds the Debian package (Release, without tests, configured for /usr, in
# build-package/ or PACKAGE_BUILD_DIR) with `cpack -G DEB`, then checks what
# it holds: the program, the message catalogues, the static libraries, the
# headers and the CMake package (everything `cmake --install` puts under the
# prefix), the systemd unit, the sysusers.d file, the settings in
# /etc/fastatus (mode 0640, commented examples only), the conffiles and
# maintainer scripts and the control fields. It verifies the unit with
# systemd-analyze where that exists, runs the program inside with --help and
# builds and runs the example caller of examples/ against the library inside.
# Every missing piece is listed; the exit status is 1 if there is any.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${PACKAGE_BUILD_DIR:-build-package}

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DFASTATUS_TESTS=OFF \
  -DFASTATUS_BENCHMARKS=OFF -DFASTATUS_FUZZ=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
rm -f "$build_dir"/fastatus_*.deb
if ! (cd "$build_dir" && cpack -G DEB) >"$build_dir/cpack.log" 2>&1; then
  cat "$build_dir/cpack.log" >&2
  exit 1
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
deb="$build_dir/fastatus_${version}-1_$(dpkg --print-architecture).deb"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "package: $*" >&2
  failures=$((failures + 1))
}

if [ ! -f "$deb" ]; then
  fail "cpack made no $deb"
  exit 1
fi
echo "package: $deb"

# What the package holds: "MODE PATH" lines, paths without the leading ".".
dpkg-deb -c "$deb" | awk '{ sub(/^\./, "", $6); print $1, $6 }' >"$scratch/contents"
cut -d' ' -f2 "$scratch/contents" >"$scratch/paths"
has() { grep -qxF -- "$1" "$scratch/paths"; }
has_like() { grep -qxE -- "$1" "$scratch/paths"; }

# Everything a plain install puts under /usr is in the package.
DESTDIR="$scratch/plain" cmake --install "$build_dir" >/dev/null
(cd "$scratch/plain" && find . ! -type d | sed 's/^\.//') >"$scratch/plain-files"
[ -s "$scratch/plain-files" ] || fail "a plain install of $build_dir installed nothing"
while read -r file; do
  has "$file" || fail "missing $file (installed by cmake --install)"
done <"$scratch/plain-files"

# The pieces by name, so that a change to the install rules cannot drop one
# unnoticed.
has /usr/bin/fastatus || fail "missing /usr/bin/fastatus"
for po in locale/*.po; do
  lang=$(basename "$po" .po)
  has "/usr/share/fastatus/locale/$lang/LC_MESSAGES/qix.mo" || fail "missing the $lang catalogue"
done
has /usr/include/fastatus/fastatus.h || fail "missing the header fastatus/fastatus.h"
for file in fastatusConfig.cmake fastatusConfigVersion.cmake fastatusTargets.cmake; do
  has_like "/usr/lib/([^/]+/)?cmake/fastatus/$file" || fail "missing the CMake package's $file"
done
for layer in values runtime ado providers interfaces data services components status usecases; do
  has_like "/usr/lib/([^/]+/)?libfastatus_$layer\\.a" || fail "missing libfastatus_$layer.a"
done
has /usr/lib/systemd/system/fastatus.service || fail "missing the unit fastatus.service"
has /usr/lib/sysusers.d/fastatus.conf || fail "missing the sysusers.d file"
grep -q -- '^-rw-r----- /etc/fastatus/fastatus.env$' "$scratch/contents" ||
  fail "missing /etc/fastatus/fastatus.env with mode 0640"
if grep -Ev '^/(usr|etc)/' "$scratch/paths" | grep -Ev '^/?$' >"$scratch/stray"; then
  fail "files outside /usr and /etc: $(tr '\n' ' ' <"$scratch/stray")"
fi
if grep -q '^/usr/local/' "$scratch/paths"; then
  fail "files under /usr/local"
fi

# Control: fields, conffiles, maintainer scripts.
dpkg-deb -I "$deb" >"$scratch/info"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = fastatus ] || fail "Package is '$(field Package)', not fastatus"
case "$(field Version)" in
"$version"-*) ;;
*) fail "Version $(field Version) is not the project's $version" ;;
esac
[ -n "$(field Maintainer)" ] || fail "no Maintainer field"
depends=$(field Depends)
for needed in libc6 libstdc++6 adduser; do
  grep -qw -- "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
dpkg-deb -e "$deb" "$scratch/control"
if [ -f "$scratch/control/conffiles" ]; then
  grep -qx /etc/fastatus/fastatus.env "$scratch/control/conffiles" ||
    fail "conffiles does not list /etc/fastatus/fastatus.env"
else
  fail "no conffiles"
fi
for script in postinst prerm postrm; do
  if [ -x "$scratch/control/$script" ]; then
    sh -n "$scratch/control/$script" || fail "$script does not parse"
  else
    fail "no executable $script"
  fi
done
grep -q systemd-sysusers "$scratch/control/postinst" 2>/dev/null ||
  fail "the postinst does not create the user"

# The files themselves.
dpkg-deb -x "$deb" "$scratch/root"
root="$scratch/root"
if [ -f "$root/etc/fastatus/fastatus.env" ] &&
   grep -Ev '^[[:space:]]*(#|$)' "$root/etc/fastatus/fastatus.env" >"$scratch/settings"; then
  fail "the settings file sets something (commented examples only): $(cat "$scratch/settings")"
fi
unit="$root/usr/lib/systemd/system/fastatus.service"
if [ -f "$unit" ]; then
  exec_start=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")
  [ -x "$root$exec_start" ] || fail "the unit starts $exec_start, which the package lacks"
  for setting in Type=simple User=fastatus StateDirectory=fastatus \
                 WorkingDirectory=/var/lib/fastatus Restart=on-failure \
                 EnvironmentFile=-/etc/fastatus/fastatus.env NoNewPrivileges=yes \
                 ProtectSystem=strict ProtectHome=yes PrivateTmp=yes; do
    grep -qx -- "$setting" "$unit" || fail "the unit lacks $setting"
  done
  if command -v systemd-analyze >/dev/null; then
    # Verified inside the unpacked package (so that ExecStart's program is
    # found), with the host's own units beside it for the targets it names.
    cp -an /usr/lib/systemd/system/. "$root/usr/lib/systemd/system/" 2>/dev/null || true
    if ! systemd-analyze verify --root="$root" fastatus.service >"$scratch/verify" 2>&1 ||
       [ -s "$scratch/verify" ]; then
      fail "systemd-analyze verify: $(cat "$scratch/verify")"
    fi
    if ! systemd-analyze security --offline=true --root="$root" --threshold=20 \
         "$unit" >"$scratch/security" 2>&1; then
      fail "the unit's exposure is over 2.0: $(tail -1 "$scratch/security")"
    fi
  else
    echo "package: systemd-analyze is missing; the unit is not verified" >&2
  fi
fi

# The program inside runs (cpack has refused a build that would look for its
# catalogues outside /usr/share/fastatus/locale), and has the unit's command.
program="$root/usr/bin/fastatus"
if [ -x "$program" ]; then
  "$program" --help >"$scratch/help" 2>&1 || fail "fastatus --help fails: $(cat "$scratch/help")"
  if grep -qE '^ +serve( |$)' "$scratch/help"; then
    "$program" serve --help 2>&1 | grep -q -- --listen || fail "fastatus serve has no --listen"
  else
    echo "package: this program has no serve command yet; the unit's command is not checked" >&2
  fi
fi

# The library inside: the example caller builds against it and runs on a new
# database made by the program inside.
prefix="$root/usr"
if cmake -S examples -B "$scratch/example-build" -DCMAKE_PREFIX_PATH="$prefix" \
     >"$scratch/example-log" 2>&1 &&
   cmake --build "$scratch/example-build" -j"$(nproc)" >>"$scratch/example-log" 2>&1; then
  mkdir "$scratch/run"
  if ! (cd "$scratch/run" && "$program" init --sample >/dev/null &&
        "$scratch/example-build/list_create_read" "ConnectString={Provider=SQLite;Data Source=$scratch/run/fastatus.db};LANGUAGE=CHS;UserID=1;DBMS Name=SQLite;DBMS Version=3" \
          >/dev/null); then
    fail "the example caller built against the package fails"
  fi
else
  fail "the example caller does not build against the package: $(tail -5 "$scratch/example-log")"
fi

if [ "$failures" -gt 0 ]; then
  echo "package: $failures problem(s) in $deb" >&2
  exit 1
fi
echo "package: $(wc -l <"$scratch/contents") entries, every check passed"
