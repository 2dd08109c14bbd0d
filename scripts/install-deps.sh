#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
set -euo pipefail
packages=(
  build-essential cmake pkg-config git
  libsqlite3-dev sqlite3 unixodbc unixodbc-dev libsqliteodbc odbc-postgresql
  libpq-dev postgresql
  libboost-dev libboost-locale-dev gettext
  libcli11-dev nlohmann-json3-dev libcsv-dev libcpp-httplib-dev libssl-dev openssl
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev clang-format
  dpkg-dev file systemd
  # The browser test: headless Chromium, its driver, Selenium, and a font
  # with Chinese characters for its screenshots.
  chromium chromium-driver python3-selenium fonts-wqy-microhei
  # The service's answers checked as real clients check them: promtool
  # for /metrics, jsonschema for the OpenAPI document's schemas.
  prometheus python3-jsonschema
)
# The OpenAPI document's linter runs on Node.js and comes from npm's
# registry; a machine that has its own npm keeps it.
command -v npm >/dev/null || packages+=(nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
