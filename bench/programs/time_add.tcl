# Date-time arithmetic on texts: 10^6 additions of one second, each parsing the previous text
# and formatting a new one (in UTC, so that no daylight-saving change shifts the clock).
proc main {} {
    set form {%Y:%m:%d:%H:%M:%S}
    set t "2024:01:01:00:00:00"
    for {set i 0} {$i < 1000000} {incr i} {
        set s [clock scan $t -format $form -gmt 1]
        set t [clock format [clock add $s 1 seconds -gmt 1] -format $form -gmt 1]
    }
    return $t
}
puts [main]
