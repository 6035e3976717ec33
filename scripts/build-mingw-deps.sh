#!/usr/bin/env bash
# Builds the libraries that Debian ships only for Linux as static MinGW-w64
# libraries, from Debian's own source packages, into build/mingw-deps/prefix.
#
#   scripts/build-mingw-deps.sh [recipe...]   (default: the libraries the module links)
#
# Each library is a recipe: an entry in `source_package` and a function
# `recipe_<name>` that runs inside the unpacked source tree and installs into
# "$prefix". A recipe is rebuilt only when its source version or its function
# changes. Prints the prefix.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

deps_root="$repo_root/build/mingw-deps"
prefix="$mingw_prefix"
toolchain="$repo_root/cmake/MinGW-w64-x86_64.cmake"

# Debian source package of each recipe.
declare -A source_package=(
    [libpng]=libpng1.6
    [libjpeg]=libjpeg-turbo
    [fftw]=fftw3
    [expat]=expat
    [highway]=highway
)
# What the module links; the others are built only when named.
default_recipes=(libpng libjpeg fftw expat highway)

# cmake_static <source dir> <cmake args>...: a static Release build with our
# toolchain, installed into the prefix. Its output goes to build.log.
cmake_static() {
    local source_dir="$1"
    shift
    local build_dir="$source_dir/build-mingw"
    {
        cmake -S "$source_dir" -B "$build_dir" -G Ninja -Wno-dev \
            -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUILLOMATIC_MINGW_PREFIX="$prefix" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
            -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include" \
            -DBUILD_SHARED_LIBS=OFF "$@" &&
            cmake --build "$build_dir" --parallel "$jobs" &&
            cmake --install "$build_dir"
    } >build.log 2>&1 || {
        tail -n 40 build.log >&2
        return 1
    }
}

recipe_libpng() {
    cmake_static . -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
}

recipe_libjpeg() {
    # The plug-in decodes no JPEG (the framework only links the decoder), so the
    # portable C code does without the SIMD assembly.
    cmake_static . -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
    # The framework compiles the decoder with its internals, which jpeglib.h then includes.
    cp jpegint.h "$prefix/include/"
    # The framework includes jpeglib.h inside a namespace of its own after
    # <windows.h>; MinGW's GCC must still see `boolean` declared in that namespace.
    sed -i 's|^#ifndef __RPCNDR_H__ .*|#if !defined(__RPCNDR_H__) \|\| defined(__MINGW32__)|' "$prefix/include/jconfig.h"
    grep -q 'defined(__MINGW32__)' "$prefix/include/jconfig.h"
}

recipe_fftw() {
    # Single precision with the SSE2 and AVX kernels, chosen at run time. Windows
    # has no memalign: FFTW aligns its buffers itself.
    CFLAGS=-DWITH_OUR_MALLOC cmake_static . -DENABLE_FLOAT=ON -DENABLE_SSE2=ON -DENABLE_AVX=ON -DENABLE_THREADS=OFF \
        -DBUILD_TESTS=OFF -DDISABLE_FORTRAN=ON
}

recipe_expat() {
    # Debian's security fixes test `XML_DTD == 1`, which only its autotools
    # configuration defines so; the CMake template defines it empty.
    sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' expat/expat_config.h.cmake
    cmake_static expat -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
        -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF
}

recipe_highway() {
    # The contrib headers carry the vectorised math that the engine uses.
    cmake_static . -DHWY_ENABLE_TESTS=OFF -DHWY_ENABLE_EXAMPLES=OFF -DHWY_ENABLE_CONTRIB=ON \
        -DHWY_ENABLE_INSTALL=ON -DHWY_FORCE_STATIC_LIBS=ON
}

# The source versions of a package that apt knows, newest first.
source_versions() {
    apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -V -r | uniq
}

# The deb-src entry that apt-get source needs, in a list file of our own, and
# the source index it brings.
ensure_source_index() {
    local list=/etc/apt/sources.list.d/quillomatic-deb-src.sources
    local as_root=()
    [ "$(id -u)" -ne 0 ] && as_root=(sudo)
    if [ ! -f "$list" ]; then
        "${as_root[@]}" tee "$list" >/dev/null <<'EOF'
# Debian's source packages, for the MinGW builds of scripts/build-mingw-deps.sh.
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    fi
    if [ -z "$(source_versions "${source_package[fftw]}")" ]; then
        apt_get update -q >&2
    fi
}

# recipe_stamp <name> <package> <version>: what a build of that version is recorded as.
recipe_stamp() {
    echo "$2 $3 $(declare -f "recipe_$1" cmake_static | sha1sum | cut -c1-12) $(sha1sum <"$toolchain" | cut -c1-12)"
}

# fetch_source <package> <version> <work dir>: unpacks the source package (with Debian's
# patches) into the work dir and prints the tree; fails when its files cannot be downloaded.
fetch_source() {
    local package="$1" version="$2" work="$3"
    rm -rf "$work"
    mkdir -p "$work"
    # apt's download user cannot write here; the fetch runs as us, which is fine.
    (cd "$work" && apt-get source -qq --only-source "$package=$version" 2>&1 |
        grep -v -e "^dpkg-source: info" -e unsandboxed -e "^NOTICE" -e "^Please use" -e "git clone" \
            -e "to retrieve the latest" -e "^Reading package lists" >&2 || true)
    local tree
    tree="$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
    [ -d "$tree" ] && echo "$tree"
}

# build_recipe <name>: builds one recipe from the newest source version that apt knows.
# A mirror may list a version (a security update) whose files it lacks: then the next
# older version listed is built, and said so.
build_recipe() {
    local name="$1"
    local package="${source_package[$name]:-}"
    [ -n "$package" ] || { echo "No recipe named $name" >&2; return 1; }

    local versions=()
    mapfile -t versions < <(source_versions "$package")
    [ ${#versions[@]} -gt 0 ] || { echo "No Debian source package $package" >&2; return 1; }

    local work="$deps_root/src/$name" version stamp tree
    for version in "${versions[@]}"; do
        stamp="$(recipe_stamp "$name" "$package" "$version")"
        if [ "$(cat "$prefix/.stamps/$name" 2>/dev/null)" = "$stamp" ]; then
            return 0
        fi
        if ! tree="$(fetch_source "$package" "$version" "$work")"; then
            echo "The sources of $package $version cannot be downloaded; trying the next older version" >&2
            continue
        fi
        if [ "$version" = "${versions[0]}" ]; then
            echo "Building $name for MinGW from $package $version" >&2
        else
            echo "Building $name for MinGW from $package $version, not the newest listed (${versions[0]})" >&2
        fi
        (cd "$tree" && "recipe_$name")
        mkdir -p "$prefix/.stamps"
        echo "$stamp" >"$prefix/.stamps/$name"
        rm -rf "$work"
        return 0
    done
    echo "No source version of $package could be downloaded: ${versions[*]}" >&2
    return 1
}

install_missing "${mingw_packages[@]}"
ensure_source_index

recipes=("$@")
[ ${#recipes[@]} -gt 0 ] || recipes=("${default_recipes[@]}")
mkdir -p "$prefix"
for recipe in "${recipes[@]}"; do
    build_recipe "$recipe"
done
echo "$prefix"
