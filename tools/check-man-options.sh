#!/usr/bin/env bash
# Keeps a manual page in step with its program: the options the page describes (in the heading line
# of its .TP entries) are exactly those `PROGRAM --help` names, and the version that
# `PROGRAM --version` prints (when it has one) is the page's.
# Usage: tools/check-man-options.sh PROGRAM PAGE
set -uo pipefail
program=${1:?usage: check-man-options.sh PROGRAM PAGE}
page=${2:?usage: check-man-options.sh PROGRAM PAGE}
name=$(basename "$program")

# Options are words of the form -x or --word that start a line or follow a blank, "[" or "(".
options() { grep -oE '(^|[][ (|])--?[a-zA-Z][a-zA-Z0-9-]*' | sed -E 's/^[][ (|]//' | sort -u; }
# The page as text: font changes dropped, escaped hyphens plain.
plain() { sed -E 's/\\f[BIRP]//g; s/\\-/-/g' "$page"; }

help=$("$program" --help 2>/dev/null | options)
if [ -z "$help" ]; then
  echo "FAILED: $name --help names no options"
  exit 1
fi
described=$(plain | awk 'heading { print; heading = 0 } /^\.TP/ { heading = 1 }' | options)

failures=0
for option in $help; do
  if ! grep -qxF -- "$option" <<<"$described"; then
    echo "FAILED: $name --help names $option, which $(basename "$page") does not describe"
    failures=$((failures + 1))
  fi
done
for option in $described; do
  if ! grep -qxF -- "$option" <<<"$help"; then
    echo "FAILED: $(basename "$page") describes $option, which $name --help does not name"
    failures=$((failures + 1))
  fi
done
if version=$("$program" --version 2>/dev/null) && [ -n "$version" ]; then
  number=${version##* }
  if ! grep -E '^\.TH ' "$page" | grep -qF "\"quillon $number\""; then
    echo "FAILED: $name --version prints $number, $(basename "$page") another version"
    failures=$((failures + 1))
  fi
fi
[ "$failures" -eq 0 ] && echo "ok: $(basename "$page") describes the $(wc -w <<<"$help") options of $name --help"
[ "$failures" -eq 0 ]
