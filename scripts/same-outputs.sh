#!/bin/bash
# Same outputs: a change that is meant to alter no behaviour (files moved
# between folders, duplicate code merged) must leave every program's outputs
# as they were, byte for byte. This script records the outputs of a fixed list
# of command lines of every program (zorvik-batch, zorvik-prep, zorvik-shape,
# zorvik-sweep, and the window program zorvik driven on a virtual X server)
# and compares two such records.
#
#   scripts/same-outputs.sh run <bin-dir> <out-dir>
#       runs the programs in <bin-dir> (a build's bin/ folder; the programs
#       find each other there) and records, per command line, the command,
#       its exit status, standard output, standard error and every file it
#       made, changed or removed, in <out-dir> (made when missing; a record
#       already there is replaced, any other content is refused)
#   scripts/same-outputs.sh compare <out-dir-A> <out-dir-B>
#       lists every command whose status, output or files differ, with the
#       differences of the text; status 0 only when all are the same
#
# Before and after a change:
#   cp -a build/bin /tmp/bin-before
#   scripts/same-outputs.sh run /tmp/bin-before /tmp/same-before
#   ... change, build ...
#   scripts/same-outputs.sh run build/bin /tmp/same-after
#   scripts/same-outputs.sh compare /tmp/same-before /tmp/same-after
#
# <out-dir>/cases/NNN-name/ holds one command's record: command, status,
# stdout, stderr, files (a hash per file made or changed, "dir" for a folder
# made, "removed" for a file removed) and files.d/ (the text files themselves,
# up to 256 KiB, for the comparison's diffs). <out-dir>/scratch/ is where the
# commands ran, left as they left it. The inputs are made here (the shipped
# examples/torus.ply, meshes of every imported format written by perl and
# printf, broken files) so that the record does not depend on test fixtures.
#
# What differs between two runs of the same programs is normalised, and only
# that (each rule says why where it is made): the out-dir and bin-dir paths,
# the phase times of zorvik-prep and zorvik-shape, the seconds of a sweep's
# runs, and the modification times inside 3MF (zip) files.
#
# Needs bash, coreutils, sed, awk, perl, diff, timeout; Xvfb and xdotool for
# the window program (without them its commands are recorded as not run, so
# a comparison with a record that has them shows it); GNU parallel for
# zorvik-sweep --hosts. A run takes a few minutes on two cores.
set -u

usage() {
  echo "usage: $0 run <bin-dir> <out-dir>"
  echo "       $0 compare <out-dir-A> <out-dir-B>"
  exit 2
}

die() { echo "same-outputs: $*" >&2; exit 2; }

root=$(cd "$(dirname "$0")/.." && pwd)
marker=.same-outputs-record
tab=$(printf '\t')

# ---------------------------------------------------------------------------
# Recording one command

# A sed rule's pattern that matches TEXT literally.
sed_literal() { printf '%s' "$1" | sed 's/[][\.*^$|/]/\\&/g'; }

# The rules every recorded text goes through: the record's own folders, whose
# absolute paths differ from one record to the next (zorvik-sweep makes its
# paths absolute and writes them into its logs, settings and pattern files; a
# command line may name zorvik-batch in the bin folder).
write_path_rules() {
  # Longer paths first, so that a folder inside another is named as itself.
  printf '%s\n' "$(realpath "$out")|@OUT@" "$out|@OUT@" "$(realpath "$bin")|@BIN@" "$bin|@BIN@" |
    awk -F'|' '!seen[$0]++ { print length($1) "|" $0 }' | LC_ALL=C sort -t'|' -k1,1nr |
    cut -d'|' -f2- | while IFS='|' read -r path name; do
      printf 's|%s|%s|g\n' "$(sed_literal "$path")" "$name"
    done >"$pathrules"
}

# Rules for what varies between identical runs, applied to standard output,
# standard error and text files alike.
write_time_rules() {
  cat >"$timerules" <<'EOF'
# zorvik-prep and zorvik-shape end their report with the seconds each phase
# took ("Time: import 0.00 s, ..., total 0.06 s"): the phases stay, the
# figures go.
/^Time: /s/[0-9][0-9]*\.[0-9][0-9]*/#/g
# zorvik-sweep ends each run's log with how long the run took.
s/^\(zorvik-sweep: the run ended with status -\{0,1\}[0-9]* after \)[0-9.]* s$/\1# s/
EOF
}

# normalise_text FILE: FILE's text as it is recorded.
normalise_text() {
  case "${1##*/}" in
  results.tsv)
    # The last column of a sweep's results is the seconds the run took.
    sed -f "$pathrules" -f "$timerules" -e '2,$s/\t[0-9][0-9.]*$/\t#/' "$1" ;;
  *) sed -f "$pathrules" -f "$timerules" "$1" ;;
  esac
}

# normalise_zip FILE: a zip file (3MF) with the modification time and date of
# every entry, which libzip sets to the time of writing, zeroed in the central
# directory and the local headers. Anything else comes out as it is.
normalise_zip() {
  perl -e '
    binmode STDOUT; open(my $f, "<:raw", $ARGV[0]) or die; local $/; my $d = <$f>;
    my $e = rindex($d, "PK\x05\x06");
    if ($e >= 0 && length($d) >= $e + 22) {
      my ($n, $at) = (unpack("v", substr($d, $e + 10, 2)), unpack("V", substr($d, $e + 16, 4)));
      for (1 .. $n) {
        last if substr($d, $at, 4) ne "PK\x01\x02";
        my ($nl, $xl, $cl) = unpack("v3", substr($d, $at + 28, 6));
        my $local = unpack("V", substr($d, $at + 42, 4));
        substr($d, $at + 12, 4) = "\0" x 4;
        substr($d, $local + 10, 4) = "\0" x 4 if substr($d, $local, 4) eq "PK\x03\x04";
        $at += 46 + $nl + $xl + $cl;
      }
    }
    print $d;' "$1"
}

# snapshot FILE: every entry under the scratch folder, with what tells a change.
snapshot() {
  (cd "$scratch" && find . -mindepth 1 -printf '%y\t%s\t%T@\t%i\t%P\n') | LC_ALL=C sort -t "$tab" -k5 >"$1"
}

# record_files CASEDIR: what changed between the snapshots before and after.
record_files() {
  local d=$1 kind path
  : >"$d/files"
  awk -F'\t' '
    NR == FNR { before[$5] = $0; next }
    { seen[$5] = 1
      if (!($5 in before)) print ($1 == "d" ? "newdir" : "new") "\t" $5
      else if (before[$5] != $0 && $1 != "d") print "new\t" $5 }
    END { for (p in before) if (!(p in seen)) print "removed\t" p }' \
    "$tmp/before" "$tmp/after" | LC_ALL=C sort -t "$tab" -k2 |
    while IFS="$tab" read -r kind path; do
      local f="$scratch/$path"
      if [ "$kind" = removed ]; then
        printf 'removed %s\n' "$path"
      elif [ "$kind" = newdir ]; then
        printf 'dir %s\n' "$path"
      elif [ -L "$f" ]; then
        printf 'link %s -> %s\n' "$path" "$(readlink "$f")"
      elif [ -f "$f" ]; then
        if [ ! -s "$f" ] || LC_ALL=C grep -qI '' "$f"; then
          normalise_text "$f" >"$tmp/norm"
          if [ "$(stat -c %s "$tmp/norm")" -le 262144 ]; then
            mkdir -p "$d/files.d/$(dirname "$path")"
            cp "$tmp/norm" "$d/files.d/$path"
          fi
        elif [ "$(head -c 4 "$f")" = "$(printf 'PK\003\004')" ]; then
          normalise_zip "$f" >"$tmp/norm"
        else
          cp "$f" "$tmp/norm"
        fi
        printf '%s %s\n' "$(sha256sum <"$tmp/norm" | cut -d' ' -f1)" "$path"
      else
        printf 'other %s\n' "$path"
      fi
    done >>"$d/files"
}

