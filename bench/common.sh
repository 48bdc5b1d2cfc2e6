# Helpers the whole-program benchmarks share (sourced, not run).

# The processors of a taskset-style list ("0-3,8"), one number a line.
expand_cpus() {
  tr ',' '\n' <<< "$1" | while IFS=- read -r low high; do
    [ -n "$low" ] && seq "$low" "${high:-$low}"
  done
}

# The processors to choose from: the list given, or else this shell's
# affinity, one number a line.
allowed_cpus() {
  expand_cpus "${1:-$(taskset -pc $$ | sed 's/.*: *//')}"
}

# The median of the numbers in FILE, one a line (nothing for an empty file).
median() {
  sort -g "$1" | awk '{ v[NR] = $1 } END { if (NR) print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
