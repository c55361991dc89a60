# The user's guide as a web page, for the Start-menu entry: the Markdown the
# guide is written in (headings, paragraphs, lists, pipe tables, pictures,
# links, `code` and **bold**) turned into one HTML page; the pictures stay
# beside it. Usage: awk -v title=TITLE -f guide-html.awk guide.md > guide.html

function escape(text) {
  gsub(/&/, "\\&amp;", text)
  gsub(/</, "\\&lt;", text)
  gsub(/>/, "\\&gt;", text)
  return text
}

# Wraps each match of `pattern` (a regular expression as a string), less
# `width` delimiter characters on either side, in <tag>…</tag>.
function span(text, pattern, width, tag,    out, inner) {
  out = ""
  while (match(text, pattern)) {
    inner = substr(text, RSTART + width, RLENGTH - 2 * width)
    out = out substr(text, 1, RSTART - 1) "<" tag ">" inner "</" tag ">"
    text = substr(text, RSTART + RLENGTH)
  }
  return out text
}

# Pictures ![alt](src) and links [text](href).
function anchors(text,    out, piece, alt, target, cut, picture) {
  out = ""
  while (match(text, /!?\[[^]]*\]\([^)]*\)/)) {
    piece = substr(text, RSTART, RLENGTH)
    picture = substr(piece, 1, 1) == "!"
    if (picture) piece = substr(piece, 2)
    cut = index(piece, "](")
    alt = substr(piece, 2, cut - 2)
    target = substr(piece, cut + 2, length(piece) - cut - 2)
    out = out substr(text, 1, RSTART - 1)
    if (picture) out = out "<img src=\"" target "\" alt=\"" alt "\">"
    else out = out "<a href=\"" target "\">" alt "</a>"
    text = substr(text, RSTART + RLENGTH)
  }
  return out text
}

function inline(text) {
  text = escape(text)
  text = span(text, "`[^`]+`", 1, "code")
  text = span(text, "[*][*][^*]+[*][*]", 2, "strong")
  return anchors(text)
}

function close_block() {
  if (block == "p") print "<p>" paragraph "</p>"
  else if (block == "ul") print "</li></ul>"
  else if (block == "ol") print "</li></ol>"
  else if (block == "table") print "</table>"
  block = ""
  paragraph = ""
}

function open_block(kind) {
  if (block == kind) return
  close_block()
  block = kind
  if (kind == "ul" || kind == "ol" || kind == "table") print "<" kind ">"
}

# A list item stays open for its continuation lines.
function item(kind, text) {
  if (block == kind) print "</li>"
  open_block(kind)
  print "<li>" inline(text)
}

function cells(line, tag,    count, parts, i, out) {
  sub(/^ *\| */, "", line)
  sub(/ *\| *$/, "", line)
  count = split(line, parts, / *\| */)
  out = "<tr>"
  for (i = 1; i <= count; i++) out = out "<" tag ">" inline(parts[i]) "</" tag ">"
  return out "</tr>"
}

BEGIN {
  print "<!DOCTYPE html>"
  print "<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
  print "<title>" escape(title) "</title>"
  print "<style>body{font-family:\"Microsoft YaHei\",\"WenQuanYi Micro Hei\",sans-serif;" \
        "max-width:52em;margin:2em auto;padding:0 1em;line-height:1.6}" \
        "img{max-width:100%;border:1px solid #ccc}table{border-collapse:collapse}" \
        "td,th{border:1px solid #ccc;padding:.3em .6em;vertical-align:top}" \
        "code{background:#f3f3f3;padding:0 .2em}</style>"
  print "</head><body>"
}

/^[ \t]*$/ { close_block(); next }

/^#+ / {
  close_block()
  level = index($0, " ") - 1
  print "<h" level ">" inline(substr($0, level + 2)) "</h" level ">"
  next
}

/^\|/ {
  if (block != "table") {
    open_block("table")
    print cells($0, "th")
  } else if ($0 !~ /^[ |:-]+$/) {
    print cells($0, "td")
  }
  next
}

/^- / { item("ul", substr($0, 3)); next }

/^[0-9]+\. / { sub(/^[0-9]+\. /, ""); item("ol", $0); next }

{
  if (block == "ul" || block == "ol") {
    # A continuation line of the last list item.
    print inline($0)
    next
  }
  open_block("p")
  paragraph = paragraph (paragraph == "" ? "" : "\n") inline($0)
}

END {
  close_block()
  print "</body></html>"
}
