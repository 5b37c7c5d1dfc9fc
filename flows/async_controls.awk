# Rewrites RTLIL between proc_arst and proc_dff. A process with several
# asynchronous controls (`always @(posedge clk or posedge clr or posedge
# set)`) loses their priority in proc_dff of Yosys 0.23, and a $dffsr,
# which only sees levels, cannot tell a set that rises as the clear ends
# (an event in the RTL) from a clear that ends while the set holds (none).
# So such a register becomes one $__kv_async cell per target, which keeps
# the raw controls in priority order and the value each one sets; the
# style's map turns it into cells (word: exact events, gate and asap7:
# $dffsr levels for async2sync).
#
#   $__kv_async: N controls C[N-1:0] (C[0] first in priority), their levels
#   POLARITY[N-1:0], per control a WIDTH-bit constant in VALUE (control k
#   at VALUE[k*WIDTH +: WIDTH]), and CLK/CLK_POLARITY/D/Q as a $dff.
#
# What it cannot turn into that cell fails here, naming the register.

function fail(msg) {
  printf "flows/synth: %s: %s\n", where, msg > "/dev/stderr"
  failed = 1
  exit 1
}
# A name as the user wrote it.
function shown(sig) {
  gsub(/\\/, "", sig)
  return sig
}
function trim_update(line) {
  sub(/^ +update /, "", line)
  return line
}
# The value rule i gives target, its t-th update as proc_arst writes them.
function value_of(i, t, target,   line) {
  line = t <= nupd[i] ? trim_update(upd[i, t]) : ""
  if (index(line, target " ") != 1)
    fail("asynchronous controls " names " and the clock edge write different registers (" shown(target) ")")
  return substr(line, length(target) + 2)
}
function flush_process(   i, n, nlevel, nedge, t, target, value, ctrl, pol, values, width, edge_line) {
  nlevel = 0; nedge = 0
  for (i = 1; i <= nsync; i++) {
    if (kind[i] == "high" || kind[i] == "low") nlevel++
    else if (kind[i] == "posedge" || kind[i] == "negedge") { nedge++; edge_rule = i }
  }
  if (nlevel < 2) {
    for (i = 1; i <= nproc; i++) print proc[i]
    return
  }
  names = ""
  for (i = 1; i <= nsync; i++)
    if (kind[i] == "high" || kind[i] == "low") names = names (names == "" ? "" : ", ") shown(rule_sig[i])
  where = "process at " src " in module " shown(module_name)
  if (nedge != 1)
    fail("asynchronous controls " names " without exactly one clock edge; the flows map several asynchronous controls only on a clocked register")
  for (i = 1; i <= nsync; i++) {
    if (kind[i] != "high" && kind[i] != "low") continue
    if (rule_sig[i] !~ /^[\\$][^ ]*( \[[0-9]+\])?$/ || (rule_sig[i] !~ / \[/ && wire_width[rule_sig[i]] != 1))
      fail("asynchronous control " shown(rule_sig[i]) " is not a single wire bit")
  }
  for (i = 1; i <= nsync; i++)
    if (nmem[i]) fail("a memory write in a process with asynchronous controls " names)
  # Pair each target of the first control with its value under every rule.
  first = 0
  for (i = 1; i <= nsync; i++) if (kind[i] == "high" || kind[i] == "low") { first = i; break }
  for (t = 1; t <= nupd[first]; t++) {
    line = trim_update(upd[first, t])
    if (!match(line, / [0-9]+'[01]+$/))
      fail("asynchronous controls " names " set a value that is not constant (" shown(line) "); the flows map several asynchronous controls only when each sets constant bits")
    target = substr(line, 1, RSTART - 1)
    width = substr(line, RSTART + 1) + 0
    ctrl = ""; pol = ""; values = ""; n = 0
    for (i = 1; i <= nsync; i++) {
      if (kind[i] != "high" && kind[i] != "low") continue
      value = value_of(i, t, target)
      if (value !~ /^[0-9]+'[01]+$/)
        fail("asynchronous control " shown(rule_sig[i]) " sets " shown(target) " to a value that is not constant (" shown(value) "); the flows map several asynchronous controls only when each sets constant bits")
      sub(/^[0-9]+'/, "", value)
      # Concatenations are written most significant first.
      ctrl = rule_sig[i] (ctrl == "" ? "" : " ") ctrl
      pol = (kind[i] == "high" ? "1" : "0") pol
      values = value values
      n++
    }
    value = value_of(edge_rule, t, target)
    cell_count++
    cells = cells "  cell $__kv_async $kelmora$async$" cell_count "\n" \
      "    parameter \\WIDTH " width "\n" \
      "    parameter \\N " n "\n" \
      "    parameter \\POLARITY " n "'" pol "\n" \
      "    parameter \\VALUE " (n * width) "'" values "\n" \
      "    parameter \\CLK_POLARITY 1'" (kind[edge_rule] == "posedge" ? "1" : "0") "\n" \
      "    connect \\C { " ctrl " }\n" \
      "    connect \\CLK " rule_sig[edge_rule] "\n" \
      "    connect \\D " value "\n" \
      "    connect \\Q " target "\n" \
      "  end\n"
  }
  for (i = 1; i <= nsync; i++)
    if (nupd[i] != nupd[first])
      fail("asynchronous controls " names " and the clock edge write different registers")
  # The process keeps its logic (proc_mux makes the D side of it) and loses
  # its sync rules, which the cells above now stand for.
  for (i = 1; i < first_sync_line; i++) print proc[i]
  print proc[nproc]
}

/^module / { module_name = $2; delete wire_width }
/^  wire / {
  w = 1
  for (i = 2; i < NF; i++) if ($i == "width") w = $(i + 1)
  wire_width[$NF] = w
}
/^  attribute \\src / { last_src = substr($0, length("  attribute \\src ") + 1) }
/^  process / {
  inproc = 1; nproc = 0; nsync = 0; first_sync_line = 0; src = last_src
  gsub(/"/, "", src)
}
inproc {
  proc[++nproc] = $0
  if ($0 ~ /^    sync /) {
    nsync++
    kind[nsync] = $2
    rule_sig[nsync] = substr($0, length("    sync ") + length($2) + 2)
    nupd[nsync] = 0; nmem[nsync] = 0
    if (!first_sync_line) first_sync_line = nproc
  } else if (nsync && $0 ~ /^      update /) {
    upd[nsync, ++nupd[nsync]] = $0
  } else if (nsync && $0 ~ /^      memwr /) {
    nmem[nsync]++
  }
  if ($0 ~ /^  end$/) {
    inproc = 0
    flush_process()
    if (cells != "") { printf "%s", cells; cells = "" }
  }
  next
}
{ print }
END { if (failed) exit 1 }
