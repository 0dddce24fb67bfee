# Sourced by the scripts: ensure_packages GROUP... installs the packages of
# scripts/packages in those groups ("all" for every one) that are missing, as
# root or through sudo, and says what to install when neither is possible.

ensure_packages() {
  local list
  list="$(dirname "${BASH_SOURCE[0]}")/../packages"
  local wanted=() missing=() name groups group
  while read -r name groups; do
    groups=${groups%%#*}
    [ -z "$name" ] || [ "${name:0:1}" = "#" ] && continue
    for group in "$@"; do
      if [ "$group" = all ] || [[ " $groups " == *" $group "* ]]; then
        wanted+=("$name")
        break
      fi
    done
  done <"$list"

  if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
    for name in "${wanted[@]}"; do
      # Without Debian's tools only the commands can be looked for.
      case "$name" in
        cmake | tmux) command -v "$name" >/dev/null || missing+=("$name") ;;
        ninja-build) command -v ninja >/dev/null || missing+=("$name") ;;
        g++) command -v g++ >/dev/null || missing+=("$name") ;;
        *) missing+=("$name") ;;
      esac
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "This is not a Debian system: install what these Debian packages hold with your" >&2
    echo "system's package manager and run this again: ${missing[*]}" >&2
    exit 1
  fi

  for name in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" || missing+=("$name")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local run=()
  if [ "$(id -u)" -ne 0 ]; then
    # sudo asks its password on the controlling terminal; without one only a
    # sudo that asks nothing will do.
    if command -v sudo >/dev/null && { sudo -n true 2>/dev/null || { : </dev/tty; } 2>/dev/null; }; then
      run=(sudo)
    else
      echo "These Debian packages are missing: ${missing[*]}" >&2
      if command -v sudo >/dev/null; then
        echo "sudo wants a password and there is no terminal here to type it: run this again" >&2
        echo "on a terminal, or install them as root and run this again:" >&2
      else
        echo "Install them as root and run this again:" >&2
      fi
      echo "  apt-get install ${missing[*]}" >&2
      exit 1
    fi
  fi
  echo "Installing: ${missing[*]}"
  if ! "${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq ||
    ! "${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"; then
    echo "apt-get could not install: ${missing[*]}" >&2
    echo "Install them as root and run this again:  apt-get install ${missing[*]}" >&2
    exit 1
  fi
}
