#!/bin/bash
# A user's login session in the system test's guest: the login shell (~/.profile) becomes this
# script. It starts the program as a desktop session does, from the installed autostart entry's
# Exec line (without a display: Qt's offscreen platform), then does what day.sh asks through the
# pipe /run/day/$USER/cmd, as this user, inside this session:
#   run COMMAND...   runs it; its output goes to out, its status to rc
#   launch           starts the program again from the autostart entry, in the background
#   second           starts it from the autostart entry in the foreground; its status to rc
#   kill             ends the program
#   logout           ends the session
dir=/run/day/$USER
entry=/etc/xdg/autostart/org.tavelintools.TavelinTools.desktop
export QT_QPA_PLATFORM=offscreen
# The command line of the entry, without the field codes a launcher would fill in.
command_line() { sed -n 's/^Exec=//p' "$entry" | head -n 1 | sed 's/ %[fFuUdDnNickvm]//g'; }
launch() {
  if [ ! -f "$entry" ]; then
    echo "session: no autostart entry $entry: nothing starts the program" >> "$dir/log"
    return 1
  fi
  echo "session: starting '$(command_line)'" >> "$dir/log"
  sh -c "exec $(command_line)" >> "$dir/program.log" 2>&1 &
  echo $! > "$dir/program.pid"
}
answer() { echo "$1" > "$dir/rc.new"; mv "$dir/rc.new" "$dir/rc"; }

launch
while :; do
  read -r action rest < "$dir/cmd" || continue
  case "$action" in
    run) sh -c "$rest" > "$dir/out" 2>&1; answer $? ;;
    launch) launch ;;
    second)
      if [ -f "$entry" ]; then timeout 120 sh -c "exec $(command_line)" > "$dir/out" 2>&1; answer $?
      else echo "no autostart entry" > "$dir/out"; answer 1; fi ;;
    kill) kill "$(cat "$dir/program.pid")" 2>/dev/null ;;
    logout) exit 0 ;;
  esac
done
