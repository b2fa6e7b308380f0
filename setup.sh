#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs, then configures and builds
# everything: build/ (the product, tests and benchmarks), build-asan/ (the
# SDK and the app with their tests under AddressSanitizer +
# UndefinedBehaviorSanitizer), build-tsan/ (the threaded SDK parts under
# ThreadSanitizer) and build-fuzz/ (the libFuzzer
# targets, built with clang).
set -euo pipefail
cd "$(dirname "$0")"

packages=(
  build-essential cmake ninja-build ccache pkg-config clang-format clang libclang-rt-14-dev lld
  libgtest-dev libgmock-dev libbenchmark-dev iproute2
  libssl-dev libboost-dev libboost-system-dev
  nlohmann-json3-dev libfmt-dev libspdlog-dev
  libargon2-dev libzstd-dev libsqlite3-dev
  libgrpc++-dev libprotobuf-dev protobuf-compiler protobuf-compiler-grpc
  libngtcp2-dev libngtcp2-crypto-gnutls-dev libgnutls28-dev
  libnghttp2-dev
  libnghttp3-dev
  qt6-base-dev qtkeychain-qt6-dev qt6-declarative-dev qt6-l10n-tools qt6-tools-dev gnome-keyring dbus-daemon libglib2.0-bin
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript qml6-module-qttest xvfb xauth xdotool
  libqt6svg6 fonts-noto-color-emoji desktop-file-utils appstream
  # Chinese, Japanese and Korean text: without these the app draws boxes.
  fonts-noto-cjk
  # The type descriptions of Qt's own QtQml and QtQml.Models modules, which
  # the QML lint test (qmllint) reads; the app itself finds them built in.
  qml6-module-qtqml qml6-module-qtqml-models
  libopus-dev libspeexdsp-dev libwebrtc-audio-processing-dev qt6-multimedia-dev libpulse-dev libopusfile-dev opus-tools espeak-ng sox
  libicu-dev unicode-data unicode-cldr-core
  libopenh264-dev libyuv-dev qml6-module-qtmultimedia ffmpeg
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libgif-dev gstreamer1.0-libav gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  liblz4-dev
  libqrencode-dev libzbar-dev
  libsoundtouch-dev
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  # The acceptance scenarios: an accessibility bus and Debian's Python
  # bindings to drive the apps, a sound server per app, screenshots, and
  # numpy for comparing what a speaker played with what was said.
  at-spi2-core python3-pyatspi dbus-bin pulseaudio pulseaudio-utils imagemagick util-linux
  python3-numpy
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

. cmake/build_jobs.sh
# The trees compile through ccache with the settings that let every clone of
# the repository (CI builds a fresh one) share one cache: the build sets them
# itself (cmake/KandroCompilerCache.cmake).
# The four trees are configured side by side (each configure is one process
# and takes tens of seconds); a configure that fails shows its output and
# stops the setup once all have ended.
configure_pids=()
configure() {
  local dir=$1; shift
  mkdir -p "$dir"
  cmake -S . -B "$dir" -G Ninja "$@" >"$dir/configure.log" 2>&1 &
  configure_pids+=("$!:$dir")
}
wait_configured() {
  local entry failed=0
  for entry in "${configure_pids[@]}"; do
    if ! wait "${entry%%:*}"; then
      cat "${entry#*:}/configure.log" >&2
      echo "setup: configuring ${entry#*:} failed" >&2
      failed=1
    fi
  done
  [ "$failed" -eq 0 ]
}

# Every tree keeps line tables only (-g1): enough for the file and line of
# every frame in a backtrace or sanitizer report, at about two thirds of the
# compile time of full debug information. To step through locals, configure a
# tree of your own with -g.
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DKANDRO_ONLY_FOLDERS= -DKANDRO_LIBRARY_ONLY_FOLDERS=
# The sanitizer builds link our libraries, the SDK's and the app's, as shared
# objects: statically, each of their test programs carried its own copy of
# every library it linked, with the sanitizers' data for each of its globals
# (the ASan tree was 35 GiB, most of it the app's test programs).
sanitizer_debug=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)
configure build-asan -DCMAKE_BUILD_TYPE=Debug "${sanitizer_debug[@]}" -DKANDRO_SANITIZE=address -DKANDRO_SHARED_LIBS=ON -DKANDRO_BUILD_BENCH=OFF -DKANDRO_ONLY_FOLDERS= -DKANDRO_LIBRARY_ONLY_FOLDERS=
# ThreadSanitizer only where threads meet: the concurrency kit, the logger,
# the pools, the transports, the client and the C interface (the crypto and
# the store are single-threaded and far slower under it).
tsan_folders="internal/errors;internal/concurrency;internal/config;internal/logger;internal/sockbuf;internal/digest;internal/json;internal/text"
tsan_folders+=";pkg/frame;pkg/stream;pkg/mavlink;protos;sdk/transport;sdk/transport/ech;sdk/transport/ws;sdk/transport/eventstream"
tsan_folders+=";sdk/transport/h2;sdk/transport/grpc;sdk/transport/quic;sdk/transport/h3;sdk/transport/factory"
tsan_folders+=";sdk/client/core;sdk/client/keys;sdk/client/groups;sdk/client/calls/quality;sdk/client/calls;sdk/client/session"
tsan_folders+=";sdk/client/sendpath;sdk/client/files;sdk/client/relay;sdk/client/account;sdk/client/dispatch;sdk/client/requests;sdk/client/messages"
tsan_folders+=";sdk/client;sdk/mobile;testing;pkg/e2ee/primitives;pkg/e2ee;app/media/audio;app/media/video"
configure build-tsan -DCMAKE_BUILD_TYPE=Debug "${sanitizer_debug[@]}" -DKANDRO_SANITIZE=thread -DKANDRO_SHARED_LIBS=ON -DKANDRO_QT_TARGETS=OFF -DKANDRO_BUILD_BENCH=OFF \
  "-DKANDRO_ONLY_FOLDERS=$tsan_folders" "-DKANDRO_LIBRARY_ONLY_FOLDERS=pkg/e2ee/primitives;pkg/e2ee"