# new_case NAME: the folder of the next command's record.
new_case() {
  count=$((count + 1))
  casedir=$cases/$(printf '%03d' "$count")-$1
  mkdir -p "$casedir"
}

# command_text ARG...: the command line as the record shows it.
command_text() {
  local a s=""
  for a in "$@"; do s="$s $(printf '%q' "$a")"; done
  printf 'in %s:%s\n' "${PWD#"$scratch"/}" "$s" | sed -f "$pathrules"
}

# The environment of every command: no display (the pictures are drawn off
# screen), a fixed locale, time zone, PATH and home, temporary files under the
# record.
program_env() {
  env -u DISPLAY -u OMP_NUM_THREADS LC_ALL=C TZ=UTC PATH=/usr/bin:/bin HOME="$out/home" \
    TMPDIR="$out/tmp" "$@"
}

# rec NAME PROGRAM ARG...: runs PROGRAM of the bin folder with ARGs in the
# current folder, standard input empty, and records it.
rec() {
  local name=$1 prog=$2 rc
  shift 2
  new_case "$name"
  command_text "$prog" "$@" >"$casedir/command"
  snapshot "$tmp/before"
  program_env timeout -k 10 300 "$bin/$prog" "$@" </dev/null >"$tmp/stdout" 2>"$tmp/stderr"
  rc=$?
  snapshot "$tmp/after"
  echo "$rc" >"$casedir/status"
  normalise_text "$tmp/stdout" >"$casedir/stdout"
  normalise_text "$tmp/stderr" >"$casedir/stderr"
  record_files "$casedir"
  printf '%s  %s\n' "${casedir##*/}" "status $rc" >>"$out/progress.log"
}

# ---------------------------------------------------------------------------
# The window program: a session on a virtual X server, its console answers
# typed into a pipe, keys and clicks sent with xdotool.

xpid=""
start_x() {
  command -v Xvfb >/dev/null && command -v xdotool >/dev/null || return 1
  # -displayfd: the server picks a free display and names it once it accepts
  # clients.
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$tmp/display" 2>"$tmp/xvfb.log" &
  xpid=$!
  local i=0
  while [ ! -s "$tmp/display" ] && [ $i -lt 200 ]; do
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.05; i=$((i + 1))
  done
  [ -s "$tmp/display" ] || { stop_x; return 1; }
  xdisplay=":$(head -n 1 "$tmp/display")"
}

stop_x() {
  [ -n "$xpid" ] || return 0
  kill "$xpid" 2>/dev/null
  wait "$xpid" 2>/dev/null
  xpid=""
}

xdo() { DISPLAY=$xdisplay timeout 20 xdotool "$@" >/dev/null 2>&1; }

# The program's output since the last thing sent to it.
since_mark() { tail -c +"$((mark + 1))" "$tmp/stdout"; }

# session_wait TEXT: until the output since the last thing sent holds TEXT
# (30 s at most; else the session is broken off).
session_wait() {
  local i=0
  until since_mark | grep -qF -- "$1"; do
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 "$pid" 2>/dev/null; then
      since_mark | grep -qF -- "$1" && return 0
      echo "session: no \"$1\" on the console" >>"$casedir/session"
      return 1
    fi
    sleep 0.1
  done
}

session_window() {
  [ -n "$win" ] && return 0
  win=$(DISPLAY=$xdisplay timeout 20 xdotool search --sync --onlyvisible --name '^Quillmere$' 2>/dev/null | head -n 1)
  [ -n "$win" ] || { echo "session: no window" >>"$casedir/session"; return 1; }
}

# session NAME STEP... -- ARG...: zorvik ARGs in the current folder, driven by
# the STEPs, each one word and its text:
#   wait TEXT      until the console shows TEXT after the last thing sent
#   answer TEXT    TEXT and a line end on the console
#   key K...       key presses (xdotool names), the pointer in the window
#   click X Y B    a click of button B at X,Y in the window (250x250)
#   close          the console closed (end of file)
# Then the console is closed and the program has 30 s to end.
session() {
  local name=$1 step verb text rc i ok=1
  shift
  local steps=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do steps+=("$1"); shift; done
  shift
  new_case "$name"
  { command_text zorvik "$@"; printf '  %s\n' "${steps[@]}"; } >"$casedir/command"
  : >"$casedir/session"
  if [ -z "$xpid" ]; then
    echo "not run: no Xvfb or xdotool" >"$casedir/status"
    : >"$casedir/stdout"; : >"$casedir/stderr"; : >"$casedir/files"
    return
  fi
  snapshot "$tmp/before"
  rm -f "$tmp/console"; mkfifo "$tmp/console"
  program_env DISPLAY="$xdisplay" LIBGL_ALWAYS_SOFTWARE=1 "$bin/zorvik" "$@" \
    <"$tmp/console" >"$tmp/stdout" 2>"$tmp/stderr" &
  pid=$!
  exec 4>"$tmp/console"
  mark=0 win=""
  for step in "${steps[@]}"; do
    verb=${step%% *} text=${step#* }
    case $verb in
    wait) session_wait "$text" || { ok=0; break; } ;;
    answer)
      mark=$(stat -c %s "$tmp/stdout")
      printf '%s\n' "$text" >&4 ;;
    key)
      session_window || { ok=0; break; }
      mark=$(stat -c %s "$tmp/stdout")
      xdo mousemove --window "$win" 125 125
      # A short pause after each key, as typing has.
      for k in $text; do xdo key "$k"; sleep 0.1; done ;;
    click)
      session_window || { ok=0; break; }
      mark=$(stat -c %s "$tmp/stdout")
      set -- $text
      xdo mousemove --window "$win" "$1" "$2" click "$3" ;;
    close)
      mark=$(stat -c %s "$tmp/stdout")
      exec 4>&- ;;
    esac
  done
  exec 4>&-
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
  if kill -0 "$pid" 2>/dev/null; then
    echo "session: still running 30 s after its last step; stopped" >>"$casedir/session"
    kill "$pid" 2>/dev/null; sleep 1; kill -9 "$pid" 2>/dev/null
  fi
  wait "$pid"
  rc=$?
  [ $ok = 1 ] || echo "session: broken off" >>"$casedir/session"
  rm -f "$tmp/console"
  snapshot "$tmp/after"
  echo "$rc" >"$casedir/status"
  normalise_text "$tmp/stdout" >"$casedir/stdout"
  normalise_text "$tmp/stderr" >"$casedir/stderr"
  record_files "$casedir"
  printf '%s  %s\n' "${casedir##*/}" "status $rc" >>"$out/progress.log"
}

# ---------------------------------------------------------------------------
# Inputs

