# What scripts/spng, scripts/tiff and scripts/shapelib share, sourced by
# each: a library built from Debian's source packages for one compiler and
# set of flags, kept in ${XDG_CACHE_HOME:-~/.cache}/velstra2 in a folder
# named after the machine, the source versions and a hash of what went into
# it, built in a temporary folder and renamed when complete, so that an
# interrupted build is never taken for a finished one and later runs reuse
# it.
#
# The sourcing script sets `recipe` (its name, for messages and folders)
# before calling these.
cache=${VELSTRA2_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/velstra2}

log() { echo "scripts/$recipe: $*" >&2; }

# The versions of a source package apt knows, newest first.
source_versions() {
  apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -Vru
}

# Prints a line "PACKAGE VERSIONS..." for each source package, for the
# hash: a newer version apt learns of makes a new build.
known_sources() {
  local p versions
  for p in "$@"; do
    versions=$(source_versions "$p")
    [ -n "$versions" ] || { log "no source package $p is known to apt (no deb-src entry? scripts/deps adds one)"; exit 1; }
    echo "$p $versions"
  done
}

# Prints the folder of a complete build for this machine and key and exits,
# when the cache has one.
reuse_build() {
  local machine=$1 key=$2 found
  for found in "$cache/$recipe-$machine"-*-"$key"; do
    [ -f "$found/.complete" ] && { echo "$found"; exit 0; }
  done
  return 0
}

# Makes the temporary folder $tmp in the cache, removed when the script
# ends.
start_build() {
  mkdir -p "$cache"
  tmp=$(mktemp -d "$cache/.$recipe-build.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
}

# Fetches and unpacks the newest version of a source package that can be
# fetched into $tmp/NAME; prints that version.
fetch_source() {
  local version
  for version in $(source_versions "$1"); do
    if (cd "$tmp" && apt-get source -qq --download-only "$1=$version" >>source.log 2>&1); then
      (cd "$tmp" && dpkg-source -x ./"$1"_"${version#*:}".dsc "$1" >>source.log 2>&1) \
        || { cat "$tmp/source.log" >&2; exit 1; }
      echo "$version"
      return 0
    fi
  done
  log "cannot fetch the source package $1"; cat "$tmp/source.log" >&2; exit 1
}

# Marks $tmp/out complete, moves it to the folder given and prints that.
keep_build() {
  local dir=$1
  touch "$tmp/out/.complete"
  # Another run may have finished the same build meanwhile: keep the first.
  if ! mv -T "$tmp/out" "$dir" 2>/dev/null; then
    [ -f "$dir/.complete" ] || { log "cannot move the build to $dir"; exit 1; }
  fi
  echo "$dir"
}
