#!/usr/bin/env bash
# Rebuilds counter_top.json and counter_top.torder from counter.v with the word-level
# flow (flows/word.ys), which fails when a cell kelmora cannot simulate is left.
set -euo pipefail
cd "$(dirname "$0")"
../../flows/synth word counter_top . counter.v