# make_meshes FOLDER: a torus (radii 1 and 0.4, as the shipped one, so that
# the window's clicks fall on it too) of 32 x 12 quads in every format the
# programs import, an open tube, a mesh of two parts, a direction field, and
# meshes the repair or the check must deal with.
make_meshes() {
  perl - "$1" <<'PERL'
use strict; use warnings;
my $dir = shift;
sub out { my ($name, $data) = @_; open(my $f, '>:raw', "$dir/$name") or die "$name: $!"; print $f $data; close $f; }
sub num { my $v = sprintf('%.6f', $_[0]); $v = '0.000000' if $v eq '-0.000000'; $v }

# A grid of quads on a parametric surface; closed in u, closed or open in v.
sub grid {
  my ($nu, $nv, $closedv, $at) = @_;
  my (@v, @q);
  my $rows = $closedv ? $nv : $nv + 1;
  for my $j (0 .. $rows - 1) { for my $i (0 .. $nu - 1) { push @v, [map { num($_) } $at->($i / $nu, $j / $nv)] } }
  for my $j (0 .. $nv - 1) {
    for my $i (0 .. $nu - 1) {
      my ($a, $b) = ($j * $nu + $i, $j * $nu + ($i + 1) % $nu);
      my $jn = ($j + 1) % $rows;
      push @q, [$a, $b, $jn * $nu + ($i + 1) % $nu, $jn * $nu + $i];
    }
  }
  return (\@v, \@q);
}
my $pi = 4 * atan2(1, 1);
my ($tv, $tq) = grid(32, 12, 1, sub { my ($u, $w) = map { 2 * $pi * $_ } @_;
  ((1 + 0.4 * cos $w) * cos $u, (1 + 0.4 * cos $w) * sin $u, 0.4 * sin $w) });
my ($cv, $cq) = grid(24, 8, 0, sub { my ($u, $h) = @_; $u *= 2 * $pi;
  (0.5 * cos $u, 0.5 * sin $u, 2 * $h - 1) });
sub tris { my @t; for my $q (@{$_[0]}) { push @t, [@$q[0, 1, 2]], [@$q[0, 2, 3]] } \@t }
my $tt = tris($tq);

sub ply_ascii {
  my ($v, $f, $extra) = @_;
  my $s = "ply\nformat ascii 1.0\ncomment made by same-outputs.sh\nelement vertex " . @$v .
          "\nproperty float x\nproperty float y\nproperty float z\n";
  $s .= "property float vx\nproperty float vy\nproperty float vz\n" if $extra;
  $s .= "element face " . @$f . "\nproperty list uchar int vertex_indices\nend_header\n";
  for my $k (0 .. $#$v) { $s .= join(' ', @{$v->[$k]}, $extra ? @{$extra->[$k]} : ()) . "\n" }
  $s .= join(' ', scalar @$_, @$_) . "\n" for @$f;
  $s;
}
sub ply_binary {
  my ($v, $f, $order) = @_;
  my ($fl, $in, $name) = $order eq '<' ? ('f<', 'l<', 'little') : ('f>', 'l>', 'big');
  my $s = "ply\nformat binary_${name}_endian 1.0\nelement vertex " . @$v .
          "\nproperty float x\nproperty float y\nproperty float z\nelement face " . @$f .
          "\nproperty list uchar int vertex_indices\nend_header\n";
  $s .= pack("$fl$fl$fl", @$_) for @$v;
  $s .= pack("C$in$in$in", 3, @$_) for @$f;
  $s;
}
sub normal {
  my ($a, $b, $c) = @_;
  my @u = map { $b->[$_] - $a->[$_] } 0 .. 2; my @w = map { $c->[$_] - $a->[$_] } 0 .. 2;
  my @n = ($u[1] * $w[2] - $u[2] * $w[1], $u[2] * $w[0] - $u[0] * $w[2], $u[0] * $w[1] - $u[1] * $w[0]);
  my $l = sqrt($n[0] ** 2 + $n[1] ** 2 + $n[2] ** 2) || 1;
  map { num($_ / $l) } @n;
}

out('ascii.ply', ply_ascii($tv, $tt));
out('quads.ply', ply_ascii($tv, $tq));
out('binary.ply', ply_binary($tv, $tt, '<'));
out('bigendian.ply', ply_binary($tv, $tt, '>'));
out('tube.ply', ply_ascii($cv, tris($cq)));
# Rings around z: the vector of each point is the tangent of its circle.
out('field.ply', ply_ascii($tv, $tt, [map { my ($x, $y) = @$_; my $l = sqrt($x * $x + $y * $y);
  [num(-$y / $l), num($x / $l), num(0)] } @$tv]));

my $obj = "# made by same-outputs.sh\no torus\n";
$obj .= "v @$_\n" for @$tv;
$obj .= 'f ' . join(' ', map { $_ + 1 } @$_) . "\n" for @$tq;
out('quads.obj', $obj);
my $off = "OFF\n" . @$tv . ' ' . @$tq . " 0\n";
$off .= "@$_\n" for @$tv;
$off .= "4 @$_\n" for @$tq;
out('quads.off', $off);

my $stl = "solid torus\n";
for my $t (@$tt) {
  my @p = map { $tv->[$_] } @$t;
  $stl .= "  facet normal " . join(' ', normal(@p)) . "\n    outer loop\n";
  $stl .= "      vertex @$_\n" for @p;
  $stl .= "    endloop\n  endfacet\n";
}
out('ascii.stl', $stl . "endsolid torus\n");
my $bstl = pack('a80', 'binary torus made by same-outputs.sh') . pack('V', scalar @$tt);
for my $t (@$tt) {
  my @p = map { $tv->[$_] } @$t;
  $bstl .= pack('f<3', normal(@p)) . join('', map { pack('f<3', @$_) } @p) . pack('v', 0);
}
out('binary.stl', $bstl);
# A binary STL whose header promises more triangles than it holds.
out('truncated.stl', substr($bstl, 0, 80) . pack('V', 5000) . substr($bstl, 84, 200));

# glTF: the buffer beside it, inside it (base64), and as GLB; the node moved
# by (5, 0, 0), which the import applies and the centring takes away.
my $bin = join('', map { pack('f<3', @$_) } @$tv);
my $plen = length $bin;
$bin .= join('', map { pack('V3', @$_) } @$tt);
my (@min, @max);
for my $k (0 .. 2) { my @c = sort { $a <=> $b } map { $_->[$k] } @$tv; push @min, $c[0]; push @max, $c[-1] }
sub gltf {
  my ($uri) = @_;
  my $buffer = defined $uri ? qq({"uri":"$uri","byteLength":) . length($bin) . '}'
                            : '{"byteLength":' . length($bin) . '}';
  '{"asset":{"version":"2.0","generator":"same-outputs.sh"},"scene":0,"scenes":[{"nodes":[0]}],' .
  '"nodes":[{"name":"torus","mesh":0,"translation":[5,0,0]}],' .
  '"meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1,"mode":4}]}],' .
  qq("buffers":[$buffer],) .
  qq("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":$plen,"target":34962},) .
  qq({"buffer":0,"byteOffset":$plen,"byteLength":) . (length($bin) - $plen) . ',"target":34963}],' .
  '"accessors":[{"bufferView":0,"componentType":5126,"count":' . @$tv . ',"type":"VEC3",' .
  '"min":[' . join(',', @min) . '],"max":[' . join(',', @max) . ']},' .
  '{"bufferView":1,"componentType":5125,"count":' . 3 * @$tt . ',"type":"SCALAR"}]}';
}
out('torus.bin', $bin);
out('torus.gltf', gltf('torus.bin') . "\n");
my $b64 = '';
{ my $chars = join('', 'A' .. 'Z', 'a' .. 'z', 0 .. 9, '+', '/');
  for (my $k = 0; $k < length $bin; $k += 3) {
    my $chunk = substr($bin, $k, 3); my $n = length $chunk;
    my $bits = unpack('B*', $chunk . "\0" x (3 - $n));
    my $enc = join('', map { substr($chars, oct("0b$_"), 1) } $bits =~ /(.{6})/g);
    $b64 .= substr($enc, 0, $n + 1) . '=' x (3 - $n);
  } }
out('embedded.gltf', gltf("data:application/octet-stream;base64,$b64") . "\n");
my $json = gltf(undef);
$json .= ' ' x ((4 - length($json) % 4) % 4);
my $glb = pack('V2', length $json, 0x4E4F534A) . $json . pack('V2', length $bin, 0x004E4942) . $bin;
out('torus.glb', 'glTF' . pack('V2', 2, 12 + length $glb) . $glb);
# A GLB cut short in its JSON chunk.
out('truncated.glb', substr('glTF' . pack('V2', 2, 12 + length $glb) . $glb, 0, 200));

# Two parts: the torus and, far from it, a small tetrahedron (a speck).
my @two = (@$tv, [5, 0, 0], [5.05, 0, 0], [5, 0.05, 0], [5, 0, 0.05]);
my $n = @$tv;
out('two_parts.ply', ply_ascii(\@two, [@$tt, [$n, $n + 2, $n + 1], [$n, $n + 1, $n + 3], [$n, $n + 3, $n + 2], [$n + 1, $n + 2, $n + 3]]));
PERL
}

# make_small_files FOLDER: small meshes, broken files and parameter files.
make_small_files() {
  cd "$1" || exit 2
  printf 'ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\nelement face 3\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n0 -1 0\n0 0 1\n3 0 1 2\n3 1 0 3\n3 0 1 4\n' >nonmanifold.ply
  printf 'ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\nelement face 4\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 1 3\n' >degenerate.ply
  printf 'ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n' >badface.ply
  printf 'ply\nformat ascii 1.0\nelement vertex x\n' >badheader.ply
  # Named .ply, yet "ply" is followed by a space: not PLY content.
  printf 'ply \nformat ascii 1.0\n' >hangs.ply
  : >empty.ply
  printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\n' >points.obj
  printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2 3 1\n' >lines.obj
  printf '{"asset": {"version": "2.0"}, "meshes": [ {"primitives": \n' >broken.gltf
  printf 'not a zip archive\n' >notzip.3mf
  # An OFF file that assimp's reader breaks down on, and one whose count asks
  # for more memory than the reader may use.
  printf '1\n4 4 5 6 7\n \n \n \n \n \n' >breaks.off
  printf 'OFF\n3000000000 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n' >huge.off
  cat >cube.dae <<'DAE'
<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
 <asset><unit name="meter" meter="1"/><up_axis>Z_UP</up_axis></asset>
 <library_geometries>
  <geometry id="cube" name="cube">
   <mesh>
    <source id="cube-pos">
     <float_array id="cube-pos-array" count="24">0 0 0 1 0 0 1 1 0 0 1 0 0 0 1 1 0 1 1 1 1 0 1 1</float_array>
     <technique_common>
      <accessor source="#cube-pos-array" count="8" stride="3">
       <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
      </accessor>
     </technique_common>
    </source>
    <vertices id="cube-vtx"><input semantic="POSITION" source="#cube-pos"/></vertices>
    <polylist count="6">
     <input semantic="VERTEX" source="#cube-vtx" offset="0"/>
     <vcount>4 4 4 4 4 4</vcount>
     <p>0 3 2 1 4 5 6 7 0 1 5 4 1 2 6 5 2 3 7 6 3 0 4 7</p>
    </polylist>
   </mesh>
  </geometry>
 </library_geometries>
 <library_visual_scenes>
  <visual_scene id="scene" name="scene">
   <node id="placed" name="placed">
    <translate>2 -4 1</translate>
    <scale>2 2 2</scale>
    <instance_geometry url="#cube"/>
   </node>
  </visual_scene>
 </library_visual_scenes>
 <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
DAE
  printf '0.04\n0.06\n0.04\n0.06\n0.2\n' >params.txt
  printf '0.04 0.06 0.04 0.1 0.3\n' >wide.params
  printf '0.04 0.06 0.04 0.05 0.4\n' >unstable.params
  printf '0 0.06 0.04 0.05 0.2\n' >zero.params
  printf '0.04 0.06 0.04 0.1 0.1\n' >nostripes.params
  printf 'p1 = 0.04\n' >garbage.params
  printf '0.05\n0.07\n' >short.params
  printf ':\n' >hosts
  cd - >/dev/null || exit 2
}

# ---------------------------------------------------------------------------
# The command lines

# group NAME FILE...: a folder of its own under the scratch folder, with
# copies of the inputs it names, made current. A folder per group keeps the
# files one group's commands leave apart from the next group's.
group() {
  local g=$1
  shift
  echo "same-outputs: $g" >&2
  mkdir -p "$scratch/$g"
  for f in "$@"; do cp "$inputs/$f" "$scratch/$g/"; done
  cd "$scratch/$g" || exit 2
}

cases_help() {
  group help
  for p in zorvik-batch zorvik-prep zorvik-shape zorvik-sweep; do
    rec "$p-help" "$p" --help
    rec "$p-version" "$p" --version
    rec "$p-no-arguments" "$p"
  done
  rec zorvik-batch-h zorvik-batch -h
  rec zorvik-prep-h zorvik-prep -h
  # The window program's usage comes before any display is opened.
  rec zorvik-help zorvik --help
  rec zorvik-no-arguments zorvik
  rec zorvik-option-first zorvik -p params.txt torus.ply
}

cases_batch() {
  group batch torus.ply params.txt unstable.params zero.params garbage.params short.params \
    nonmanifold.ply degenerate.ply tube.ply field.ply
  # Growth, export, coloured mesh, pictures.
  rec derive-and-export zorvik-batch torus.ply -n 600 -e torus.pattern
  rec augmented-ply-png zorvik-batch torus_nbs.ply -n 600 -e nbs.pattern --ply nbs-coloured.ply --png nbs.png
  rec png-auto-size-background zorvik-batch torus_nbs.ply -n 300 --png auto.png --view auto --size 160x120 --background '#ffffff'
  rec png-auto-axis zorvik-batch torus_nbs.ply -n 300 --png axis.png --view auto:+y --size 96x96
  rec png-auto-minus-x zorvik-batch torus_nbs.ply -n 300 --png minusx.png --view auto:-x --size 80x100
  rec png-view-numbers zorvik-batch torus_nbs.ply -n 300 --png tilt.png --view 40,10,-20,2.0,0.1,-0.1 --size 100x80 --background '#204060'
  rec held-cells zorvik-batch torus_nbs.ply -n 600 -i 0:white -i 120:black -i 3000:white -e held.pattern --ply held.ply
  rec params-file zorvik-batch torus_nbs.ply -p params.txt -n 600 -e params.pattern
  rec params-missing zorvik-batch torus_nbs.ply -p missing.params -n 100
  rec params-garbage zorvik-batch torus_nbs.ply -p garbage.params -n 100
  rec params-short zorvik-batch torus_nbs.ply -p short.params -n 100 -e short.pattern
  rec unstable zorvik-batch torus_nbs.ply -p unstable.params -n 300 -e unstable.pattern --png unstable.png
  rec zero-p1 zorvik-batch torus_nbs.ply -p zero.params -n 10 -e zero.pattern
  rec no-steps zorvik-batch torus_nbs.ply -n 0 -e nosteps.pattern
  rec frames zorvik-batch torus_nbs.ply -n 300 --frames frames --every 100 --size 48x48
  rec frames-of-another-run zorvik-batch torus_nbs.ply -n 250 --frames frames --every 100 --size 48x48
  rec frames-again-finer zorvik-batch torus_nbs.ply -n 300 --frames frames --every 50 --size 48x48 --view auto
  rec frames-default-every zorvik-batch torus_nbs.ply -n 200 --frames frames2 --png last.png --size 40x40
  # Directions measured after the run.
  rec direction-around zorvik-batch torus_nbs.ply -n 600 --direction around:0,0,1
  rec direction-along-point zorvik-batch torus_nbs.ply -n 600 --direction along:1,0,0@0,0,0
  rec direction-curvature zorvik-batch torus_nbs.ply -n 600 --direction curvature
  rec direction-from zorvik-batch torus_nbs.ply -n 600 --direction 'from:1.4,0,0;-1.4,0,0'
  rec direction-field-missing zorvik-batch torus_nbs.ply -n 100 --direction field
  rec direction-field zorvik-batch field.ply -n 300 --direction field
  rec direction-bad zorvik-batch torus_nbs.ply -n 100 --direction sideways:1,0,0
  rec direction-zero-axis zorvik-batch torus_nbs.ply -n 100 --direction around:0,0,0
  # Threads: the pattern is the same on any number.
  rec threads-1 zorvik-batch torus_nbs.ply -n 600 --threads 1 -e threads1.pattern
  rec threads-2 zorvik-batch torus_nbs.ply -n 600 --threads 2 -e threads2.pattern
  rec threads-auto zorvik-batch torus_nbs.ply -n 600 --threads auto -e threadsauto.pattern
  rec threads-0 zorvik-batch torus_nbs.ply -n 10 --threads 0
  rec threads-word zorvik-batch torus_nbs.ply -n 10 --threads many
  # The health report.
  rec check zorvik-batch torus_nbs.ply --check
  rec check-no-trial zorvik-batch torus_nbs.ply --check -n 0
  rec check-held-params zorvik-batch torus_nbs.ply --check -n 300 -i 5:white -p params.txt
  rec check-unstable zorvik-batch torus_nbs.ply --check -n 300 -p unstable.params
  rec check-zero-p1 zorvik-batch torus_nbs.ply --check -p zero.params
  rec check-nonmanifold zorvik-batch nonmanifold.ply --check
  rec check-degenerate zorvik-batch degenerate.ply --check
  rec check-open zorvik-batch tube.ply --check -n 300
  rec grow-open zorvik-batch tube.ply -n 300 -e tube.pattern
  # Command lines refused before any work.
  rec unknown-option zorvik-batch torus_nbs.ply --bogus
  rec joined-option zorvik-batch torus_nbs.ply -n5
  rec steps-not-number zorvik-batch torus_nbs.ply -n abc
  rec steps-negative zorvik-batch torus_nbs.ply -n -5
  rec steps-missing-value zorvik-batch torus_nbs.ply -n
  rec initiator-colour zorvik-batch torus_nbs.ply -n 10 -i 5:red
  rec initiator-cell zorvik-batch torus_nbs.ply -n 10 -i x:white
  rec initiators-eleven zorvik-batch torus_nbs.ply -n 10 -i 1:white -i 2:white -i 3:white -i 4:white \
    -i 5:white -i 6:white -i 7:white -i 8:white -i 9:white -i 10:white -i 11:white
  rec initiator-twice zorvik-batch torus_nbs.ply -n 10 -i 5:white -i 5:black
  rec initiator-past-cells zorvik-batch torus_nbs.ply -n 10 -i 999999:white
  rec size-zero zorvik-batch torus_nbs.ply -n 10 --png x.png --size 0x10
  rec size-huge zorvik-batch torus_nbs.ply -n 10 --png x.png --size 100000x10
  rec size-form zorvik-batch torus_nbs.ply -n 10 --png x.png --size 10by10
  rec view-three-numbers zorvik-batch torus_nbs.ply -n 10 --png x.png --view 1,2,3
  rec view-bad-axis zorvik-batch torus_nbs.ply -n 10 --png x.png --view auto:+w
  rec background-word zorvik-batch torus_nbs.ply -n 10 --png x.png --background red
  rec every-zero zorvik-batch torus_nbs.ply -n 10 --frames f0 --every 0
  rec every-without-frames zorvik-batch torus_nbs.ply -n 10 --every 5
  rec size-without-png zorvik-batch torus_nbs.ply -n 10 --size 10x10
  rec check-with-export zorvik-batch torus_nbs.ply --check -e x.pattern
  rec check-with-frames zorvik-batch torus_nbs.ply --check --frames f1
  rec check-with-direction zorvik-batch torus_nbs.ply --check --direction curvature
  rec second-mesh zorvik-batch torus_nbs.ply torus.ply
  rec no-mesh zorvik-batch -n 10
  rec mesh-missing zorvik-batch missing.ply -n 10
  rec export-missing-folder zorvik-batch torus_nbs.ply -n 10 -e nofolder/x.pattern
  rec export-over-mesh zorvik-batch torus_nbs.ply -n 10 -e torus_nbs.ply
  rec export-over-augmented zorvik-batch torus.ply -n 10 -e torus_nbs.ply
  rec two-outputs-one-file zorvik-batch torus_nbs.ply -n 10 -e same.out --ply same.out
  rec export-folder zorvik-batch torus_nbs.ply -n 10 -e .
  ln -sf torus_nbs.ply link.ply
  rec export-link-to-mesh zorvik-batch torus_nbs.ply -n 10 -e link.ply
  rec params-is-augmented zorvik-batch torus.ply -p torus_nbs.ply -n 10
  rec frames-empty-name zorvik-batch torus_nbs.ply -n 10 --frames ''
  rec png-empty-name zorvik-batch torus_nbs.ply -n 10 --png ''
  # A name with a space, and names that do not end in .ply.
  cp torus.ply 'my torus.ply'
  rec name-with-space zorvik-batch 'my torus.ply' -n 300 -e 'my pattern.txt'
  cp torus.ply torusscan
  rec name-without-extension zorvik-batch torusscan -n 100 -e scan.pattern
  cp torus.ply TORUS.PLY
  rec name-upper-case zorvik-batch TORUS.PLY -n 100
}

cases_batch_import() {
  group batch-import ascii.ply quads.ply binary.ply bigendian.ply quads.obj quads.off ascii.stl \
    binary.stl torus.gltf torus.bin embedded.gltf torus.glb cube.dae two_parts.ply truncated.stl \
    truncated.glb broken.gltf points.obj lines.obj empty.ply badface.ply badheader.ply notzip.3mf \
    breaks.off huge.off
  for f in ascii.ply quads.ply binary.ply bigendian.ply quads.obj quads.off ascii.stl binary.stl \
    torus.gltf embedded.gltf torus.glb cube.dae two_parts.ply; do
    rec "import-${f%%.*}-${f##*.}" zorvik-batch "$f" -n 300 -e "$f.pattern"
  done
  for f in truncated.stl truncated.glb broken.gltf points.obj lines.obj empty.ply badface.ply \
    badheader.ply notzip.3mf breaks.off huge.off; do
    rec "refuse-${f%%.*}-${f##*.}" zorvik-batch "$f" -n 10
  done
}

cases_prep() {
  group prep torus.ply params.txt wide.params nostripes.params unstable.params field.ply \
    two_parts.ply
  rec cells zorvik-prep torus.ply --cells 3000 -o t3k.ply
  rec edge-default-name zorvik-prep torus.ply --edge 0.15
  rec default-size zorvik-prep torus.ply -o default.ply
  rec stripe-width zorvik-prep torus.ply --stripe-width 0.3 -o stripes.ply
  rec stripe-width-params-threads zorvik-prep torus.ply --stripe-width 0.4 -p wide.params --threads 1 -o wide.ply
  rec stripe-width-no-stripes zorvik-prep torus.ply --stripe-width 0.3 -p nostripes.params -o none.ply
  rec stripe-width-unstable zorvik-prep torus.ply --stripe-width 0.3 -p unstable.params -o unstable.ply
  rec stripe-width-directed zorvik-prep torus.ply --stripe-width 0.3 --direction around:0,0,1 -o directed-width.ply
  rec no-remesh zorvik-prep torus.ply --no-remesh -o norem.ply
  rec no-remesh-keep-position zorvik-prep torus.ply --no-remesh --keep-position -o kept.ply
  rec crease-iterations zorvik-prep torus.ply --cells 2000 --crease-angle 180 --iterations 2 -o smooth.ply
  rec min-component-share zorvik-prep two_parts.ply --cells 2000 --min-component-share 0.01 -o one-part.ply
  rec two-parts-kept zorvik-prep two_parts.ply --no-remesh -o two-parts.ply
  rec direction-around zorvik-prep torus.ply --cells 2000 --direction around:0,0,1 -o around.ply
  rec direction-along zorvik-prep torus.ply --cells 2000 --direction along:1,0,0@0.5,0,0 --anisotropy 0.8 -o along.ply
  rec direction-curvature zorvik-prep torus.ply --cells 2000 --direction curvature -o curvature.ply
  rec direction-from zorvik-prep torus.ply --cells 2000 --direction 'from:1.4,0,0;-1.4,0,0' --anisotropy 0 -o from.ply
  rec direction-field zorvik-prep field.ply --no-remesh --direction field -o field-out.ply
  rec direction-field-remeshed zorvik-prep field.ply --cells 1500 --direction field --anisotropy 1 -o field-remeshed.ply
  rec direction-field-missing zorvik-prep torus.ply --cells 2000 --direction field -o nofield.ply
  rec direction-zero-axis zorvik-prep torus.ply --cells 2000 --direction around:0,0,0
  rec direction-bad zorvik-prep torus.ply --cells 2000 --direction sideways
  rec anisotropy-alone zorvik-prep torus.ply --cells 2000 --anisotropy 0.5
  rec anisotropy-past-one zorvik-prep torus.ply --cells 2000 --direction curvature --anisotropy 1.5
  # Outputs refused before any work, and bad values.
  rec output-other-format zorvik-prep torus.ply --cells 2000 -o out.stl
  rec output-is-input zorvik-prep torus.ply --cells 2000 -o torus.ply
  rec output-is-params zorvik-prep torus.ply --stripe-width 0.3 -p params.txt -o params.txt
  rec output-missing-folder zorvik-prep torus.ply --cells 2000 -o nofolder/out.ply
  rec cells-and-edge zorvik-prep torus.ply --cells 2000 --edge 0.1
  rec cells-and-no-remesh zorvik-prep torus.ply --cells 2000 --no-remesh
  rec cells-negative zorvik-prep torus.ply --cells -5
  rec cells-zero zorvik-prep torus.ply --cells 0
  rec edge-word zorvik-prep torus.ply --edge long
  rec crease-angle-past zorvik-prep torus.ply --cells 2000 --crease-angle 200
  rec iterations-zero zorvik-prep torus.ply --cells 2000 --iterations 0
  rec component-share-past zorvik-prep torus.ply --cells 2000 --min-component-share 2
  rec params-without-width zorvik-prep torus.ply --cells 2000 -p params.txt
  rec threads-without-width zorvik-prep torus.ply --cells 2000 --threads 1
  rec threads-zero zorvik-prep torus.ply --stripe-width 0.3 --threads 0
  rec unknown-option zorvik-prep torus.ply --bogus
  rec two-inputs zorvik-prep torus.ply field.ply
  rec input-missing zorvik-prep missing.ply
}

cases_prep_import() {
  group prep-import ascii.ply quads.ply binary.ply bigendian.ply quads.obj quads.off ascii.stl \
    binary.stl torus.gltf torus.bin embedded.gltf torus.glb cube.dae tube.ply nonmanifold.ply \
    degenerate.ply truncated.stl truncated.glb broken.gltf points.obj lines.obj empty.ply badface.ply \
    badheader.ply notzip.3mf breaks.off huge.off hangs.ply
  rec import-quads-obj zorvik-prep quads.obj --cells 1500
  rec import-quads-off zorvik-prep quads.off --no-remesh
  rec import-quads-ply zorvik-prep quads.ply --no-remesh -o quads-out.ply
  rec import-ascii-ply zorvik-prep ascii.ply --cells 1500 -o ascii-out.ply
  rec import-binary-ply zorvik-prep binary.ply --no-remesh -o binary-out.ply
  rec import-bigendian-ply zorvik-prep bigendian.ply --no-remesh -o bigendian-out.ply
  rec import-ascii-stl zorvik-prep ascii.stl --cells 1500
  rec import-binary-stl zorvik-prep binary.stl --no-remesh -o binary-stl-out.ply
  rec import-gltf-keep-position zorvik-prep torus.gltf --no-remesh --keep-position
  rec import-embedded-gltf zorvik-prep embedded.gltf --cells 1500
  rec import-glb zorvik-prep torus.glb --edge 0.12
  rec import-collada zorvik-prep cube.dae --cells 1000
  rec import-open-tube zorvik-prep tube.ply --cells 1500 -o tube-out.ply
  rec repair-nonmanifold zorvik-prep nonmanifold.ply --no-remesh -o nonmanifold-out.ply
  rec repair-degenerate zorvik-prep degenerate.ply --no-remesh -o degenerate-out.ply
  for f in truncated.stl truncated.glb broken.gltf points.obj lines.obj empty.ply badface.ply \
    badheader.ply notzip.3mf breaks.off huge.off; do
    rec "refuse-${f%%.*}-${f##*.}" zorvik-prep "$f" --no-remesh -o out.ply
  done
  # The reader of assimp is stopped after 10 s on this one.
  rec refuse-hangs-ply zorvik-prep hangs.ply --no-remesh -o out.ply
}

# The directed file zorvik-prep writes, read by the other programs as it is;
# the activator weights declared before the diffusion weights are refused.
cases_directed() {
  group directed
  cp "$scratch/prep/around.ply" . 2>/dev/null
  sed '/^property list uchar float diffusion_weighting$/{h;d};/^property list uchar float activator_weighting$/G' \
    around.ply >misordered.ply
  rec grow zorvik-batch around.ply -n 600 -e around.pattern --direction around:0,0,1
  rec check zorvik-batch around.ply --check -n 300
  rec misordered zorvik-batch misordered.ply -n 10
  rec shape zorvik-shape around.ply around.pattern -o around.3mf --emboss 0.03
  rec sweep zorvik-sweep around.ply --vary Dg=0.05:0.05:1 -n 300 --size 40x40 -o sweep
}

cases_shape() {
  group shape tube.ply ascii.stl
  cp "$scratch/prep/t3k.ply" . 2>/dev/null
  rec grow-pattern zorvik-batch t3k.ply -n 600 -e t3k.pattern
  local m=t3k.ply p=t3k.pattern
  # Every format, painted.
  rec paint-3mf zorvik-shape $m $p -o painted.3mf
  rec paint-stl zorvik-shape $m $p -o painted.stl
  rec paint-obj zorvik-shape $m $p -o painted.obj
  rec paint-glb zorvik-shape $m $p -o painted.glb
  rec paint-gltf zorvik-shape $m $p -o painted.gltf
  rec paint-ply zorvik-shape $m $p -o painted.ply
  rec paint-explicit-augmented zorvik-shape t3k_nbs.ply $p --paint -o paint-nbs.3mf
  # Pictures.
  rec png-default zorvik-shape $m $p -o pic.3mf --png pic.png
  rec png-axis-background zorvik-shape $m $p -o v.glb --png v.png --size 120x90 --view auto:+y --background '#e0e0e0'
  rec png-window-view zorvik-shape $m $p -o w.stl --png w.png --view 0,0,0,1.5,0,0 --size 100x100
  # The cut: size, refinement, threshold, colours.
  rec fit-emboss-png zorvik-shape $m $p -o fit.3mf --fit 60 --emboss 0.6 --png fit.png --size 120x120
  rec scale zorvik-shape $m $p -o scaled.ply --scale 10
  rec refine-0 zorvik-shape $m $p -o r0.stl --refine 0
  rec refine-3 zorvik-shape $m $p -o r3.stl --refine 3
  rec light-share zorvik-shape $m $p -o ls.3mf --light-share 0.35
  rec threshold zorvik-shape $m $p -o th.obj --threshold 0.7
  rec threshold-all-dark zorvik-shape $m $p -o dark-all.3mf --threshold 2
  rec colours zorvik-shape $m $p -o col.ply --colours '#ff0000,#0000ff'
  # Solids.
  rec emboss zorvik-shape $m $p -o emboss.3mf --emboss 0.05
  rec deboss zorvik-shape $m $p -o deboss.stl --deboss 0.05
  rec lattice zorvik-shape $m $p -o lattice.glb --lattice 0.05 --min-piece 0.05
  rec split-stl zorvik-shape $m $p -o split.stl --split 0.05
  rec split-3mf zorvik-shape $m $p -o split.3mf --split 0.05 --png split.png --size 80x80
  rec dark-emboss zorvik-shape $m $p -o dark.obj --dark --emboss 0.05
  rec dark-lattice zorvik-shape $m $p -o dark-lattice.gltf --dark --lattice 0.04
  # Values refused: past the object's size, too deep for its curvature,
  # nothing light, and the like.
  rec emboss-past-size zorvik-shape $m $p -o x.3mf --emboss 5
  rec emboss-too-deep zorvik-shape $m $p -o x.3mf --emboss 0.3
  rec deboss-too-deep zorvik-shape $m $p -o x.3mf --deboss 0.3
  rec lattice-too-thick zorvik-shape $m $p -o x.3mf --lattice 0.3
  rec split-too-deep zorvik-shape $m $p -o x.stl --split 0.3
  rec emboss-zero zorvik-shape $m $p -o x.3mf --emboss 0
  rec nothing-light zorvik-shape $m $p -o x.3mf --threshold 2 --emboss 0.05
  rec pieces-all-small zorvik-shape $m $p -o x.3mf --lattice 0.05 --min-piece 100
  rec min-piece-alone zorvik-shape $m $p -o x.3mf --min-piece 5
  rec light-share-past zorvik-shape $m $p -o x.3mf --light-share 1.5
  rec share-and-threshold zorvik-shape $m $p -o x.3mf --light-share 0.5 --threshold 0.5
  rec refine-past zorvik-shape $m $p -o x.3mf --refine 6
  rec colours-word zorvik-shape $m $p -o x.3mf --colours red
  rec scale-zero zorvik-shape $m $p -o x.3mf --scale 0
  rec fit-negative zorvik-shape $m $p -o x.3mf --fit -1
  rec scale-and-fit zorvik-shape $m $p -o x.3mf --scale 2 --fit 50
  rec emboss-and-deboss zorvik-shape $m $p -o x.3mf --emboss 0.05 --deboss 0.05
  rec size-bad zorvik-shape $m $p -o x.3mf --png x.png --size 0x0
  rec view-bad zorvik-shape $m $p -o x.3mf --png x.png --view sideways
  rec background-bad zorvik-shape $m $p -o x.3mf --png x.png --background '#12345'
  rec output-extension zorvik-shape $m $p -o x.xyz
  rec output-is-mesh zorvik-shape $m $p -o $m
  rec output-is-pattern zorvik-shape $m $p -o $p
  rec png-is-pattern zorvik-shape $m $p -o x.3mf --png $p
  rec output-missing-folder zorvik-shape $m $p -o nofolder/x.3mf
  rec no-output zorvik-shape $m $p
  rec unknown-option zorvik-shape $m $p -o x.3mf --bogus
  # Meshes and patterns that cannot be used.
  head -n 100 $p >short.pattern
  sed '5s/.*/abc/' $p >word.pattern
  sed '5s/.*/1e39/' $p >huge.pattern
  rec pattern-missing zorvik-shape $m missing.pattern -o x.3mf
  rec pattern-short zorvik-shape $m short.pattern -o x.3mf
  rec pattern-word zorvik-shape $m word.pattern -o x.3mf
  rec pattern-past-float zorvik-shape $m huge.pattern -o x.3mf
  rec mesh-missing zorvik-shape missing.ply $p -o x.3mf
  # An open surface: a relief stays open, a split is refused.
  rec tube-grow zorvik-batch tube.ply -n 600 -e tube.pattern
  rec tube-emboss zorvik-shape tube.ply tube.pattern -o tube-emboss.stl --emboss 0.03
  rec tube-split zorvik-shape tube.ply tube.pattern -o tube-split.3mf --split 0.03
  # A mesh of another format, imported as zorvik's start-up does.
  rec stl-grow zorvik-batch ascii.stl -n 600 -e stl.pattern
  rec stl-paint zorvik-shape ascii.stl stl.pattern -o stl-painted.3mf --png stl.png --size 64x64
  # The written files read back: 3MF, OBJ, glTF and PLY outputs as inputs.
  rec reimport-3mf-batch zorvik-batch painted.3mf -n 300 -e painted-3mf.pattern
  rec reimport-3mf-prep zorvik-prep painted.3mf --no-remesh -o from-3mf.ply
  rec reimport-obj-prep zorvik-prep painted.obj --no-remesh -o from-obj.ply
  rec reimport-gltf-prep zorvik-prep painted.gltf --no-remesh -o from-gltf.ply
  rec reimport-split-3mf-prep zorvik-prep split.3mf --no-remesh -o from-split.ply
  rec reimport-ply-batch zorvik-batch painted.ply -n 100
}

cases_sweep() {
  group sweep torus.ply ascii.stl params.txt points.obj hosts
  cp "$scratch/batch/torus_nbs.ply" . 2>/dev/null
  rec row zorvik-sweep torus.ply --vary Dg=0.03:0.07:3 -n 600 -j 2 --size 64x64 -o row
  rec row-again zorvik-sweep torus.ply --vary Dg=0.03:0.07:3 -n 600 -j 2 --size 64x64 -o row
  rec row-other-steps zorvik-sweep torus.ply --vary Dg=0.03:0.07:3 -n 700 -j 2 --size 64x64 -o row
  rm -f row/run-1.png row/run-1.log
  rec row-resumed zorvik-sweep torus.ply --vary Dg=0.03:0.07:3 -n 600 -j 2 --size 64x64 -o row
  rec grid-with-unstable zorvik-sweep torus.ply --vary Ds=0.1:0.4:2 --vary Dg=0.03:0.05:2 -n 300 \
    --view 0,0,0,1.5,0,0 --background '#ffffff' --size 48x48 -o grid
  rec held-params-threads zorvik-sweep torus.ply -p params.txt -i 0:white -i 100:black --vary p1=0.03:0.05:2 \
    -n 300 --threads 1 -j 1 --size 48x48 -o held
  rec p2-p3-view-axis zorvik-sweep torus.ply --vary p2=0.05:0.07:2 --vary p3=0.03:0.05:2 -n 200 \
    --view auto:+y --threads 2 --size 40x40 -o p2p3
  rec hosts zorvik-sweep torus.ply --vary Dg=0.04:0.06:2 -n 200 --hosts hosts --batch "$bin/zorvik-batch" \
    -j 1 --size 40x40 -o hosts-run
  rec batch-named zorvik-sweep torus.ply --vary Ds=0.15:0.25:2 -n 200 --batch "$bin/zorvik-batch" -j 1 \
    --size 40x40 -o batch-named
  rec stl-mesh zorvik-sweep ascii.stl --vary Dg=0.04:0.06:2 -n 300 --size 40x40 -o stl
  rec augmented-mesh-one-run zorvik-sweep torus_nbs.ply --vary Dg=0.05:0.05:1 -n 200 --size 40x40 -o one
  # Refused.
  rec batch-prints-nothing zorvik-sweep torus.ply --vary Dg=0.03:0.07:2 -n 20 --batch /bin/true -o true-batch
  rec batch-missing zorvik-sweep torus.ply --vary Dg=0.03:0.07:2 -n 20 --batch ./nothere -o no-batch
  mkdir -p foreign && echo "my notes" >foreign/notes.txt
  rec folder-foreign zorvik-sweep torus.ply --vary Dg=0.03:0.07:2 -n 20 -o foreign
  rec folder-parent-missing zorvik-sweep torus.ply --vary Dg=0.03:0.07:2 -n 20 -o noparent/sweep
  rec params-missing zorvik-sweep torus.ply -p missing.params --vary Dg=0.03:0.07:2 -n 20 -o params-missing
  rec mesh-missing zorvik-sweep missing.ply --vary Dg=0.03:0.07:2 -n 20 -o mesh-missing
  rec mesh-points zorvik-sweep points.obj --vary Dg=0.03:0.07:2 -n 20 -o mesh-points
  rec hosts-missing zorvik-sweep torus.ply --vary Dg=0.03:0.07:2 -n 20 --hosts nohosts -o hosts-missing
  rec vary-form zorvik-sweep torus.ply --vary Dg -o v1
  rec vary-name zorvik-sweep torus.ply --vary Dx=0:1:2 -o v2
  rec vary-from zorvik-sweep torus.ply --vary Dg=a:1:2 -o v3
  rec vary-to zorvik-sweep torus.ply --vary Dg=0:b:2 -o v4
  rec vary-count-zero zorvik-sweep torus.ply --vary Dg=0:1:0 -o v5
  rec vary-count-past zorvik-sweep torus.ply --vary Dg=0:1:101 -o v6
  rec vary-three zorvik-sweep torus.ply --vary Dg=0:1:2 --vary Ds=0:1:2 --vary p1=0:1:2 -o v7
  rec vary-same-twice zorvik-sweep torus.ply --vary Dg=0:1:2 --vary Dg=0:1:3 -o v8
  rec vary-missing zorvik-sweep torus.ply -o v9
  rec jobs-zero zorvik-sweep torus.ply --vary Dg=0:1:2 -j 0 -o v10
  rec folder-missing zorvik-sweep torus.ply --vary Dg=0:1:2
  rec size-bad zorvik-sweep torus.ply --vary Dg=0.03:0.07:2 -n 20 --size 0x5 -o v11
  rec view-bad zorvik-sweep torus.ply --vary Dg=0.03:0.07:2 -n 20 --view auto:+q -o v12
  rec initiator-bad zorvik-sweep torus.ply --vary Dg=0.03:0.07:2 -n 20 -i 5:green -o v13
  rec steps-bad zorvik-sweep torus.ply --vary Dg=0.03:0.07:2 -n many -o v14
  rec unknown-option zorvik-sweep torus.ply --vary Dg=0.03:0.07:2 --bogus -o v15
}

# The window program. The cells at (207,125) and (43,125) of its 250 by 250
# window lie on the ring of the torus seen along its axis; (125,125) is the
# hole.
cases_window() {
  group window torus.ply ascii.stl quads.ply params.txt points.obj
  local prompt='[0 = random stripes] '
  session pick-export-quit "wait $prompt" "answer 2" \
    "click 207 125 1" "wait Choose 1 more" "click 125 125 1" "wait No cell found there" \
    "click 43 125 3" "wait Stripe initiators set." \
    "key e" "wait Enter filename" "answer picked.pattern" "wait Done" "key q" -- torus.ply
  session random-keys-pause "wait $prompt" "answer 0" "wait running" \
    "key a d w s z c plus minus equal r Left Right Up Down" "key p" "wait paused" "key p" "wait running" \
    "key q" -- torus_nbs.ply
  session view-keys-then-pick "wait $prompt" "answer 12" "wait Select 10" \
    "key w w w w plus" "click 207 125 1" "wait Choose 9 more" "key r" "click 43 125 3" "wait Choose 8 more" \
    "key space p" "key e" "wait Enter filename" "answer after-keys.pattern" "wait Done" "key q" -- torus_nbs.ply
  session answer-not-number "wait $prompt" "answer x" "wait Select 10" "key q" -- torus_nbs.ply
  session console-closed "wait $prompt" "close" "wait Select 10" "key q" -- torus_nbs.ply
  session params-file "wait $prompt" "answer 0" "wait running" "key q" -- torus_nbs.ply -p params.txt
  session params-missing "wait $prompt" "answer 0" "wait running" "key q" -- torus_nbs.ply -p missing.params
  session import-stl-pick "wait $prompt" "answer 1" "click 207 125 1" "wait Stripe initiators set." \
    "key e" "wait Enter filename" "answer stl.pattern" "wait Done" "key q" -- ascii.stl
  session quads-ply "wait $prompt" "answer 0" "wait running" "key q" -- quads.ply
  cp "$scratch/prep/around.ply" directed.ply 2>/dev/null
  session directed "wait $prompt" "answer 0" "wait running" "key q" -- directed.ply
  session mesh-missing -- missing.ply
  session mesh-points -- points.obj
  session augmented-is-params -- torus.ply -p torus_nbs.ply
}

# ---------------------------------------------------------------------------
# run and compare

run_all() {
  [ -d "$1" ] || die "no bin folder $1"
  bin=$(cd "$1" && pwd)
  for p in zorvik zorvik-batch zorvik-prep zorvik-shape zorvik-sweep; do
    [ -x "$bin/$p" ] || die "no program $bin/$p"
  done
  mkdir -p "$2" || die "cannot make $2"
  out=$(cd "$2" && pwd)
  if [ -n "$(ls -A "$out")" ] && [ ! -e "$out/$marker" ]; then
    die "$out holds files and no record of this script; give an empty or a new folder"
  fi
  rm -rf "$out/cases" "$out/scratch" "$out/inputs" "$out/tmp" "$out/home" "$out/progress.log" "$out/inputs.sha256"
  : >"$out/$marker"
  cases=$out/cases scratch=$out/scratch inputs=$out/inputs tmp=$out/tmp
  mkdir -p "$cases" "$scratch" "$inputs" "$tmp" "$out/home"
  pathrules=$tmp/paths.sed timerules=$tmp/times.sed
  write_path_rules
  write_time_rules
  count=0
  trap stop_x EXIT

  local started=$SECONDS
  cp "$root/examples/torus.ply" "$inputs/" || die "no examples/torus.ply"
  make_meshes "$inputs" || die "the meshes could not be made"
  make_small_files "$inputs"
  # The inputs are part of the record: a change of this script shows.
  (cd "$inputs" && sha256sum -- *) >"$out/inputs.sha256"

  cases_help
  cases_batch
  cases_batch_import
  cases_prep
  cases_prep_import
  cases_directed
  cases_shape
  cases_sweep
  if start_x; then
    cases_window
    stop_x
  else
    echo "same-outputs: no Xvfb or xdotool: the window program's sessions are recorded as not run" >&2
    cases_window
  fi
  cd "$out" || exit 2
  echo "same-outputs: $count command lines recorded in $out in $((SECONDS - started)) s"
}

# show_diff A B NAME: the lines of A and B that differ, a missing file taken
# as empty.
show_diff() {
  echo "-- $3"
  [ -e "$1" ] || echo "   (none in A)"
  [ -e "$2" ] || echo "   (none in B)"
  diff -u --label "A/$3" --label "B/$3" "$( [ -e "$1" ] && echo "$1" || echo /dev/null)" \
    "$( [ -e "$2" ] && echo "$2" || echo /dev/null)" | tail -n +3 | head -n 200
}

compare_records() {
  local a=$1 b=$2 differ=0 name parts f n
  for r in "$a" "$b"; do [ -d "$r/cases" ] || die "no record in $r"; done
  if ! cmp -s "$a/inputs.sha256" "$b/inputs.sha256"; then
    echo "== the inputs differ (the records were made by different versions of this script)"
    diff "$a/inputs.sha256" "$b/inputs.sha256"
    differ=1
  fi
  for name in $( (ls "$a/cases"; ls "$b/cases") | LC_ALL=C sort -u); do
    if [ ! -d "$a/cases/$name" ] || [ ! -d "$b/cases/$name" ]; then
      echo "== $name: only in $([ -d "$a/cases/$name" ] && echo "$a" || echo "$b")"
      differ=1
      continue
    fi
    parts=""
    # session: what went wrong in a window session, when anything did.
    for f in command status stdout stderr files session; do
      [ -e "$a/cases/$name/$f" ] || [ -e "$b/cases/$name/$f" ] || continue
      cmp -s "$a/cases/$name/$f" "$b/cases/$name/$f" || parts="$parts $f"
    done
    [ -n "$parts" ] || continue
    differ=1
    echo "== $name: differs in$parts"
    sed 's/^/   /' "$a/cases/$name/command"
    for f in $parts; do show_diff "$a/cases/$name/$f" "$b/cases/$name/$f" "$f"; done
    case $parts in *files*)
      # The text files that differ, line by line.
      (cd "$a/cases/$name" && find files.d -type f 2>/dev/null; cd "$b/cases/$name" && find files.d -type f 2>/dev/null) |
        LC_ALL=C sort -u | while read -r f; do
          cmp -s "$a/cases/$name/$f" "$b/cases/$name/$f" ||
            show_diff "$a/cases/$name/$f" "$b/cases/$name/$f" "${f#files.d/}"
        done ;;
    esac
  done
  n=$(ls "$a/cases" | wc -l)
  if [ $differ = 0 ]; then
    echo "same-outputs: all $n command lines are the same"
    return 0
  fi
  echo "same-outputs: differences found (listed above)"
  return 1
}

case "${1:-}" in
run) [ $# = 3 ] || usage; run_all "$2" "$3" ;;
compare) [ $# = 3 ] || usage; compare_records "$2" "$3" ;;
*) usage ;;
esac
