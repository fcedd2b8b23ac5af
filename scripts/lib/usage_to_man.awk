# Turns a program's --help text into a manual page: the "usage:" line is
# the synopsis, the paragraphs before the first flag the description, and
# each "  --flag ARG   text" line (with its indented continuation lines)
# one entry of OPTIONS.
#
#   prog --help | awk -v name=prog -v version=1.0 -v date=2026-12-21 \
#     -v summary="what it is" -f usage_to_man.awk >prog.1
function roff(s) {
  gsub(/\\/, "\\e", s)
  gsub(/-/, "\\-", s)
  if (s ~ /^[.']/) s = "\\&" s
  return s
}
BEGIN {
  printf ".TH \"%s\" \"1\" \"%s\" \"%s %s\" \"User Commands\"\n.nh\n.ad l\n", toupper(name), date, name, version
  printf ".SH NAME\n%s \\- %s\n", name, roff(summary)
  state = "start"
}
state == "start" && sub(/^usage: /, "") {
  printf ".SH SYNOPSIS\n%s\n.SH DESCRIPTION\n", roff($0)
  state = "description"
  next
}
/^  -/ {
  if (state != "options") print ".SH OPTIONS"
  state = "options"
  line = substr($0, 3)
  split(line, parts, /   */)
  tag = parts[1]
  text = substr(line, length(tag) + 1)
  sub(/^ +/, "", text)
  printf ".TP\n\\fB%s\\fR\n%s\n", roff(tag), roff(text)
  next
}
state == "options" && /^    / {
  sub(/^ +/, "")
  print roff($0)
  next
}
state == "description" && /^$/ { print ".PP"; next }
state == "description" { print roff($0) }
