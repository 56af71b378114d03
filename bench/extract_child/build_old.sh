#!/bin/sh
# Builds the extraction child against an older runtime library, for BM_ExtractManyFiles:
#   bench/extract_child/build_old.sh [COMMIT [FOLDER]]
# makes a scratch worktree of COMMIT (default 659db52, the reader before the central directory
# decided what is written) in FOLDER (default /tmp/qor-old-extract), adds this child to it, builds
# it with the release preset and prints its path, to be given as QOR_BENCH_OLD_EXTRACT. Remove
# the scratch tree after with `git worktree remove --force FOLDER`.
set -eu
commit=${1:-659db52}
folder=${2:-/tmp/qor-old-extract}
source=$(cd "$(dirname "$0")/../.." && pwd)
[ -d "$folder" ] || git -C "$source" worktree add --detach "$folder" "$commit" >&2
cp "$source/bench/extract_child/zip_extract_child.cpp" "$folder/zip_extract_child.cpp"
if ! grep -q qor_bench_extract_old "$folder/CMakeLists.txt"; then
  cat >>"$folder/CMakeLists.txt" <<'CMAKE'
add_executable(qor_bench_extract_old zip_extract_child.cpp)
target_link_libraries(qor_bench_extract_old PRIVATE qor_runtime)
target_include_directories(qor_bench_extract_old PRIVATE ${PROJECT_SOURCE_DIR})
CMAKE
fi
cd "$folder"
cmake --preset release -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >&2
cmake --build --preset release -j6 --target qor_bench_extract_old >&2
echo "$folder/build/release/qor_bench_extract_old"
