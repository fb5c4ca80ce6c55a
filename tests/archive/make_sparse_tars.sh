#!/bin/sh
# Makes the GNU sparse test archives with the system's own GNU tar, at build
# time: a file of 3 MiB holding two small pieces of data between holes,
# archived in each sparse format that tar writes in PAX form, plain and
# gzipped, as OUT/sparse-{0.0,0.1,1.0}.tar{,.gz}.
# A file system without holes would make tar store the file whole and the
# tests would test nothing: every archive must carry its sparse keys.
set -eu
out=${1:?usage: make_sparse_tars.sh OUT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Synth.clap" "$out"
file=$work/Synth.clap/sparse.bin
truncate -s 3M "$file"
printf 'first piece\n' | dd of="$file" bs=1024 seek=1024 conv=notrunc status=none
printf 'second piece\n' | dd of="$file" bs=1024 seek=2900 conv=notrunc status=none
for version in 0.0 0.1 1.0; do
  tar=$out/sparse-$version.tar
  tar -C "$work" --sparse --format=pax --sparse-version="$version" -cf "$tar.new" Synth.clap/sparse.bin
  if ! grep -q 'GNU\.sparse\.' "$tar.new"; then
    echo "tar stored $file without holes: no GNU sparse archive made" >&2
    exit 1
  fi
  gzip -n -c "$tar.new" >"$tar.gz"
  mv "$tar.new" "$tar"
done
