#!/usr/bin/env bash
# check_thread_safety.sh CLANGXX LIST...
# Runs clang's thread-safety analysis (syntax only) over the sources of each LIST: LIST.args
# holds the flags, LIST.sources the sources' folder on its first line and the sources after
# it. Any finding fails.
set -u
clang=$1
shift
if ! command -v "$clang" >/dev/null 2>&1; then
  echo "thread_safety_annotations: $clang not found: install clang (scripts/setup.sh --test does)" >&2
  exit 1
fi
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 6 ] || jobs=6
failed=0 checked=0
for list in "$@"; do
  dir=''
  sources=()
  while IFS= read -r line; do
    if [ -z "$dir" ]; then
      dir=$line
    else
      case "$line" in
        *.cpp) case "$line" in /*) sources+=("$line") ;; *) sources+=("$dir/$line") ;; esac ;;
      esac
    fi
  done <"$list.sources"
  if [ ${#sources[@]} -eq 0 ]; then
    echo "thread_safety_annotations: no sources listed in $list.sources" >&2
    exit 1
  fi
  # -fsyntax-only runs the analysis without code generation: seconds for a module.
  if ! printf '%s\0' "${sources[@]}" |
      xargs -0 -n 1 -P "$jobs" "$clang" @"$list.args" -fsyntax-only -Wthread-safety -Werror=thread-safety; then
    echo "thread_safety_annotations: the analysis failed in the sources of $(basename "$list")" >&2
    failed=1
  fi
  checked=$((checked + ${#sources[@]}))
done
[ $failed = 1 ] || echo "thread_safety_annotations: $checked sources pass clang's thread-safety analysis"
exit $failed
