# Sorting 10^6 random integers below 2^31, read from data/ints_1m.txt.
proc main {} {
    set f [open data/ints_1m.txt]
    set a [split [string trimright [read $f] "\n"] "\n"]
    close $f
    set a [lsort -integer $a]
    return "[lindex $a 0] [lindex $a 500000] [lindex $a 999999]"
}
puts [main]
