# Sourced by the scripts that run programs on a display of their own (the
# Windows stage, the Linux window's end-to-end tests, the window benchmark):
# starts Xvfb on a free display number, so that nothing ever shows on the
# desktop of whoever runs them and two runs at once never meet.
#
#   start_own_display WIDTHxHEIGHTxDEPTH
# Sets xvfb_pid (the caller kills it when done) and exports DISPLAY; returns 1
# when Xvfb gives no display within 30 seconds.
start_own_display() {
  local line number=""
  xvfb_pid=""
  # Xvfb writes the display number it picked to the pipe, beside a line with
  # its process id; either line may come first.
  exec 3< <(Xvfb -displayfd 1 -screen 0 "$1" -nolisten tcp 2>/dev/null & echo "pid $!")
  while [ -z "$xvfb_pid" ] || [ -z "$number" ]; do
    read -r -u 3 -t 30 line || return 1
    case "$line" in
      "pid "*) xvfb_pid=${line#pid } ;;
      *) number=$line ;;
    esac
  done
  export DISPLAY=":$number"
}
