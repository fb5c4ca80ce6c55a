# Shared helpers of the project's scripts. Sourced, never run.

DEPS_CACHE=${HALVEX_DEPS_CACHE:-/var/cache/halvex-manager-deps}
MINGW_PREFIX="$DEPS_CACHE/mingw"
JOBS=$(nproc)

log() { printf '== %s\n' "$*" >&2; }

# Runs a set-up step with its output in a log of its own under
# $DEPS_CACHE/logs; when it fails, shows the end of that log and its path.
logged() {
  local name=$1 logs="$DEPS_CACHE/logs"
  shift
  mkdir -p "$logs"
  local rc=0
  "$@" >"$logs/$name.log" 2>&1 || rc=$?
  [ "$rc" = 0 ] && return 0
  echo "failed ($rc): $*" >&2
  echo "--- last lines of $logs/$name.log:" >&2
  tail -n 40 "$logs/$name.log" >&2
  return "$rc"
}

# Writes deb-src entries derived from the machine's own Debian entries: the
# same mirrors and keys, source only, plus trixie (for Dear ImGui 1.90.1).
write_deb_src_entries() {
  local out=$1 in=/etc/apt/sources.list.d/debian.sources
  if [ ! -f "$in" ]; then
    echo "no $in: cannot derive deb-src entries" >&2
    return 1
  fi
  awk '
    function flush() {
      if (types ~ /deb/ && uris != "") {
        printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n", uris, suites, comps
        if (key != "") printf "Signed-By: %s\n", key
        printf "\n"
        if (!done_trixie && suites ~ /(^| )bookworm( |$)/) {
          printf "Types: deb-src\nURIs: %s\nSuites: trixie\nComponents: %s\n", uris, comps
          if (key != "") printf "Signed-By: %s\n", key
          printf "\n"
          done_trixie = 1
        }
      }
      types = uris = suites = comps = key = ""
    }
    /^[ \t]*#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^Types:/      { sub(/^Types:[ \t]*/, "");      types = $0 }
    /^URIs:/       { sub(/^URIs:[ \t]*/, "");       uris = $0 }
    /^Suites:/     { sub(/^Suites:[ \t]*/, "");     suites = $0 }
    /^Components:/ { sub(/^Components:[ \t]*/, ""); comps = $0 }
    /^Signed-By:/  { sub(/^Signed-By:[ \t]*/, "");  key = $0 }
    END { flush() }
  ' "$in" > "$out.new"
  mv "$out.new" "$out"
}

# Prints "name version" of the source package that apt would fetch for SPEC
# (for example libsodium/bookworm), without downloading it.
source_version() {
  local spec=$1 uri
  uri=$(cd /tmp && apt-get source --print-uris -qq "$spec" 2>/dev/null | grep -o "'[^']*\.dsc'" | head -n1 | tr -d "'")
  [ -n "$uri" ] || return 1
  basename "$uri" .dsc | sed -e 's/%2[bB]/+/g' -e 's/_/ /'
}

