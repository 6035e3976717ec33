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

# How long apt-get waits for another package manager (another install, the daily
# unattended upgrade) to let go of its lock, in seconds.
apt_lock_timeout=600

# apt_lock_held <lock file>...: whether a process holds any of those locks. apt's locks
# are fcntl locks, which /proc/locks lists by device and inode.
apt_lock_held() {
    local lock major minor inode
    for lock in "$@"; do
        [ -e "$lock" ] || continue
        read -r major minor inode < <(stat -c '%Hd %Ld %i' "$lock")
        if grep -q " $(printf '%02x:%02x:%s' "$major" "$minor" "$inode") " /proc/locks; then
            return 0
        fi
    done
    return 1
}

# apt_get <command> <args>...: apt-get as root, or through sudo, asking nothing and
# waiting for another package manager.
apt_get() {
    # An update takes the package lists' lock, on which apt-get fails at once: it is
    # waited for here. The other commands take dpkg's, which apt-get waits for itself.
    local locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock)
    if [ "$1" = update ]; then
        locks=(/var/lib/apt/lists/lock)
    fi
    if apt_lock_held "${locks[@]}"; then
        echo "Waiting up to $((apt_lock_timeout / 60)) minutes for another package manager to finish..." >&2
    fi
    if [ "$1" = update ]; then
        local waited=0
        while apt_lock_held "${locks[@]}" && [ "$waited" -lt "$apt_lock_timeout" ]; do
            sleep 2
            waited=$((waited + 2))
        done
    fi

    local as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        as_root=(sudo)
    fi
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get -o DPkg::Lock::Timeout="$apt_lock_timeout" "$@"
}

# install_missing <package>...: installs the packages that are not installed yet.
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
    apt_get update -q
    apt_get install -y -q --no-install-recommends "${missing[@]}"
}

# configure_and_build <build dir> <cmake args>...
configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$repo_root" -B "$dir" "$@"
    cmake --build "$dir" --parallel "$jobs"
}