# The fuzz targets with clang, ASan and UBSan: only the folders they link,
# without their tests, and only the fuzz targets are built.
fuzz_folders="internal/errors;internal/concurrency;internal/config;internal/logger;internal/sockbuf;internal/digest;internal/json;internal/text"
fuzz_folders+=";internal/panicguard;pkg/frame;pkg/stream;pkg/mavlink;pkg/e2ee/primitives;pkg/e2ee;protos"
fuzz_folders+=";sdk/transport;sdk/transport/ech;sdk/transport/ws;sdk/transport/eventstream;sdk/transport/h2"
fuzz_folders+=";sdk/transport/grpc;sdk/transport/quic;sdk/transport/h3;sdk/transport/factory"
fuzz_folders+=";sdk/client/core;sdk/client/keys;sdk/client/groups;sdk/client/calls/quality;sdk/client/calls;sdk/client/session"
fuzz_folders+=";sdk/client/sendpath;sdk/client/files;sdk/client/relay;sdk/client/account;sdk/client/dispatch"
fuzz_folders+=";sdk/client/requests;sdk/client/messages;sdk/client;sdk/mobile;app/store;app/platform;app/client;app/media/audio;app/media/video"
fuzz_folders+=";app/encryption"
configure build-fuzz -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_C_FLAGS_RELEASE=-O1 -gline-tables-only" "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -gline-tables-only" \
  -DKANDRO_FUZZ=ON -DKANDRO_BUILD_BENCH=OFF "-DKANDRO_ONLY_FOLDERS=$fuzz_folders" \
  "-DKANDRO_LIBRARY_ONLY_FOLDERS=$fuzz_folders"

wait_configured

for dir in build build-asan build-tsan; do
  echo "setup: building $dir"
  cmake --build "$dir" -j "$jobs"
done
echo "setup: building build-fuzz"
# shellcheck disable=SC2046
cmake --build build-fuzz -j "$jobs" --target $(testing/fuzz_regression.sh build-fuzz 1 --list)
