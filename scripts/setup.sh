# Shared set-up of ./test and ./run: install missing packages, configure, build.
# Sourced, not run: the caller sets QUILLERY_ROOT and calls the functions.

quillery_packages() {
    sed -e 's/#.*//' "$QUILLERY_ROOT/scripts/deps" | tr -s ' \t' '\n' | sed '/^$/d'
}

# Installs the packages of scripts/deps that are missing. One dpkg-query call
# answers for all of them, so a machine that has everything pays almost nothing.
quillery_install_deps() {
    local wanted missing
    wanted=$(quillery_packages)
    # dpkg-query fails when it knows a package not at all; its output still lists the rest.
    local installed
    installed=$(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' $wanted 2>/dev/null || true)
    missing=$(echo "$installed" | awk '$2 == "ii" { print $1 }' | sort -u | comm -13 - <(echo "$wanted" | sort -u))
    # npm also ships inside other Node.js packages (which conflict with Debian's npm):
    # any working npm serves.
    if command -v npm >/dev/null; then
        missing=$(echo "$missing" | grep -vx npm || true)
    fi
    [ -z "$missing" ] && return 0
    echo "Installing missing packages:" $missing
    local sudo=""
    if [ "$(id -u)" != 0 ]; then
        command -v sudo >/dev/null || { echo "error: need root or sudo to install:" $missing >&2; return 1; }
        sudo="sudo"
    fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q || return 1
    # shellcheck disable=SC2086
    $sudo apt-get install -y -q --no-install-recommends $missing || return 1
}

# Configures (once) and builds the tree in build dir $1 with extra CMake args.
quillery_build() {
    local dir=$1; shift
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$QUILLERY_ROOT" -B "$dir" -G Ninja "${launcher[@]}" "$@" || return 1
    else
        cmake "$dir" "$@" >/dev/null || return 1
    fi
    cmake --build "$dir" || return 1
}