# Unpacks the source package for the first spec that resolves and downloads.
# Prints the unpacked folder. Unpacked trees are cached by name and version.
fetch_source() {
  local spec nv name ver dir work
  for spec in "$@"; do
    nv=$(source_version "$spec") || continue
    name=${nv% *}
    ver=${nv#* }
    dir="$DEPS_CACHE/src/${name}_${ver}"
    if [ -f "$dir/.unpacked" ]; then
      echo "$dir"
      return 0
    fi
    work=$(mktemp -d "$DEPS_CACHE/tmp.XXXXXX")
    if (cd "$work" && apt-get source --download-only -qq "$spec" >"$work.log" 2>&1); then
      rm -rf "$dir"
      mkdir -p "$DEPS_CACHE/src"
      logged "unpack-$name" sh -c 'cd "$1" && dpkg-source -x --no-check ./*.dsc tree' sh "$work" || return 1
      mv "$work/tree" "$dir"
      touch "$dir/.unpacked"
      rm -rf "$work" "$work.log"
      echo "$dir"
      return 0
    fi
    log "could not download $spec ($(tail -n 1 "$work.log")), trying the next suite"
    rm -rf "$work" "$work.log"
  done
  echo "no source package could be fetched for: $*" >&2
  return 1
}

mingw_env() {
  export CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix
  export AR=x86_64-w64-mingw32-ar RANLIB=x86_64-w64-mingw32-ranlib
}

build_windows_libsodium() {
  local src stamp
  src=$(fetch_source libsodium/bookworm-security libsodium/bookworm)
  stamp="$MINGW_PREFIX/.built-$(basename "$src")"
  [ -f "$stamp" ] && return 0
  log "building $(basename "$src") for Windows"
  local b
  b=$(mktemp -d "$DEPS_CACHE/tmp.XXXXXX")
  cp -a "$src/." "$b/"
  (
    cd "$b" && mingw_env &&
      logged libsodium-autogen ./autogen.sh -s &&
      logged libsodium-configure ./configure --host=x86_64-w64-mingw32 --prefix="$MINGW_PREFIX" \
        --disable-shared --enable-static CC="$CC" &&
      logged libsodium-build make -j"$JOBS" &&
      logged libsodium-install make install
  )
  rm -rf "$b"
  touch "$stamp"
}

build_windows_curl() {
  local src stamp
  src=$(fetch_source curl/bookworm-security curl/bookworm)
  stamp="$MINGW_PREFIX/.built-$(basename "$src")"
  [ -f "$stamp" ] && return 0
  log "building $(basename "$src") for Windows (Schannel)"
  local b
  b=$(mktemp -d "$DEPS_CACHE/tmp.XXXXXX")
  logged curl-configure cmake -S "$src" -B "$b" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$(dirname "${BASH_SOURCE[0]}")/../cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$MINGW_PREFIX" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON \
    -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF \
    -DCURL_USE_LIBPSL=OFF -DCURL_ZLIB=OFF -DUSE_NGHTTP2=OFF -DENABLE_UNIX_SOCKETS=OFF \
    -DCURL_DISABLE_NTLM=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none || return 1
  logged curl-build cmake --build "$b" -j"$JOBS" || return 1
  logged curl-install cmake --install "$b" || return 1
  rm -rf "$b"
  touch "$stamp"
}

# Intel ISA-L (the fast inflater) for Windows: its own makefile, with nasm
# for the assembly and the mingw compilers for the C parts.
build_windows_isal() {
  local src stamp b
  src=$(fetch_source libisal/bookworm)
  stamp="$MINGW_PREFIX/.built-$(basename "$src")"
  [ -f "$stamp" ] && return 0
  log "building $(basename "$src") for Windows"
  b=$(mktemp -d "$DEPS_CACHE/tmp.XXXXXX")
  cp -a "$src/." "$b/"
  (
    cd "$b"
    logged isal-build make -f Makefile.unx -j"$JOBS" arch=mingw host_cpu=x86_64 \
      CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar AS=nasm lib isa-l.h
    mkdir -p "$MINGW_PREFIX/lib" "$MINGW_PREFIX/include/isa-l"
    install -m 644 bin/isa-l.a "$MINGW_PREFIX/lib/libisal.a"
    install -m 644 include/{crc,crc64,erasure_code,gf_vect_mul,igzip_lib,mem_routines,raid,types}.h \
      "$MINGW_PREFIX/include/isa-l/"
    install -m 644 isa-l.h "$MINGW_PREFIX/include/"
  )
  rm -rf "$b"
  touch "$stamp"
}

# Dear ImGui 1.90.1 from Debian 13: unpacked only; the project's CMake builds it
# for both targets from this tree.
fetch_imgui() {
  local src
  src=$(fetch_source imgui/trixie)
  ln -sfn "$src" "$DEPS_CACHE/imgui"
}

# GoogleTest built with mingw from Debian's googletest sources.
build_windows_googletest() {
  local ver stamp b
  ver=$(dpkg-query -W -f='${Version}' googletest)
  stamp="$MINGW_PREFIX/.built-googletest_$ver"
  [ -f "$stamp" ] && return 0
  log "building googletest $ver for Windows"
  b=$(mktemp -d "$DEPS_CACHE/tmp.XXXXXX")
  logged googletest-configure cmake -S /usr/src/googletest -B "$b" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$(dirname "${BASH_SOURCE[0]}")/../cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$MINGW_PREFIX" \
    -Dgtest_disable_pthreads=OFF || return 1
  logged googletest-build cmake --build "$b" -j"$JOBS" || return 1
  logged googletest-install cmake --install "$b" || return 1
  rm -rf "$b"
  touch "$stamp"
}

# The oracle of the differential URL test: the reference implementation of the
# URL standard from npm (Node's built-in URL predates some of its rules), its
# whole tree locked in tests/url/oracle so that it runs on Debian 12's Node.js.
install_url_oracle() {
  local dir="$DEPS_CACHE/node" lock
  lock="$(dirname "${BASH_SOURCE[0]}")/../tests/url/oracle/package-lock.json"
  if [ -f "$dir/.installed" ] && cmp -s "$lock" "$dir/package-lock.json" &&
    [ -d "$dir/node_modules/whatwg-url" ]; then
    return 0
  fi
  command -v npm >/dev/null || { echo "npm is missing" >&2; return 1; }
  log "installing the URL oracle (npm whatwg-url, locked)"
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$(dirname "$lock")/package.json" "$lock" "$dir/"
  logged url-oracle npm ci --prefix "$dir" --no-audit --no-fund --loglevel=error || return 1
  touch "$dir/.installed"
}
