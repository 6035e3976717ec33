# Shared by build.sh and test.sh: the Debian packages, the install step and the
# configure-and-build step.

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Parallel build jobs: every core, unless QUILLOMATIC_JOBS says otherwise (a shared machine).
jobs="${QUILLOMATIC_JOBS:-$(nproc 2>/dev/null || echo 4)}"

build_packages=(
    build-essential cmake pkg-config
    juce-modules-source libfftw3-dev libexpat1-dev libhwy-dev
    dpf-source
    libxcursor-dev libxcomposite-dev libxrender-dev libxinerama-dev libxrandr-dev libfreetype-dev
)

# The Windows module's cross build (scripts/build-windows.sh): MinGW-w64, and what
# fetches and builds Debian's source packages of the libraries it links.
mingw_packages=(
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev binutils-mingw-w64-x86-64
    cmake juce-modules-source dpkg-dev ninja-build dpf-source
)
mingw_prefix="$repo_root/build/mingw-deps/prefix"

# Runs the Windows module's tests.
windows_test_packages=(wine64 xvfb xauth)

# The CLAP module's tests: X11 for its editor, PNG for the screenshot, and the plug-ins
# and the scanner of other projects for the outside checks.
test_packages=(
    libgtest-dev libbenchmark-dev
    xvfb xauth fonts-dejavu-core
    clang libclang-rt-14-dev
    libx11-dev libxtst-dev libpng-dev zam-plugins qtractor
)

# install_missing <package>...: installs the packages that are not installed yet,
# as root or through sudo.
install_missing() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing: ${missing[*]}"
    local as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        as_root=(sudo)
    fi
    "${as_root[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# configure_and_build <build dir> <cmake args>...
configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$repo_root" -B "$dir" "$@"
    cmake --build "$dir" --parallel "$jobs"
}
